#include "account/SecureRandom.h"

#include "platform/Crypto.h"

#include <cstdlib>

namespace mk {

QString SecureRandom::urlSafeString(int byteCount)
{
    if (byteCount <= 0)
        return {};
    const std::optional<QByteArray> bytes = Crypto::randomBytes(byteCount);
    if (!bytes)
        std::abort();
    return QString::fromLatin1(Crypto::base64UrlEncode(*bytes));
}

} // namespace mk
