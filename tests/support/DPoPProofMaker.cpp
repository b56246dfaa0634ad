/*
 * Builds a signed proof in three dot-joined base64url parts: header, claims and signature. The
 * header carries the public half of the key that signs, and thumbprint() hashes that same JWK, so
 * both always describe one key. Test options are applied to the JSON before it is encoded and
 * signed.
 */
#include "support/DPoPProofMaker.h"

#include "platform/Crypto.h"

namespace mk::testkit {

namespace {

std::string b64(const QByteArray& bytes)
{
    return Crypto::base64UrlEncode(bytes).toStdString();
}

QByteArray b64json(const nlohmann::json& object)
{
    return Crypto::base64UrlEncode(QByteArray::fromStdString(object.dump()));
}

} // namespace

DPoPProofMaker::DPoPProofMaker() : DPoPProofMaker(P256PrivateKey::generate().value()) {}

DPoPProofMaker::DPoPProofMaker(P256PrivateKey key) : m_key(std::move(key)) {}

nlohmann::json DPoPProofMaker::publicJwk() const
{
    // Byte 0 of the uncompressed point is its format prefix; x is bytes 1 to 32 and y bytes 33 to
    // 64.
    const QByteArray point = m_key.publicKey().rawPoint();
    return {{"crv", "P-256"}, {"kty", "EC"}, {"x", b64(point.mid(1, 32))}, {"y", b64(point.mid(33, 32))}};
}

QString DPoPProofMaker::thumbprint() const
{
    // The hash depends on dump() writing exactly these four members, sorted and without spaces;
    // another member in publicJwk() would change it.
    return QString::fromLatin1(Crypto::base64UrlEncode(Crypto::sha256(QByteArray::fromStdString(publicJwk().dump()))));
}

QByteArray DPoPProofMaker::make(const QByteArray& method, const QUrl& url, const QString& accessToken,
                                qint64 iatSeconds, const Options& options) const
{
    nlohmann::json header{{"typ", "dpop+jwt"}, {"alg", "ES256"}, {"jwk", publicJwk()}};
    const QString jti = options.jti.value_or(QString::fromLatin1(Crypto::base64UrlEncode(*Crypto::randomBytes(16))));
    nlohmann::json claims{{"htm", method.toStdString()},
                          {"htu", url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString().toStdString()},
                          {"iat", iatSeconds},
                          {"jti", jti.toStdString()},
                          {"ath", b64(Crypto::sha256(accessToken.toUtf8()))}};
    // A patch left as {} in an aggregate initialiser arrives as null: no change.
    if (options.headerPatch.is_object())
        header.merge_patch(options.headerPatch);
    // Patched before signing, so a bent claim still comes with a signature that matches it.
    if (options.claimsPatch.is_object())
        claims.merge_patch(options.claimsPatch);
    const QByteArray input = b64json(header) + '.' + b64json(claims);
    // The garbage has the 64-byte length of an ES256 signature, so it is wrong in value and not in
    // size.
    const QByteArray signature = options.sign ? m_key.sign(input).value() : QByteArray(64, '\x01');
    return input + '.' + Crypto::base64UrlEncode(signature);
}

} // namespace mk::testkit
