/*
 * Checks a DPoP proof, a signed JWT that carries its own public key, against the request it came
 * with. check() goes from cheap to costly: size and shape, decoding, header and key, then the
 * signature, and only after that the claims on method, URL, time, id and access token. The first
 * failed rule ends it with that rule's name. Success yields the key's thumbprint, the proof's id
 * and its issue time; whether the id was seen before and whether the key fits the session is left
 * to the caller.
 */
#include "cloud/identity/DPoPProofCheck.h"

#include "platform/Crypto.h"
#include "platform/P256PublicKey.h"

#include <QHash>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

namespace mk {

namespace {

using nlohmann::json;

DPoPRefusal refuse(const char* rule)
{
    return {QString::fromLatin1(rule)};
}

// With exceptions turned off, malformed JSON comes back as a discarded value, which is refused
// like an array or a bare number.
std::optional<json> decodeObject(QByteArrayView part)
{
    const auto bytes = Crypto::base64UrlDecode(part);
    if (!bytes)
        return std::nullopt;
    json parsed = json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// The pointer leads into `object` and is valid only while that lives unchanged.
const std::string* stringMember(const json& object, const char* name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// A coordinate in its one canonical form: base64url of exactly 32 bytes.
std::optional<QByteArray> coordinate(const std::string* text)
{
    // 32 bytes take 43 characters without padding, so a padded coordinate of 44 is refused before
    // decoding.
    if (!text || text->size() != 43)
        return std::nullopt;
    auto bytes = Crypto::base64UrlDecode(QByteArrayView(text->data(), qsizetype(text->size())));
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    return bytes;
}

// Importing a point costs more than the signature check itself, and a
// client signs with the same key for months: recently seen keys are kept.
std::optional<P256PublicKey> publicKey(const QByteArray& point)
{
    // One cache per thread needs no lock.
    thread_local QHash<QByteArray, P256PublicKey> known;
    if (const auto it = known.constFind(point); it != known.constEnd())
        return it.value();
    auto key = P256PublicKey::fromRawPoint(point);
    if (key) {
        // The cache is emptied as a whole when a 65th key arrives, which bounds its memory; keys
        // still in use are simply imported again.
        if (known.size() >= 64)
            known.clear();
        known.insert(point, *key);
    }
    return key;
}

bool sameTarget(const QUrl& claimed, const QUrl& own)
{
    return claimed.isValid() && claimed.scheme().compare(own.scheme(), Qt::CaseInsensitive) == 0 &&
           claimed.host().compare(own.host(), Qt::CaseInsensitive) == 0 &&
           claimed.port(claimed.scheme() == QLatin1String("https") ? 443 : 80) ==
               own.port(own.scheme() == QLatin1String("https") ? 443 : 80) &&
           claimed.path(QUrl::FullyEncoded) == own.path(QUrl::FullyEncoded) && claimed.userInfo().isEmpty();
}

} // namespace

std::variant<DPoPProof, DPoPRefusal> DPoPProofCheck::check(QByteArrayView proof, const DPoPRequest& request)
{
    if (proof.isEmpty() || proof.size() > maxProofBytes)
        return refuse("size");
    const qsizetype firstDot = proof.indexOf('.');
    const qsizetype lastDot = proof.lastIndexOf('.');
    // Requires exactly two dots with text before, between and after them: "a.b.c" passes, while
    // "a..c" fails because lastDot (2) is not beyond firstDot + 1 (2).
    if (firstDot <= 0 || lastDot <= firstDot + 1 || lastDot == proof.size() - 1 ||
        proof.sliced(firstDot + 1, lastDot - firstDot - 1).contains('.'))
        return refuse("shape");
    const auto header = decodeObject(proof.first(firstDot));
    const auto claims = decodeObject(proof.sliced(firstDot + 1, lastDot - firstDot - 1));
    const auto signature = Crypto::base64UrlDecode(proof.sliced(lastDot + 1));
    if (!header || !claims || !signature)
        return refuse("encoding");

    const std::string* typ = stringMember(*header, "typ");
    if (!typ || *typ != "dpop+jwt")
        return refuse("typ");
    // Pinned to one algorithm, so the proof cannot choose how it is verified.
    const std::string* alg = stringMember(*header, "alg");
    if (!alg || *alg != "ES256")
        return refuse("alg");
    const auto jwkIt = header->find("jwk");
    if (jwkIt == header->end() || !jwkIt->is_object())
        return refuse("jwk");
    const json& jwk = *jwkIt;
    // "d" is the private part of an EC key, which has no place in a proof.
    if (jwk.contains("d"))
        return refuse("jwk_private");
    const std::string* kty = stringMember(jwk, "kty");
    const std::string* crv = stringMember(jwk, "crv");
    const auto x = coordinate(stringMember(jwk, "x"));
    const auto y = coordinate(stringMember(jwk, "y"));
    if (!kty || *kty != "EC" || !crv || *crv != "P-256" || !x || !y)
        return refuse("jwk");
    // 0x04 marks an uncompressed point: 1 + 32 + 32 = 65 bytes.
    const auto key = publicKey(QByteArray(1, '\x04') + *x + *y);
    if (!key)
        return refuse("jwk");
    // ES256 signatures are two 32-byte numbers. The signed text is header, dot and claims exactly
    // as received, so it is taken from `proof` and not from the parsed JSON. As the key comes from
    // the proof itself, this shows only that the sender holds that key.
    if (signature->size() != 64 || !key->verify(proof.first(lastDot), *signature))
        return refuse("signature");

    const std::string* htm = stringMember(*claims, "htm");
    if (!htm || QByteArrayView(htm->data(), qsizetype(htm->size())) != request.method)
        return refuse("htm");
    const std::string* htu = stringMember(*claims, "htu");
    // Strict parsing makes a malformed URL invalid instead of repairing it, and sameTarget()
    // refuses invalid ones.
    if (!htu || !sameTarget(QUrl(QString::fromStdString(*htu), QUrl::StrictMode), request.url))
        return refuse("htu");
    const auto iatIt = claims->find("iat");
    if (iatIt == claims->end() || !iatIt->is_number_integer())
        return refuse("iat");
    const qint64 iat = iatIt->get<qint64>();
    // Both ends belong to the window: a proof exactly maxAgeSeconds old still passes, one second
    // more fails.
    if (iat < request.nowSeconds - maxAgeSeconds || iat > request.nowSeconds + maxAheadSeconds)
        return refuse("iat");
    const std::string* jti = stringMember(*claims, "jti");
    // The caller hands the id to the store, so its length is capped at 256 bytes.
    if (!jti || jti->empty() || jti->size() > 256)
        return refuse("jti");
    const std::string* ath = stringMember(*claims, "ath");
    // Ties the proof to this access token. The lengths must be equal first, because CRYPTO_memcmp
    // reads the same number of bytes from both sides; its running time does not depend on where
    // they differ.
    const QByteArray expectedAth = Crypto::base64UrlEncode(Crypto::sha256(request.accessToken.toUtf8()));
    if (!ath || qsizetype(ath->size()) != expectedAth.size() ||
        CRYPTO_memcmp(ath->data(), expectedAth.constData(), size_t(expectedAth.size())) != 0)
        return refuse("ath");

    // A JWK thumbprint hashes the required members in alphabetical order without spaces. Any
    // change to this text changes every thumbprint and breaks the match with keys already bound to
    // sessions. Both lookups succeed here, since coordinate() refused a missing x or y.
    const std::string thumbprintInput = R"({"crv":"P-256","kty":"EC","x":")" + *stringMember(jwk, "x") + R"(","y":")" +
                                        *stringMember(jwk, "y") + R"("})";
    return DPoPProof{QString::fromLatin1(Crypto::base64UrlEncode(Crypto::sha256(thumbprintInput))),
                     QString::fromStdString(*jti), iat};
}

} // namespace mk
