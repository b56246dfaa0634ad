#pragma once

#include "platform/Expected.h"

#include <QString>
#include <utility>
#include <variant>

namespace mk::auth {

// Why the authentication stand-in refused something. Token refusals name the
// check that failed, so a caller (and a test) can tell a forged token from a
// stale one.
enum class AuthErrorCode {
    malformedToken, // not a compact JWS with JSON header and payload
    unsupportedAlgorithm, // anything but ES256, "none" included
    invalidSignature, // not signed by the server's key
    tokenExpired,
    tokenNotYetValid, // issued (or valid from) a time still to come
    audienceMismatch, // made for another project
    issuerMismatch, // another issuer, or a token of another kind
    invalidClaims, // required claims missing, of the wrong type or inconsistent
    invalidArgument, // bad input to token creation
    noCurrentUser,
    sessionRevoked, // the sign-in session behind a refresh has ended
    keyUnavailable, // the signing key cannot be read or created
    unavailable, // the auth server did not answer (network, timeout)
    cancelled, // overtaken on its way by a sign-out or a later sign-in
    internal,
};

QString authErrorCodeName(AuthErrorCode code);

struct AuthError {
    AuthErrorCode code = AuthErrorCode::internal;
    // A sentence for logs and error reports; never contains token text.
    QString message;

    // What a result holds before it arrives.
    static AuthError noResult() { return {AuthErrorCode::internal, QStringLiteral("No result.")}; }

    QString toString() const { return authErrorCodeName(code) + QStringLiteral(": ") + message; }
    friend bool operator==(const AuthError&, const AuthError&) = default;
};

// A value or the error that prevented it.
template <typename T>
using AuthResult = Expected<T, AuthError>;

} // namespace mk::auth
