// Feeds arbitrary bytes to the app's server.conf reader: it refuses with a
// reason or names a server the app may talk to, never anything else.
#include "app/ServerConnection.h"
#include "platform/LoopbackHost.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QString authorities;
    QString error;
    const std::optional<mk::ServerConnection> server = mk::ServerConnection::fromText(
        text, QStringLiteral("server.conf"), &authorities, &error);
    if (!server) {
        if (error.isEmpty())
            abort();
        return 0;
    }
    const QUrl& url = server->baseUrl;
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || !url.userInfo().isEmpty())
        abort();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && mk::isLoopbackHost(url.host())))
        abort();
    if (!server->webSocketUrl().isValid())
        abort();
    return 0;
}
