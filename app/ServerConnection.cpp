/*
 * Reads the settings file that names the server and turns it into a checked connection. load()
 * does the disk work: it hands the file's text to fromText() for parsing and checking, then reads
 * the certificate file named there and builds the TLS setup from it. A missing file leaves *error
 * untouched, while an unusable one fills it. The caller in main tells the two apart by that text
 * alone, so it must be empty before the call.
 */
#include "app/ServerConnection.h"

#include "platform/KeyValueLines.h"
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
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(file, in.errorString());
        return std::nullopt;
    }
    QString authorities;
    std::optional<ServerConnection> server = fromText(in.readAll(), file, &authorities, error);
    if (!server || authorities.isEmpty())
        return server;
    QFile pem(authorities);
    // A file that cannot be opened and one without a PEM certificate both end as an empty list, so
    // the one check below covers both.
    const QList<QSslCertificate> certificates = pem.open(QIODevice::ReadOnly)
                                                    ? QSslCertificate::fromDevice(&pem, QSsl::Pem)
                                                    : QList<QSslCertificate>{};
    if (certificates.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(
            file, QStringLiteral("\"ca-certificates\" %1 holds no readable PEM certificate").arg(authorities));
        return std::nullopt;
    }
    // Starting from the default configuration adds the named authorities to the ones already there
    // instead of replacing them.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(certificates);
    server->tls = tls;
    return server;
}

std::optional<ServerConnection> ServerConnection::fromText(const QByteArray& text, const QString& file,
                                                           QString* authorities, QString* error)
{
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("%1: %2").arg(file, why);
        return std::nullopt;
    };
    QString url;
    authorities->clear();
    // A repeated key takes its last value. An unknown key rejects the whole text, so a misspelt
    // "ca-certificate" is reported with its line number.
    for (const KeyValueLine& line : keyValueLines(text)) {
        if (line.hasEquals && line.key == QLatin1String("url"))
            url = line.value;
        else if (line.hasEquals && line.key == QLatin1String("ca-certificates"))
            *authorities = line.value;
        else
            return fail(QStringLiteral("line %1: expected \"url = …\" or \"ca-certificates = …\"").arg(line.number));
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
