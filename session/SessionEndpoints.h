#pragma once

#include "platform/IdentityEndpoint.h"

#include <QUrl>

namespace mk {

// Where the account session's servers live. The build (or the configuration
// file) names them; local mode points all of them at the in-process identity
// stand-in, which also serves the legal pages.
struct SessionEndpoints {
    QUrl authorityURL; // the OpenID issuer
    QUrl identityURL; // the identity server's JSON API
    QUrl marketingURL; // the marketing-contact server
    QUrl pagesURL; // the privacy and terms pages

    // All four at one origin.
    static SessionEndpoints allAt(const QUrl& origin) { return {origin, origin, origin, origin}; }

    // `path` below `base`'s own path (which carries the local server's
    // access key in local mode).
    static QUrl at(const QUrl& base, const QString& path) { return identityEndpoint(base, path); }
    QUrl privacyURL() const { return at(pagesURL, QStringLiteral("/privacy")); }
    QUrl appPrivacyURL() const { return at(pagesURL, QStringLiteral("/privacy/marrowick")); }
    QUrl termsURL() const { return at(pagesURL, QStringLiteral("/terms")); }
};

} // namespace mk
