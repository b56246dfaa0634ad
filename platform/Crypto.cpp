/*
 * Wraps libcrypto's digest, random and comparison calls and zlib's CRC-32 in Qt byte types, and
 * converts to and from URL-safe base64. The functions keep no state of their own and need no order
 * of calls. A failed digest ends the process, while random bytes and decoding report failure as
 * nullopt.
 */
#include "platform/Crypto.h"

#include "platform/OpenSslError.h"

#include <QtGlobal>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <climits>

namespace mk {

QByteArray Crypto::sha256(QByteArrayView data)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    // The buffer starts uninitialized, so the written length has to be 32 as well as the call
    // reporting success.
    if (EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char*>(digest.data()), &length,
                   EVP_sha256(), nullptr) != 1 ||
        length != 32)
        qFatal("SHA-256 is unavailable in libcrypto: %s", qPrintable(openSslErrorText()));
    return digest;
}

std::optional<QByteArray> Crypto::randomBytes(qsizetype count)
{
    // RAND_bytes takes an int, so a larger count is refused before the cast below could truncate
    // it. Zero gives an empty array without asking the generator.
    if (count < 0 || count > INT_MAX)
        return std::nullopt;
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(count)) != 1) {
        qWarning("The random generator failed: %s", qPrintable(openSslErrorText()));
        return std::nullopt;
    }
    return bytes;
}

bool Crypto::equalInConstantTime(QByteArrayView a, QByteArrayView b)
{
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must match first.
    return a.size() == b.size() && (a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

QByteArray Crypto::base64UrlEncode(QByteArrayView data)
{
    return data.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> Crypto::base64UrlDecode(QByteArrayView text)
{
    // Qt's decoder is lenient about stray characters even in its aborting
    // mode, so the alphabet and the padding are checked here first.
    qsizetype dataLength = text.size();
    while (dataLength > 0 && text[dataLength - 1] == '=')
        --dataLength;
    const qsizetype padding = text.size() - dataLength;
    // Four characters carry three bytes; one left over holds just 6 bits, too few for a byte. With
    // padding the whole length must be a multiple of 4, so "QQ==" passes and "QQ=" does not.
    if (dataLength % 4 == 1 || padding > 2 || (padding > 0 && text.size() % 4 != 0))
        return std::nullopt;
    for (qsizetype i = 0; i < dataLength; ++i) {
        const char c = text[i];
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_';
        if (!valid)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(
        text.first(dataLength).toByteArray(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

quint32 Crypto::crc32(QByteArrayView data)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
    qsizetype left = data.size();
    // zlib takes lengths as uInt; feed larger inputs in slices.
    while (left > 0) {
        const uInt chunk = uInt(qMin<qsizetype>(left, qsizetype(1) << 30));
        // Passing the running value back in chains the slices into the checksum of the whole
        // input.
        crc = ::crc32(crc, bytes, chunk);
        bytes += chunk;
        left -= chunk;
    }
    return quint32(crc);
}

} // namespace mk
