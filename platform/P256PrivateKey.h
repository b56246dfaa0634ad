#pragma once

#include "platform/P256PublicKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <openssl/types.h>
#include <optional>

namespace mk {

// A NIST P-256 key pair for ECDSA-SHA256. Immutable; copies share one
// libcrypto key object, freed with the last copy.
class P256PrivateKey {
public:
    // A fresh key from the system CSPRNG; nullopt if libcrypto fails.
    static std::optional<P256PrivateKey> generate();

    // From a DER PKCS#8 PrivateKeyInfo; nullopt for anything that is not a
    // P-256 EC key in that form.
    static std::optional<P256PrivateKey> fromPkcs8Der(QByteArrayView der);

    // The DER PKCS#8 PrivateKeyInfo (secret: store it only in secure
    // storage). Empty only if libcrypto fails, which is logged.
    QByteArray toPkcs8Der() const;

    P256PublicKey publicKey() const;

    // ECDSA over SHA-256(message), as raw r || s: 64 bytes, each half
    // left-padded to 32. nullopt if libcrypto fails.
    std::optional<QByteArray> sign(QByteArrayView message) const;

private:
    explicit P256PrivateKey(std::shared_ptr<EVP_PKEY> key) : m_key(std::move(key)) {}

    std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace mk
