#pragma once

#include "platform/P256PrivateKey.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace mk {

class Clock;
class SecureStorage;

// Binds the session to this device (RFC 9449): a P-256 key whose public
// half is published as a JWK and whose proofs go in the "DPoP" header. The
// key is kept as PKCS#8 in the secure storage under the device-key tag, so
// it survives restarts; when the storage cannot keep it, a key lives in
// memory for this run only. Immutable after construction.
class DPoPSigner {
public:
    enum class Backend { SecureStorageKey, Ephemeral };

    // The device key's place in the secure storage.
    static inline const QString kDeviceKeyTag = QStringLiteral("com.corvane.account.dpop-device-key");
    static inline const QString kDeviceKeyAccount = QStringLiteral("pkcs8");

    // Loads the stored key, else creates and stores one, else makes one in
    // memory. Throws CorvaneError::dpopUnavailable only when no key can be
    // made at all. `storage` may be null (memory only).
    static std::unique_ptr<DPoPSigner> create(SecureStorage* storage, Clock& clock);

    Backend backend() const { return m_backend; }
    // "crv", "kty", "x", "y".
    const QMap<QString, QString>& publicJWK() const { return m_publicJWK; }
    // RFC 7638, 43 characters.
    const QString& jktThumbprint() const { return m_thumbprint; }

    // The compact proof for a request: header {alg, jwk, typ}, claims {ath
    // (with a token), htm, htu, iat, jti}, keys sorted, slashes plain.
    // Throws CorvaneError::dpopUnavailable("sign_failed") when signing fails.
    QString generateProof(const QUrl& htu, const QString& htm, const std::optional<QString>& accessToken) const;

    // The request URL without query and fragment, as a proof names it.
    static QString targetUri(const QUrl& url);
    // An ASN.1 DER ECDSA signature to r || s of componentLength bytes each.
    // Throws dpopUnavailable "der_not_sequence", "der_not_integer", or
    // "der_truncated" when a length runs past the input.
    static QByteArray derToJoseECDSA(QByteArrayView der, int componentLength);
    // From the 65-byte uncompressed point; "public_key_format" otherwise.
    static QMap<QString, QString> publicJWK(QByteArrayView rawPoint);
    static QString jwkThumbprint(const QMap<QString, QString>& jwk);

private:
    DPoPSigner(Backend backend, P256PrivateKey key, Clock& clock);

    Backend m_backend;
    P256PrivateKey m_key;
    Clock& m_clock;
    QMap<QString, QString> m_publicJWK;
    QString m_thumbprint;
    QByteArray m_encodedHeader;
};

} // namespace mk
