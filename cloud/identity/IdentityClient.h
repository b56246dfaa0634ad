#pragma once

#include <QString>

namespace mk {

// An application registered with the identity stand-in: its OAuth client id,
// its slug in the JSON API and the one redirect it may use (compared exactly).
struct IdentityClient {
    QString clientId;
    QString appSlug;
    QString redirectUri;

    static const IdentityClient& marrowick();
    // nullptr for an unknown id or slug.
    static const IdentityClient* byClientId(const QString& clientId);
    static const IdentityClient* byAppSlug(const QString& appSlug);
};

} // namespace mk
