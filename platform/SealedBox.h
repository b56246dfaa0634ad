#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace mk {

// Authenticated encryption under a key derived from a high-entropy secret
// (HKDF-SHA256 with `purpose` as its info, then AES-256-GCM with a fresh
// nonce): what is sealed can be opened only by whoever presents the secret
// again, so a store that keeps the box and a digest of the secret holds
// nothing usable. Not for passwords: the secret must be random already.
class SealedBox final {
public:
    SealedBox() = delete;

    // nonce || ciphertext || tag; nullopt when libcrypto fails.
    static std::optional<QByteArray> seal(QByteArrayView secret, QByteArrayView purpose, QByteArrayView plaintext);
    // nullopt for another secret or purpose, or a box that was altered.
    static std::optional<QByteArray> open(QByteArrayView secret, QByteArrayView purpose, QByteArrayView box);
};

} // namespace mk
