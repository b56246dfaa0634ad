#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <openssl/types.h>
#include <optional>

namespace mk {

// The public half of a NIST P-256 key. Immutable; copies share one libcrypto
// key object.
class P256PublicKey {
public:
    // From the 65-byte uncompressed point 0x04 || X || Y; nullopt for any
    // other length or form, or a point that is not on the curve.
    static std::optional<P256PublicKey> fromRawPoint(QByteArrayView point);

    // The 65-byte uncompressed point 0x04 || X || Y.
    QByteArray rawPoint() const;

    // Checks an ECDSA signature over SHA-256(message) given as raw r || s
    // (64 bytes, big-endian, each half left-padded to 32). Any other length
    // fails.
    bool verify(QByteArrayView message, QByteArrayView signature) const;

private:
    friend class P256PrivateKey;
    explicit P256PublicKey(std::shared_ptr<EVP_PKEY> key) : m_key(std::move(key)) {}

    std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace mk
