/*
 * Creates or reloads the device's P-256 key and signs request proofs with it. create settles where
 * the key lives; the constructor then derives the JWK, the thumbprint and the encoded header once,
 * since they depend only on the key. generateProof joins that header with fresh claims, signs the
 * two together and appends the signature.
 */
#include "account/DPoPSigner.h"

#include "account/Base64URL.h"
#include "account/CorvaneError.h"
#include "account/SecureRandom.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/SecureStorage.h"

#include <nlohmann/json.hpp>

namespace mk {

namespace {

QByteArray b64(QByteArrayView bytes)
{
    return Base64URL::encodedString(bytes);
}

QByteArray dump(const nlohmann::json& value)
{
    // nlohmann keeps object keys sorted and never escapes "/".
    const std::string text = value.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

nlohmann::json jwkJson(const QMap<QString, QString>& jwk)
{
    nlohmann::json o = nlohmann::json::object();
    for (auto it = jwk.begin(); it != jwk.end(); ++it)
        o[it.key().toStdString()] = it.value().toStdString();
    return o;
}

// Returns the key, or nullopt with *mayCreate saying whether a new one may be written in its
// place. On success *mayCreate is left untouched, so the caller sets it beforehand.
std::optional<P256PrivateKey> loadStoredKey(SecureStorage& storage, bool* mayCreate)
{
    const SecretResult stored = storage.get(DPoPSigner::kDeviceKeyTag, DPoPSigner::kDeviceKeyAccount);
    if (stored.isOk()) {
        if (auto key = P256PrivateKey::fromPkcs8Der(stored.value))
            return key;
        // A damaged item is of no use to anyone; replacing it is safe.
        *mayCreate = true;
        return std::nullopt;
    }
    // A storage that could not be read may still hold the key the server
    // has bound our sessions to: never overwrite it.
    *mayCreate = stored.isNotFound();
    return std::nullopt;
}

} // namespace

std::unique_ptr<DPoPSigner> DPoPSigner::create(SecureStorage* storage, Clock& clock)
{
    if (storage) {
        bool mayCreate = false;
        if (auto key = loadStoredKey(*storage, &mayCreate))
            return std::unique_ptr<DPoPSigner>(new DPoPSigner(Backend::SecureStorageKey, *key, clock));
        if (mayCreate) {
            if (auto key = P256PrivateKey::generate()) {
                const QByteArray der = key->toPkcs8Der();
                // The key counts as stored only once the write has succeeded; otherwise the signer
                // would claim a key that the next start cannot find. After a failed write, the
                // code below makes a new key for memory.
                if (!der.isEmpty() && storage->set(kDeviceKeyTag, kDeviceKeyAccount, der).isOk())
                    return std::unique_ptr<DPoPSigner>(new DPoPSigner(Backend::SecureStorageKey, *key, clock));
            }
        }
    }
    auto key = P256PrivateKey::generate();
    if (!key)
        throw CorvaneError::dpopUnavailable(QStringLiteral("key_create_failed"));
    return std::unique_ptr<DPoPSigner>(new DPoPSigner(Backend::Ephemeral, *key, clock));
}

DPoPSigner::DPoPSigner(Backend backend, P256PrivateKey key, Clock& clock)
    : m_backend(backend), m_key(std::move(key)), m_clock(clock)
{
    // Order matters: the thumbprint and the header both read m_publicJWK.
    m_publicJWK = publicJWK(m_key.publicKey().rawPoint());
    m_thumbprint = jwkThumbprint(m_publicJWK);
    const nlohmann::json header = {{"typ", "dpop+jwt"}, {"alg", "ES256"}, {"jwk", jwkJson(m_publicJWK)}};
    m_encodedHeader = b64(dump(header));
}

QString DPoPSigner::targetUri(const QUrl& url)
{
    const QUrl target = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!target.isValid())
        return url.toString(QUrl::FullyEncoded);
    return target.toString(QUrl::FullyEncoded);
}

QString DPoPSigner::generateProof(const QUrl& htu, const QString& htm, const std::optional<QString>& accessToken) const
{
    nlohmann::json claims = nlohmann::json::object();
    claims["htm"] = htm.toUpper().toStdString();
    claims["htu"] = targetUri(htu).toStdString();
    // Whole seconds, by integer division: 1,700,000,000,250,000 micros becomes 1,700,000,000.
    claims["iat"] = m_clock.now().micros / 1'000'000;
    // A new value per call tells apart two proofs for the same request in the same second.
    claims["jti"] = SecureRandom::urlSafeString(16).toStdString();
    // The hash ties the proof to this token without carrying the token itself.
    if (accessToken)
        claims["ath"] = b64(Crypto::sha256(accessToken->toUtf8())).toStdString();

    QByteArray signingInput = m_encodedHeader;
    signingInput += '.';
    signingInput += b64(dump(claims));
    const std::optional<QByteArray> signature = m_key.sign(signingInput);
    // ES256 in a JWS wants r and s as 32 bytes each, so no other length can be used.
    if (!signature || signature->size() != 64)
        throw CorvaneError::dpopUnavailable(QStringLiteral("sign_failed"));
    signingInput += '.';
    signingInput += b64(*signature);
    return QString::fromLatin1(signingInput);
}

QByteArray DPoPSigner::derToJoseECDSA(QByteArrayView der, int componentLength)
{
    const auto truncated = [] { return CorvaneError::dpopUnavailable(QStringLiteral("der_truncated")); };
    if (der.size() < 3 || quint8(der[0]) != 0x30)
        throw CorvaneError::dpopUnavailable(QStringLiteral("der_not_sequence"));
    // Skips the sequence's tag and length. With a length byte of 0x81 one more length byte
    // follows, so the first integer starts at 3 instead of 2.
    qsizetype pos = 2;
    if (quint8(der[1]) & 0x80)
        pos += quint8(der[1]) & 0x7f;
    if (pos > der.size())
        throw truncated();

    const auto readInteger = [&]() -> QByteArray {
        if (pos >= der.size() || quint8(der[pos]) != 0x02)
            throw CorvaneError::dpopUnavailable(QStringLiteral("der_not_integer"));
        ++pos;
        if (pos >= der.size())
            throw truncated();
        qsizetype length = quint8(der[pos++]);
        if (length & 0x80) {
            const int count = int(length & 0x7f);
            if (count > 4 || pos + count > der.size())
                throw truncated();
            length = 0;
            for (int i = 0; i < count; ++i)
                length = (length << 8) | quint8(der[pos++]);
        }
        if (length > der.size() - pos)
            throw truncated();
        QByteArray content(der.data() + pos, length);
        pos += length;
        // DER puts a zero byte in front when the top bit is set and drops needless leading zeros.
        // For 32-byte components, 33 bytes starting with 0x00 become 32, and 31 bytes gain one
        // zero in front.
        while (content.size() > componentLength && !content.isEmpty() && content[0] == '\0')
            content.remove(0, 1);
        if (content.size() < componentLength)
            content.prepend(QByteArray(componentLength - content.size(), '\0'));
        return content;
    };
    // Two statements, since the operands of + may be evaluated in either order and each call moves
    // pos.
    QByteArray r = readInteger();
    const QByteArray s = readInteger();
    return r + s;
}

QMap<QString, QString> DPoPSigner::publicJWK(QByteArrayView rawPoint)
{
    // An uncompressed point is 0x04, then x in bytes 1 to 32 and y in bytes 33 to 64.
    if (rawPoint.size() != 65 || quint8(rawPoint[0]) != 0x04)
        throw CorvaneError::dpopUnavailable(QStringLiteral("public_key_format"));
    return {{QStringLiteral("kty"), QStringLiteral("EC")},
            {QStringLiteral("crv"), QStringLiteral("P-256")},
            {QStringLiteral("x"), QString::fromLatin1(b64(rawPoint.sliced(1, 32)))},
            {QStringLiteral("y"), QString::fromLatin1(b64(rawPoint.sliced(33, 32)))}};
}

QString DPoPSigner::jwkThumbprint(const QMap<QString, QString>& jwk)
{
    QStringList members;
    // RFC 7638 hashes these members in lexicographic order without spaces, so the order of this
    // list must stay. Other members of the JWK do not affect the result.
    for (const char* name : {"crv", "kty", "x", "y"}) {
        const auto it = jwk.constFind(QLatin1String(name));
        if (it != jwk.constEnd())
            members.append(QStringLiteral("\"%1\":\"%2\"").arg(QLatin1String(name), *it));
    }
    const QString canonical = QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    return QString::fromLatin1(b64(Crypto::sha256(canonical.toUtf8())));
}

} // namespace mk
