/*
 * Signs messages, checks signatures and makes key pairs through OpenSSL's EVP calls, with keys and
 * signatures passed as plain byte arrays. Key and signature sizes are checked before the bytes
 * reach OpenSSL, and its objects sit in unique_ptrs so that early returns free them. No state
 * outlives a call: the caller keeps the pair from generate() and passes one half to sign() and the
 * other to verify().
 */
#include "platform/Ed25519.h"

#include <memory>
#include <openssl/evp.h>

namespace mk {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char* bytes(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char*>(v.data());
}

} // namespace

bool Ed25519::verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize)
        return false;
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), size_t(publicKey.size())),
             &EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest stays null because Ed25519 does its own hashing, and EVP refuses a separately
    // named one.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only exactly 1 means a match: 0 is a mismatch and a negative value an error, which a plain
    // truth test would accept.
    return EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(message),
                            size_t(message.size())) == 1;
}

std::optional<Ed25519::KeyPair> Ed25519::generate()
{
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return std::nullopt;
    // Takes ownership at once, so a failed export below still frees the key.
    PKey key(raw, &EVP_PKEY_free);
    KeyPair pair{QByteArray(kPrivateKeySize, '\0'), QByteArray(kPublicKeySize, '\0')};
    // Both lengths go in as the room available and come back as the bytes written.
    size_t privLen = kPrivateKeySize;
    size_t pubLen = kPublicKeySize;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(pair.privateKey.data()), &privLen) !=
            1 ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pair.publicKey.data()), &pubLen) != 1)
        return std::nullopt;
    return pair;
}

std::optional<QByteArray> Ed25519::sign(QByteArrayView privateKey, QByteArrayView message)
{
    if (privateKey.size() != kPrivateKeySize)
        return std::nullopt;
    PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(privateKey), size_t(privateKey.size())),
             &EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    QByteArray signature(kSignatureSize, '\0');
    size_t length = kSignatureSize;
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes(message),
                       size_t(message.size())) != 1)
        return std::nullopt;
    signature.resize(qsizetype(length));
    return signature;
}

} // namespace mk
