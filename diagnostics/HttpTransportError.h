#pragma once

#include "platform/HttpResponse.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace mk {

// A request that got no HTTP answer (no connection, time-out, cancellation),
// raised to callers that show it as it is.
class HttpTransportError : public std::exception {
public:
    explicit HttpTransportError(HttpError error) : m_error(std::move(error)), m_what(m_error.message.toUtf8()) {}

    const HttpError& error() const { return m_error; }
    QString description() const { return m_error.message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    HttpError m_error;
    QByteArray m_what;
};

} // namespace mk
