/*
 * Builds the reply for a throttled request locally, with a small JSON body and a whole-second
 * Retry-After header.
 */
#include "account/IdentityThrottleShortCircuit.h"

#include <algorithm>
#include <cmath>

namespace mk {

HttpResponse IdentityThrottleShortCircuit::response(const QUrl&, int status, const QString& reason, double retryAfter)
{
    const double rounded = std::isfinite(retryAfter) ? std::ceil(retryAfter) : 1.0;
    // The cap comes before the cast because a double beyond the qint64 range has no defined
    // conversion. 2.1 gives 3, while 0, negative and non-finite input give 1.
    const qint64 seconds = std::max<qint64>(1, qint64(std::min(rounded, 1e12)));
    const QByteArray body = QByteArrayLiteral("{\"error\":\"client_throttled\",\"reason\":\"") + reason.toUtf8() +
                            QByteArrayLiteral("\"}");
    return HttpResponse::reply(status, body,
                               {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                                {QByteArrayLiteral("Retry-After"), QByteArray::number(seconds)}});
}

} // namespace mk
