#pragma once

#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mk {

enum class HttpErrorKind {
    InvalidUrl, // not an absolute http(s) URL with a host
    InvalidRequest, // a method or header that cannot go on the wire
    ConnectionRefused,
    HostNotFound,
    Timeout,
    Tls, // handshake or certificate failure
    Cancelled,
    Network, // any other transport failure, including a reply that is not HTTP
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Network;
    QString message; // a sentence for logs and error texts; never holds header values
};

// Either an HTTP reply (any status, 4xx and 5xx included) or a transport
// error, never both.
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    std::optional<HttpError> error;

    bool isError() const { return error.has_value(); }
    std::optional<QByteArray> header(QByteArrayView name) const { return findHttpHeader(headers, name); }

    static HttpResponse reply(int statusCode, QByteArray body = {}, HttpHeaders headers = {});
    static HttpResponse failure(HttpErrorKind kind, QString message);
};

} // namespace mk
