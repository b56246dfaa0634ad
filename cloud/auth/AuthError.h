#pragma once

#include <QString>
#include <utility>
#include <variant>

namespace mk::auth {

// Why the authentication stand-in refused something. Token refusals name the
// check that failed, so a caller (and a test) can tell a forged token from a
// stale one.
enum class AuthErrorCode {
    malformedToken,       // not a compact JWS with JSON header and payload
    unsupportedAlgorithm, // anything but ES256, "none" included
    invalidSignature,     // not signed by the server's key
    tokenExpired,
    tokenNotYetValid,     // issued (or valid from) a time still to come
    audienceMismatch,     // made for another project
    issuerMismatch,       // another issuer, or a token of another kind
    invalidClaims,        // required claims missing, of the wrong type or inconsistent
    invalidArgument,      // bad input to token creation
    noCurrentUser,
    sessionRevoked,       // the sign-in session behind a refresh has ended
    keyUnavailable,       // the signing key cannot be read or created
    internal,
};

QString authErrorCodeName(AuthErrorCode code);

struct AuthError {
    AuthErrorCode code = AuthErrorCode::internal;
    // A sentence for logs and error reports; never contains token text.
    QString message;

    QString toString() const { return authErrorCodeName(code) + QStringLiteral(": ") + message; }
    friend bool operator==(const AuthError&, const AuthError&) = default;
};

// A value or the error that prevented it.
template <typename T>
class AuthResult {
public:
    // An error until assigned: lets a result be declared before it arrives.
    AuthResult() : m_state(AuthError{AuthErrorCode::internal, QStringLiteral("No result.")}) {}
    AuthResult(T value) : m_state(std::move(value)) {}
    AuthResult(AuthError error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const AuthError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, AuthError> m_state;
};

} // namespace mk::auth
