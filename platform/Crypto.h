#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace mk {

// Hashes, randomness and encodings the identity and token code builds on.
// Everything runs on OpenSSL's libcrypto (CRC-32 on zlib).
class Crypto final {
public:
    Crypto() = delete;

    // 32 bytes. libcrypto without SHA-256 is a broken installation, so that
    // case stops the process instead of handing out a wrong digest.
    static QByteArray sha256(QByteArrayView data);

    // `count` bytes from the system CSPRNG; nullopt (and a logged warning)
    // when the generator cannot deliver, never weaker bytes.
    static std::optional<QByteArray> randomBytes(qsizetype count);

    // Whether two byte strings are equal, in a time that depends only on
    // their lengths (for secrets a caller presents).
    static bool equalInConstantTime(QByteArrayView a, QByteArrayView b);

    // RFC 4648 section 5 alphabet, without "=" padding.
    static QByteArray base64UrlEncode(QByteArrayView data);
    // Accepts text with or without padding; nullopt for any character outside
    // the URL-safe alphabet (including "+", "/" and white space) or a length
    // no encoding can produce.
    static std::optional<QByteArray> base64UrlDecode(QByteArrayView text);

    // zlib's CRC-32 (the one of gzip and PNG).
    static quint32 crc32(QByteArrayView data);
};

} // namespace mk
