/*
 * Encrypts bytes into one self-contained box and opens it again. seal and open both run deriveKey
 * on the secret and purpose, which gives the same key for the same inputs, so the box need not
 * carry anything about the key. The box is laid out as 12 bytes of nonce, the ciphertext, which is
 * as long as the plaintext, and 16 bytes of tag. A libcrypto failure or a tag that does not match
 * ends in nullopt.
 */
#include "platform/SealedBox.h"

#include "platform/Crypto.h"

#include <memory>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace mk {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::optional<QByteArray> deriveKey(QByteArrayView secret, QByteArrayView purpose)
{
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        return std::nullopt;
    std::unique_ptr<EVP_KDF_CTX, KdfFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx)
        return std::nullopt;
    // A writable array because the parameter constructor takes a char*; the size 0 tells OpenSSL
    // to measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()), size_t(secret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(purpose.data()),
                                          size_t(purpose.size())),
        OSSL_PARAM_construct_end()};
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()), params) != 1)
        return std::nullopt;
    return key;
}

} // namespace

std::optional<QByteArray> SealedBox::seal(QByteArrayView secret, QByteArrayView purpose, QByteArrayView plaintext)
{
    const auto key = deriveKey(secret, purpose);
    const auto nonce = Crypto::randomBytes(kNonceBytes);
    if (!key || !nonce)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, KdfFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray box = *nonce;
    // Five bytes of plaintext make a box of 12 + 5 + 16 = 33. The resize comes before data() is
    // taken, since it can move the buffer.
    box.resize(kNonceBytes + plaintext.size() + kTagBytes);
    auto* out = reinterpret_cast<unsigned char*>(box.data()) + kNonceBytes;
    int written = 0;
    int last = 0;
    // The order is fixed: the tag exists only after EncryptFinal, and it goes right behind the
    // ciphertext.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                           reinterpret_cast<const unsigned char*>(nonce->data())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          int(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + written + last) != 1)
        return std::nullopt;
    return box;
}

std::optional<QByteArray> SealedBox::open(QByteArrayView secret, QByteArrayView purpose, QByteArrayView box)
{
    // Keeps length below from going negative; a box of exactly 28 bytes has an empty ciphertext.
    if (box.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const auto key = deriveKey(secret, purpose);
    if (!key)
        return std::nullopt;
    const qsizetype length = box.size() - kNonceBytes - kTagBytes;
    const auto* in = reinterpret_cast<const unsigned char*>(box.data());
    QByteArray plain(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::unique_ptr<EVP_CIPHER_CTX, KdfFree> ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    int last = 0;
    QByteArray tag(reinterpret_cast<const char*>(in + kNonceBytes + length), kTagBytes);
    // DecryptUpdate writes plaintext before anything is verified; only DecryptFinal checks the
    // tag, which must be set by then. So plain may be returned only after the whole chain
    // succeeds.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                           in) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &written, in + kNonceBytes, int(length)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + written, &last) != 1)
        return std::nullopt;
    return plain;
}

} // namespace mk
