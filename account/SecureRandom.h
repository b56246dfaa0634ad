#pragma once

#include <QString>

namespace mk {

// Unguessable URL-safe strings from the system's secure generator.
class SecureRandom final {
public:
    SecureRandom() = delete;

    // byteCount random bytes as base64url without padding (16 bytes give 22
    // characters). The program cannot go on safely without random bytes, so
    // a failing generator stops it instead of handing out a weak value.
    static QString urlSafeString(int byteCount);
};

} // namespace mk
