#pragma once

#include "platform/HttpResponse.h"

#include <QString>
#include <QUrl>

namespace mk {

// The answers the throttle gives in the server's place.
class IdentityThrottleShortCircuit final {
public:
    IdentityThrottleShortCircuit() = delete;

    // Status, "Content-Type: application/json", "Retry-After" (retryAfter
    // rounded up, at least 1) and {"error":"client_throttled","reason":...}.
    static HttpResponse response(const QUrl& url, int status, const QString& reason, double retryAfter);
};

} // namespace mk
