#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace mk {

// Ed25519 signatures through OpenSSL. Keys are the raw 32-byte forms.
class Ed25519 {
public:
    Ed25519() = delete;

    static constexpr qsizetype kPublicKeySize = 32;
    static constexpr qsizetype kPrivateKeySize = 32;
    static constexpr qsizetype kSignatureSize = 64;

    // False for a key or signature of the wrong size as well as for a
    // signature that does not match.
    static bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

    struct KeyPair {
        QByteArray privateKey;
        QByteArray publicKey;
    };
    // For release tooling and tests: a fresh key pair, and a signature made
    // with a raw private key. Nothing when OpenSSL fails.
    static std::optional<KeyPair> generate();
    static std::optional<QByteArray> sign(QByteArrayView privateKey, QByteArrayView message);
};

} // namespace mk
