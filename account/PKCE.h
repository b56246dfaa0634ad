#pragma once

#include <QString>

namespace mk {

// A PKCE code verifier and its S256 challenge (RFC 7636).
struct PKCE {
    QString codeVerifier;
    QString codeChallenge;
    QString codeChallengeMethod;

    // A new verifier of 32 random bytes (43 base64url characters).
    static PKCE generate();
    // Takes the verifier as given and derives the challenge.
    static PKCE fromVerifier(const QString& codeVerifier);

    friend bool operator==(const PKCE&, const PKCE&) = default;
};

} // namespace mk
