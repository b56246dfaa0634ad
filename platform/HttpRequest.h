#pragma once

#include "platform/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>

namespace mk {

struct HttpRequest {
    QByteArray method = "GET"; // any token: GET, HEAD, POST, PUT, PATCH, DELETE, ...
    QUrl url; // http or https only
    HttpHeaders headers; // values may hold secrets: never log them
    QByteArray body;
    int timeoutMs = 60'000; // the whole exchange; 0 or less waits forever

    std::optional<QByteArray> header(QByteArrayView name) const { return findHttpHeader(headers, name); }
};

} // namespace mk
