#pragma once

#include "cloud/auth/AuthError.h"
#include "cloud/auth/TokenVerifier.h"
#include "platform/Clock.h"

#include <QString>
#include <QStringView>

namespace mk::auth {

// What a successful custom-token sign-in hands the client: a short-lived ID
// token and the secret that gets it fresh ones until sign-out.
struct SignInGrant {
    QString idToken;
    QString refreshToken;
};

enum class TokenKind { custom, id };

// What the authentication client asks of the server that issues its tokens:
// the one in this process (AuthServer) or marrowick-server across the network
// (RemoteAuthServer). Calls answer synchronously; a remote one waits for the
// server's answer.
class AuthBackend {
public:
    virtual ~AuthBackend() = default;

    // A checker of the server's tokens of one kind, or why there is none
    // (the server's key cannot be had).
    virtual AuthResult<TokenVerifier> tokenVerifier(TokenKind kind, const Clock& clock) = 0;
    // Checks a custom token and opens a session for its user.
    virtual AuthResult<SignInGrant> exchangeCustomToken(QStringView customToken) = 0;
    // A new ID token for the session, with the claims it started with, and
    // the refresh token to use next time (the one given is spent).
    virtual AuthResult<SignInGrant> refreshIdToken(QStringView refreshToken) = 0;
    // Ends the session; unknown tokens are ignored.
    virtual void revokeRefreshToken(QStringView refreshToken) = 0;
};

} // namespace mk::auth
