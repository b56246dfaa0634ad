/*
 * Keeps the single known client in a function-local static, built on first use; both lookups
 * compare case-sensitively and return a pointer to that shared object, which callers never own.
 */
#include "cloud/identity/IdentityClient.h"

namespace mk {

const IdentityClient& IdentityClient::marrowick()
{
    static const IdentityClient client{QStringLiteral("marrowick"), QStringLiteral("marrowick"),
                                       QStringLiteral("marrowick://auth/callback")};
    return client;
}

const IdentityClient* IdentityClient::byClientId(const QString& clientId)
{
    return clientId == marrowick().clientId ? &marrowick() : nullptr;
}

const IdentityClient* IdentityClient::byAppSlug(const QString& appSlug)
{
    return appSlug == marrowick().appSlug ? &marrowick() : nullptr;
}

} // namespace mk
