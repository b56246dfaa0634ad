/*
 * Turns an authentication error code into a fixed lower-case, hyphenated name, which
 * AuthError::toString puts before the message, so an expired token's error reads "token-expired: "
 * and then its sentence.
 */
#include "cloud/auth/AuthError.h"

namespace mk::auth {

QString authErrorCodeName(AuthErrorCode code)
{
    // Without a default case, a compiler that warns about unhandled enumerators can point out a
    // code added to the enum but not here.
    switch (code) {
    case AuthErrorCode::malformedToken: return QStringLiteral("malformed-token");
    case AuthErrorCode::unsupportedAlgorithm: return QStringLiteral("unsupported-algorithm");
    case AuthErrorCode::invalidSignature: return QStringLiteral("invalid-signature");
    case AuthErrorCode::tokenExpired: return QStringLiteral("token-expired");
    case AuthErrorCode::tokenNotYetValid: return QStringLiteral("token-not-yet-valid");
    case AuthErrorCode::audienceMismatch: return QStringLiteral("audience-mismatch");
    case AuthErrorCode::issuerMismatch: return QStringLiteral("issuer-mismatch");
    case AuthErrorCode::invalidClaims: return QStringLiteral("invalid-claims");
    case AuthErrorCode::invalidArgument: return QStringLiteral("invalid-argument");
    case AuthErrorCode::noCurrentUser: return QStringLiteral("no-current-user");
    case AuthErrorCode::sessionRevoked: return QStringLiteral("session-revoked");
    case AuthErrorCode::keyUnavailable: return QStringLiteral("key-unavailable");
    case AuthErrorCode::unavailable: return QStringLiteral("unavailable");
    case AuthErrorCode::cancelled: return QStringLiteral("cancelled");
    case AuthErrorCode::internal: return QStringLiteral("internal");
    }
    // Reached only by a value outside the listed enumerators, such as one cast from an integer.
    return QStringLiteral("internal");
}

} // namespace mk::auth
