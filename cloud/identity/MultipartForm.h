#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace mk {

// A multipart/form-data body as the identity server reads it.
struct MultipartPart {
    QString name;
    std::optional<QString> filename;
    QByteArray contentType;
    QByteArray body;
};

class MultipartForm {
public:
    // The boundary of a "multipart/form-data; boundary=..." content type.
    static std::optional<QByteArray> boundary(const QByteArray& contentType);
    // Nothing when the body does not follow the format: CRLF line ends,
    // every part with a form-data disposition, a closing delimiter.
    static std::optional<QList<MultipartPart>> parse(const QByteArray& body, const QByteArray& boundary);
};

} // namespace mk
