#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace mk {

// An HTTP/1.x request head, up to but not including its closing blank line,
// read by the rules every listener of ours holds: a body must say its length
// up front and at most once (repeats must agree), so a limit on it holds
// before any of it is read, and a chunked body is refused.
struct HttpRequestHead {
    // The first thing found wrong; nothing after it is read.
    enum class Fault { none, requestLine, header, contentLength, transferEncoding };

    Fault fault = Fault::none;
    QByteArray method;
    QByteArray target;
    QByteArray version;
    // In the order sent, names and values without surrounding white space.
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<qint64> contentLength;

    static HttpRequestHead read(const QByteArray& head);
};

} // namespace mk
