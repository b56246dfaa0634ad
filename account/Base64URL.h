#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace mk {

// The account client's base64url text. Reading is forgiving the way the
// identity server's other clients are: "-" and "_" stand for "+" and "/",
// both alphabets are taken, and missing padding is supplied. Tokens and
// proofs checked on the server side go through the strict decoder instead.
class Base64URL final {
public:
    Base64URL() = delete;

    // Standard base64 with "+" as "-", "/" as "_" and no "=".
    static QByteArray encodedString(QByteArrayView data);
    // "-" read as "+", "_" as "/", "=" appended up to a multiple of four,
    // then standard base64; nothing when the text is not base64 after that
    // (a space, a stray "=", a length of 4n + 1).
    static std::optional<QByteArray> decoded(QByteArrayView text);
};

} // namespace mk
