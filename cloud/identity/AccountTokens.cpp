/*
 * Draws random bytes and turns them into prefixed secrets and time-ordered account ids, and hashes
 * secrets for lookup; it keeps no state.
 */
#include "cloud/identity/AccountTokens.h"

#include "platform/Crypto.h"

namespace mk {

std::optional<QString> AccountTokens::newSecret(const QString& prefix)
{
    const auto bytes = Crypto::randomBytes(32);
    if (!bytes)
        return std::nullopt;
    return prefix + QString::fromLatin1(Crypto::base64UrlEncode(*bytes));
}

QByteArray AccountTokens::digest(const QString& secret)
{
    return Crypto::sha256(secret.toUtf8());
}

std::optional<QString> AccountTokens::newAccountId(Timestamp now)
{
    // Sixteen random bytes come first; the time, version and variant then overwrite 54 of the 128
    // bits, leaving 74 random.
    auto bytes = Crypto::randomBytes(16);
    if (!bytes)
        return std::nullopt;
    // RFC 9562: 48 bits of Unix milliseconds, version 7, variant 10.
    const quint64 millis = quint64(std::max<qint64>(0, now.toMillis()));
    // Big-endian, so ids from later milliseconds sort after earlier ones: byte 0 takes bits 40 to
    // 47, byte 5 the lowest eight.
    for (int i = 0; i < 6; ++i)
        (*bytes)[i] = char((millis >> (8 * (5 - i))) & 0xff);
    (*bytes)[6] = char((uchar((*bytes)[6]) & 0x0f) | 0x70);
    (*bytes)[8] = char((uchar((*bytes)[8]) & 0x3f) | 0x80);
    const QByteArray hex = bytes->toHex();
    return QStringLiteral("ca_") + QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) +
                                                       '-' + hex.mid(16, 4) + '-' + hex.mid(20, 12));
}

} // namespace mk
