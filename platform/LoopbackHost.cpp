/*
 * Judges a host by its text alone, with no DNS lookup; other names parse to a null address.
 */
#include "platform/LoopbackHost.h"

#include <QHostAddress>

namespace mk {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace mk
