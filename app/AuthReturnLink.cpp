/*
 * Tests the text in order of scheme prefix, strict parse and host, and gives up at the first that
 * fails.
 */
#include "app/AuthReturnLink.h"

namespace mk {

const QStringList& authCallbackHosts()
{
    static const QStringList hosts{QStringLiteral("auth"), QStringLiteral("auth-callback"),
                                   QStringLiteral("signed-in")};
    return hosts;
}

std::optional<QUrl> authReturnLink(const QString& text)
{
    if (!text.startsWith(QLatin1String("marrowick:")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty() || !authCallbackHosts().contains(host))
        return std::nullopt;
    return url;
}

} // namespace mk
