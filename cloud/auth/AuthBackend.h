#pragma once

#include "cloud/auth/AuthError.h"
#include "cloud/auth/TokenVerifier.h"
#include "platform/Clock.h"

#include <QString>
#include <QStringView>
#include <functional>

namespace mk::auth {

// What a successful custom-token sign-in hands the client: a short-lived ID
// token and the secret that gets it fresh ones until sign-out.
struct SignInGrant {
    QString idToken;
    QString refreshToken;
};

// Checkers of the server's tokens: custom tokens and ID tokens carry
// different issuers, so neither passes for the other.
struct TokenVerifiers {
    TokenVerifier custom;
    TokenVerifier id;
};

// What the authentication client asks of the server that issues its tokens:
// the one in this process (AuthServer) or marrowick-server across the network
// (RemoteAuthServer). No call waits for the server: each answer goes to its
// completion, called once, on any thread (within the call for a server in
// this process), so the caller hops back to its own thread itself. A backend
// destroyed first drops the completions of requests still on their way.
class AuthBackend {
public:
    template <typename T>
    using Done = std::function<void(AuthResult<T>)>;

    virtual ~AuthBackend() = default;

    // Checkers of the server's tokens, or why there are none (the server's
    // key cannot be had).
    virtual void tokenVerifiers(const Clock& clock, Done<TokenVerifiers> done) = 0;
    // Checks a custom token and opens a session for its user.
    virtual void exchangeCustomToken(QStringView customToken, Done<SignInGrant> done) = 0;
    // A new ID token for the session, with the claims it started with, and
    // the refresh token to use next time (the one given is spent).
    // `clientId` names the client for the session's lifetime, so a repeat of
    // its own refresh is told from someone else's copy of the token.
    virtual void refreshIdToken(QStringView refreshToken, QStringView clientId, Done<SignInGrant> done) = 0;
    // Ends the session; unknown tokens are ignored. Goes out without
    // waiting; `sent` (may be empty) hears when it was answered or given up.
    virtual void revokeRefreshToken(QStringView refreshToken, std::function<void()> sent) = 0;
};

} // namespace mk::auth
