#include "app/ServerConnection.h"

#include "platform/LoopbackHost.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace mk {

QString ServerConnection::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Marrowick/server.conf");
}

std::optional<ServerConnection> ServerConnection::load(const QString& file, QString* error)
{
    QFile in(file);
    if (!in.exists())
        return std::nullopt;
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("%1: %2").arg(file, why);
        return std::nullopt;
    };
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(in.errorString());
    QString url;
    QString authorities;
    int lineNumber = 0;
    while (!in.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (eq > 0 && key == QLatin1String("url"))
            url = value;
        else if (eq > 0 && key == QLatin1String("ca-certificates"))
            authorities = value;
        else
            return fail(QStringLiteral("line %1: expected \"url = …\" or \"ca-certificates = …\"").arg(lineNumber));
    }

    ServerConnection server;
    server.baseUrl = QUrl(url, QUrl::StrictMode);
    const QString scheme = server.baseUrl.scheme();
    if (url.isEmpty() || !server.baseUrl.isValid() || server.baseUrl.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || server.baseUrl.path().size() > 1 ||
        server.baseUrl.hasQuery() || !server.baseUrl.userInfo().isEmpty())
        return fail(QStringLiteral("\"url\" must be http(s)://HOST:PORT"));
    // Tokens travel with every request: in clear text only to this machine.
    if (scheme == QLatin1String("http") && !isLoopbackHost(server.baseUrl.host()))
        return fail(
            QStringLiteral("plain http is allowed to this machine only; use https for %1").arg(server.baseUrl.host()));
    server.baseUrl.setPath(QString());
    if (!authorities.isEmpty()) {
        QFile pem(authorities);
        const QList<QSslCertificate> certificates = pem.open(QIODevice::ReadOnly)
                                                        ? QSslCertificate::fromDevice(&pem, QSsl::Pem)
                                                        : QList<QSslCertificate>{};
        if (certificates.isEmpty())
            return fail(QStringLiteral("\"ca-certificates\" %1 holds no readable PEM certificate").arg(authorities));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(certificates);
        server.tls = tls;
    }
    return server;
}

QUrl ServerConnection::webSocketUrl() const
{
    QUrl url = baseUrl;
    url.setScheme(baseUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/v1/docdb"));
    return url;
}

} // namespace mk
