/*
 * Builds and checks compact ES256 tokens. Signing joins the base64url header and payload with a
 * dot, signs that text and appends the signature as a third part. Verifying goes from cheap checks
 * to costly ones: length, characters, the split, the header, then the signature. The payload is
 * decoded last, so claims nobody signed never reach the JSON parser. No state is kept between
 * calls.
 */
#include "cloud/auth/Jwt.h"

#include "platform/Crypto.h"

#include <QList>

namespace mk::auth {

namespace {

using json = nlohmann::json;

constexpr qsizetype maxHeaderBytes = 1024;
constexpr qsizetype signatureBytes = 64;

AuthError malformed(const QString& why)
{
    return {AuthErrorCode::malformedToken, QStringLiteral("The token is malformed: %1.").arg(why)};
}

// The final `false` turns parse exceptions off, so bad input gives a discarded value. Valid JSON
// that is no object, such as `[1]`, is refused too, which lets callers use find() on the result.
std::optional<json> parseObject(const QByteArray& bytes)
{
    json j = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

QByteArray encodeJson(const json& j)
{
    return Crypto::base64UrlEncode(QByteArray::fromStdString(j.dump(-1, ' ', false, json::error_handler_t::strict)));
}

} // namespace

AuthResult<QString> Jwt::sign(const nlohmann::json& payload, const P256PrivateKey& key)
{
    if (!payload.is_object())
        return AuthError{AuthErrorCode::invalidArgument, QStringLiteral("A token payload must be a JSON object.")};
    const json header = {{"alg", "ES256"}, {"typ", "JWT"}};
    QByteArray signingInput;
    try {
        signingInput = encodeJson(header) + '.' + encodeJson(payload);
    } catch (const json::exception&) {
        // Only text that is not UTF-8 gets here.
        return AuthError{AuthErrorCode::invalidArgument, QStringLiteral("A token claim is not valid text.")};
    }
    // The signature covers the encoded text, not the JSON, so verify() never has to reproduce the
    // same serialization.
    const auto signature = key.sign(signingInput);
    if (!signature)
        return AuthError{AuthErrorCode::internal, QStringLiteral("The token could not be signed.")};
    return QString::fromLatin1(signingInput + '.' + Crypto::base64UrlEncode(*signature));
}

AuthResult<nlohmann::json> Jwt::verify(QStringView token, const P256PublicKey& key)
{
    if (token.isEmpty())
        return malformed(QStringLiteral("it is empty"));
    if (token.size() > maxTokenLength)
        return malformed(QStringLiteral("it is longer than %1 characters").arg(maxTokenLength));
    // toLatin1() cannot represent every character. Checking first makes the conversion exact, one
    // byte per character.
    for (QChar c : token)
        if (c.unicode() > 0x7f)
            return malformed(QStringLiteral("it contains characters outside ASCII"));
    const QByteArray text = token.toLatin1();
    // split() keeps empty parts, so "a..b" passes the count below and "a.b" does not.
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 3)
        return malformed(QStringLiteral("it does not have three dot-separated parts"));

    // Bounds the encoded length before decoding: (1024 * 4 + 2) / 3 = 1366 characters, what 1024
    // bytes take without padding.
    if (parts[0].size() > (maxHeaderBytes * 4 + 2) / 3)
        return malformed(QStringLiteral("its header is too long"));
    const auto headerBytes = Crypto::base64UrlDecode(parts[0]);
    if (!headerBytes)
        return malformed(QStringLiteral("its header is not base64url"));
    const auto header = parseObject(*headerBytes);
    if (!header)
        return malformed(QStringLiteral("its header is not a JSON object"));
    const auto alg = header->find("alg");
    if (alg == header->end() || !alg->is_string())
        return malformed(QStringLiteral("its header names no algorithm"));
    if (alg->get<std::string>() != "ES256")
        return AuthError{AuthErrorCode::unsupportedAlgorithm,
                         QStringLiteral("The token's algorithm is not accepted; only ES256 is.")};
    // A missing "typ" passes; one that is present must match exactly, so "jwt" is refused.
    if (const auto typ = header->find("typ");
        typ != header->end() && (!typ->is_string() || typ->get<std::string>() != "JWT"))
        return malformed(QStringLiteral("its header declares a type other than JWT"));
    // An extension we do not understand must not be ignored (RFC 7515 4.1.11).
    if (header->contains("crit"))
        return malformed(QStringLiteral("its header requires extensions"));

    const auto signature = Crypto::base64UrlDecode(parts[2]);
    if (!signature)
        return malformed(QStringLiteral("its signature is not base64url"));
    // The signed bytes are taken from the text as received: a header of 20 characters and a
    // payload of 50 give a view of 71, dot included.
    if (signature->size() != signatureBytes ||
        !key.verify(QByteArrayView(text.constData(), parts[0].size() + 1 + parts[1].size()), *signature))
        return AuthError{AuthErrorCode::invalidSignature,
                         QStringLiteral("The token's signature does not match the server's key.")};

    const auto payloadBytes = Crypto::base64UrlDecode(parts[1]);
    if (!payloadBytes)
        return malformed(QStringLiteral("its payload is not base64url"));
    auto payload = parseObject(*payloadBytes);
    if (!payload)
        return malformed(QStringLiteral("its payload is not a JSON object"));
    return std::move(*payload);
}

} // namespace mk::auth
