#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace mk {

struct HttpHeader {
    QByteArray name;
    QByteArray value;

    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

// Headers in the order they are sent or were received; a name may repeat.
using HttpHeaders = QList<HttpHeader>;

// The value of the first header called `name`, compared without regard to
// case as HTTP does.
std::optional<QByteArray> findHttpHeader(const HttpHeaders& headers, QByteArrayView name);

} // namespace mk
