/*
 * Joins base and path with exactly one slash between them, whatever slashes either side brings.
 */
#include "platform/IdentityEndpoint.h"

namespace mk {

QUrl identityEndpoint(const QUrl& base, const QString& path)
{
    if (!base.isValid() || base.isRelative())
        return {};
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    QString tail = path;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    url.setPath(basePath + QLatin1Char('/') + tail);
    // A query or fragment on the base would otherwise carry over into the result.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace mk
