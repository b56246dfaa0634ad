/*
 * Turns random bytes into base64url text, or aborts.
 */
#include "account/SecureRandom.h"

#include "account/Base64URL.h"
#include "platform/Crypto.h"

#include <cstdlib>

namespace mk {

QString SecureRandom::urlSafeString(int byteCount)
{
    // A zero or negative count gives an empty string without asking the generator.
    if (byteCount <= 0)
        return {};
    const std::optional<QByteArray> bytes = Crypto::randomBytes(byteCount);
    if (!bytes)
        std::abort();
    return QString::fromLatin1(Base64URL::encodedString(*bytes));
}

} // namespace mk
