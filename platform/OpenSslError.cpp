/*
 * Empties the calling thread's libcrypto error queue, oldest entry first, into one string; callers
 * also use it just to clear the queue.
 */
#include "platform/OpenSslError.h"

#include <QStringList>
#include <openssl/err.h>

namespace mk {

QString openSslErrorText()
{
    QStringList parts;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        parts << QString::fromLatin1(buffer);
    }
    return parts.isEmpty() ? QStringLiteral("no detail from OpenSSL") : parts.join(QStringLiteral("; "));
}

} // namespace mk
