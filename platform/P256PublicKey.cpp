/*
 * Imports and exports P-256 public keys and verifies signatures with them through libcrypto. A raw
 * point becomes a key only once its length, its prefix and its place on the curve have been
 * checked. Verification packs the raw r and s into DER first, the reverse of what signing does.
 * When libcrypto rejects a point or a signature, the thread's error queue is emptied so that the
 * reasons do not turn up in a later, unrelated log message.
 */
#include "platform/P256PublicKey.h"

#include "platform/OpenSslError.h"
#include "platform/OpenSslKey.h"

#include <QtGlobal>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace mk {

namespace {

// One prefix byte and two 32-byte coordinates: 1 + 32 + 32.
constexpr qsizetype PointSize = 65;
constexpr qsizetype ScalarSize = 32;

// Raw r || s to the DER SEQUENCE libcrypto verifies.
QByteArray rawSignatureToDer(QByteArrayView raw)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    BIGNUM* r = BN_bin2bn(bytes, ScalarSize, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + ScalarSize, ScalarSize, nullptr);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes over r and s when it succeeds, and from then on freeing sig frees them.
    // Until then all three are freed separately.
    if (!r || !s || !sig || ECDSA_SIG_set0(sig, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(sig);
        return {};
    }
    // Given a null pointer, i2d_ECDSA_SIG allocates the buffer itself, and OPENSSL_free must
    // release it.
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    if (length <= 0)
        return {};
    QByteArray out(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return out;
}

} // namespace

std::optional<P256PublicKey> P256PublicKey::fromRawPoint(QByteArrayView point)
{
    // The size is tested first, so point[0] is not read from an empty view.
    if (point.size() != PointSize || point[0] != 0x04)
        return std::nullopt;
    char group[] = "prime256v1";
    // The parameters only point at group and at the caller's bytes, so both must outlive
    // EVP_PKEY_fromdata. The length 0 makes OpenSSL measure the string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(point.data()),
                                          size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        openSslErrorText(); // clear the queue: a bad point is an expected input
        return std::nullopt;
    }
    auto key = adoptPKey(raw);
    // Importing does not prove the point lies on the curve; a key that does
    // not would make every later verification meaningless.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!check || EVP_PKEY_public_check(check.get()) != 1) {
        openSslErrorText();
        return std::nullopt;
    }
    return P256PublicKey(std::move(key));
}

QByteArray P256PublicKey::rawPoint() const
{
    unsigned char* buffer = nullptr;
    const size_t length = EVP_PKEY_get1_encoded_public_key(m_key.get(), &buffer);
    // A failed export returns 0, so this one test covers both failure and an unexpected length.
    if (length != size_t(PointSize)) {
        OPENSSL_free(buffer);
        qWarning("Could not export a public key: %s", qPrintable(openSslErrorText()));
        return {};
    }
    QByteArray out(reinterpret_cast<const char*>(buffer), PointSize);
    OPENSSL_free(buffer);
    return out;
}

bool P256PublicKey::verify(QByteArrayView message, QByteArrayView signature) const
{
    // rawSignatureToDer reads 64 bytes without looking at the size, so the length must be settled
    // before the call.
    if (signature.size() != 2 * ScalarSize)
        return false;
    const QByteArray der = rawSignatureToDer(signature);
    if (der.isEmpty())
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // EVP_DigestVerify can return 0 or a negative value on failure, so only a result of exactly 1
    // counts as valid.
    const bool ok =
        ctx && EVP_DigestVerifyInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, m_key.get(), nullptr) == 1 &&
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(der.constData()), size_t(der.size()),
                         reinterpret_cast<const unsigned char*>(message.data()), size_t(message.size())) == 1;
    if (!ok)
        openSslErrorText(); // a bad signature leaves reasons on the queue
    return ok;
}

} // namespace mk
