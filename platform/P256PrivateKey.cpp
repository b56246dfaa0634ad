/*
 * Creates, imports, exports and signs with P-256 key pairs through libcrypto. Keys enter by
 * generation or by decoding DER, and both ways end in a shared handle, which the public key made
 * from it holds as well. Signing passes through two formats: libcrypto yields a DER signature of
 * varying length, which is then unpacked into the fixed 64-byte form. Failures come back as
 * nullopt or an empty array.
 */
#include "platform/P256PrivateKey.h"

#include "platform/OpenSslError.h"
#include "platform/OpenSslKey.h"

#include <QtGlobal>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

namespace mk {

namespace {

constexpr int ScalarSize = 32;

// libcrypto's DER ECDSA-Sig-Value to raw r || s.
std::optional<QByteArray> derSignatureToRaw(const unsigned char* der, size_t length)
{
    // d2i_ECDSA_SIG advances the pointer it is given, so it works on a separate one.
    const unsigned char* cursor = der;
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, long(length));
    if (!sig)
        return std::nullopt;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    // r and s still belong to sig, so they must be copied out before it is freed.
    ECDSA_SIG_get0(sig, &r, &s);
    QByteArray raw(2 * ScalarSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    // DER drops leading zeros: a 31-byte r is written here as one zero byte and then its 31 bytes.
    // A number longer than 32 bytes makes BN_bn2binpad return -1.
    const bool ok = BN_bn2binpad(r, out, ScalarSize) == ScalarSize &&
                    BN_bn2binpad(s, out + ScalarSize, ScalarSize) == ScalarSize;
    ECDSA_SIG_free(sig);
    if (!ok)
        return std::nullopt;
    return raw;
}

} // namespace

std::optional<P256PrivateKey> P256PrivateKey::generate()
{
    auto key = adoptPKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        qWarning("Could not generate a P-256 key: %s", qPrintable(openSslErrorText()));
        return std::nullopt;
    }
    return P256PrivateKey(std::move(key));
}

std::optional<P256PrivateKey> P256PrivateKey::fromPkcs8Der(QByteArrayView der)
{
    if (der.isEmpty())
        return std::nullopt;
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "DER", "PrivateKeyInfo", "EC", EVP_PKEY_KEYPAIR, nullptr, nullptr),
        OSSL_DECODER_CTX_free);
    const auto* data = reinterpret_cast<const unsigned char*>(der.data());
    size_t left = size_t(der.size());
    // left ends up as the count of unread bytes, so a valid key followed by extra data is refused
    // too.
    if (!decoder || OSSL_DECODER_from_data(decoder.get(), &data, &left) != 1 || left != 0) {
        // raw is already set when only the test for extra data failed; freeing null does nothing.
        EVP_PKEY_free(raw);
        openSslErrorText(); // malformed input is expected; keep the queue clean
        return std::nullopt;
    }
    auto key = adoptPKey(raw);
    // The decoder accepts any EC key, so one on another curve such as P-384 is dropped here.
    if (!isP256Key(key.get()))
        return std::nullopt;
    return P256PrivateKey(std::move(key));
}

QByteArray P256PrivateKey::toPkcs8Der() const
{
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(m_key.get(), EVP_PKEY_KEYPAIR, "DER", "PrivateKeyInfo", nullptr),
        OSSL_ENCODER_CTX_free);
    unsigned char* buffer = nullptr;
    size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &buffer, &length) != 1) {
        qWarning("Could not export a private key: %s", qPrintable(openSslErrorText()));
        return {};
    }
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(length));
    // The buffer holds the private key unencrypted, so it is wiped as it is freed.
    OPENSSL_clear_free(buffer, length);
    return out;
}

P256PublicKey P256PrivateKey::publicKey() const
{
    // Verification with the key pair checks only the public half, so the
    // same libcrypto object serves both.
    return P256PublicKey(m_key);
}

std::optional<QByteArray> P256PrivateKey::sign(QByteArrayView message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    size_t length = 0;
    if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, m_key.get(), nullptr) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, data, size_t(message.size())) != 1) {
        qWarning("Could not sign: %s", qPrintable(openSslErrorText()));
        return std::nullopt;
    }
    // length is only an upper bound so far. The second call sets it to the real size, which is why
    // the conversion is given length and not der.size().
    QByteArray der(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &length, data,
                       size_t(message.size())) != 1) {
        qWarning("Could not sign: %s", qPrintable(openSslErrorText()));
        return std::nullopt;
    }
    return derSignatureToRaw(reinterpret_cast<const unsigned char*>(der.constData()), length);
}

} // namespace mk
