/*
 * Builds the two forms a response takes: a reply leaves `error` empty, while a failure keeps
 * status 0 with no headers or body.
 */
#include "platform/HttpResponse.h"

namespace mk {

HttpResponse HttpResponse::reply(int statusCode, QByteArray body, HttpHeaders headers)
{
    HttpResponse response;
    response.statusCode = statusCode;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

HttpResponse HttpResponse::failure(HttpErrorKind kind, QString message)
{
    HttpResponse response;
    response.error = HttpError{kind, std::move(message)};
    return response;
}

} // namespace mk
