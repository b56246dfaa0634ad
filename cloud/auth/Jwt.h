#pragma once

#include "cloud/auth/AuthError.h"
#include "platform/P256PrivateKey.h"
#include "platform/P256PublicKey.h"

#include <QString>
#include <QStringView>
#include <nlohmann/json.hpp>

namespace mk::auth {

// Compact JSON Web Signatures with ES256 (ECDSA P-256 over SHA-256, raw r || s
// signatures), the only algorithm the stand-in signs with or accepts.
class Jwt final {
public:
    Jwt() = delete;

    // Longer text is refused before any decoding.
    static constexpr qsizetype maxTokenLength = 8192;

    // Header {"alg":"ES256","typ":"JWT"}; fails only if libcrypto does.
    static AuthResult<QString> sign(const nlohmann::json& payload, const P256PrivateKey& key);

    // The payload object of a token signed by `key`. Checks the form (three
    // base64url parts, JSON objects), that the header names ES256 and no
    // extension, and the signature. Claims are the caller's to check.
    static AuthResult<nlohmann::json> verify(QStringView token, const P256PublicKey& key);
};

} // namespace mk::auth
