#pragma once

#include "cloud/identity/IdentityClient.h"

#include <QString>
#include <QUrlQuery>
#include <variant>

namespace mk {

// A refused authorization request. Until the client and its redirect are
// known good the refusal is an error page; after that it goes back to the
// app as an OAuth error redirect.
struct AuthorizationRefusal {
    bool redirect = false;
    QString error; // OAuth error code (for the redirect)
    QString explanation; // for the error page
    QString redirectUri;
    QString state;
};

// The parameters of GET /authorize once checked: a registered client, its
// exact redirect, response type "code", a state, an S256 code challenge and
// known scopes. "provider" names a sign-in method the app asked for.
struct AuthorizationRequest {
    const IdentityClient* client = nullptr;
    QString state;
    QString codeChallenge;
    QString providerHint;

    static std::variant<AuthorizationRequest, AuthorizationRefusal> parse(const QUrlQuery& query);
    // The redirect back into the app with these parameters added.
    static QString redirect(const QString& redirectUri, const QList<QPair<QString, QString>>& parameters);
};

} // namespace mk
