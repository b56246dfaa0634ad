#pragma once

#include "account/CorvaneLogLevel.h"
#include "platform/HttpResponse.h"

#include <QString>

#include <exception>
#include <optional>

namespace mk {

// Log fields that say what failed without saying anything secret: never a
// query string, a token, a header value or an error's own text.
class CorvaneRedaction final {
public:
    CorvaneRedaction() = delete;

    enum class Classification { Transport, Server, Auth, Decode, Cancelled, Timeout, ClientKilled, RequiresUpgrade };
    static QString rawValue(Classification c);

    // The text before the first "?" or "#".
    static QString endpoint(const QString& endpoint);
    static CorvaneLogFields decodeFailure(const QString& endpoint, const std::optional<QString>& field = {});
    // A transport error of the HTTP client: its domain, its code and, being a
    // URL-loading error, "url_error".
    static CorvaneLogFields transportFailure(const QString& endpoint, const HttpError& error);
    // Any other error: domain and code only.
    static CorvaneLogFields transportFailure(const QString& endpoint, const std::exception& error);
};

} // namespace mk
