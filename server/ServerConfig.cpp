/*
 * Turns the command line and an optional settings file into one checked ServerConfig. Flags and
 * file lines are gathered as text in separate maps, the flags are laid over the file's values, and
 * the merged text is then parsed field by field. The first problem ends the work with a message in
 * *error and no configuration. File lines and flags are held to the same list of keys, so a
 * misspelled key stops the start instead of being ignored.
 */
#include "server/ServerConfig.h"

#include "platform/KeyValueLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <map>

namespace mk::server {

namespace {

// Being listed here makes a key acceptable in a file and as a flag, but does not give it an
// effect. A new key also needs a read in fromArguments() and a paragraph in usage(), whose text is
// written by hand. "config" is absent on purpose of the parsing below: as a line in a file it is
// refused, so one file cannot pull in another.
const QStringList knownKeys = {QStringLiteral("listen"),          QStringLiteral("database"),
                               QStringLiteral("key-folder"),      QStringLiteral("certificate"),
                               QStringLiteral("private-key"),     QStringLiteral("public-url"),
                               QStringLiteral("max-connections"), QStringLiteral("max-connections-per-address"),
                               QStringLiteral("request-timeout"), QStringLiteral("idle-timeout"),
                               QStringLiteral("sign-in-timeout"), QStringLiteral("max-queued-mb"),
                               QStringLiteral("max-held-mb"),     QStringLiteral("max-held-per-address-mb")};

// Adds the file's values to what *values already holds, so with two --config flags the later file
// wins key by key and keeps the earlier one's other keys.
bool readFile(const QString& path, std::map<QString, QString>* values, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the configuration file %1: %2").arg(path, file.errorString());
        return false;
    }
    return ServerConfig::readConfigText(file.readAll(), path, values, error);
}

// Splits ADDRESS:PORT and accepts numeric addresses plus the word localhost; no name is looked up.
// For "[::1]:8443" the last colon is at index 5, the host "[::1]" loses its brackets, and the
// result is ::1 with port 8443.
bool parseListen(const QString& text, QHostAddress* address, quint16* port)
{
    // The last colon, since an IPv6 address has colons of its own. A colon at index 0, as in
    // ":8443", leaves no host and is refused.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535)
        return false;
    // QHostAddress parses numeric addresses and does not resolve names, so this one name is
    // translated by hand, to the IPv4 loopback address.
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    if (!address->setAddress(host))
        return false;
    *port = quint16(p);
    return true;
}

} // namespace

// Stops at the first bad line; values from the lines before it stay in *values, so a caller must
// drop the map when this returns false.
bool ServerConfig::readConfigText(const QByteArray& text, const QString& path, std::map<QString, QString>* values,
                                  QString* error)
{
    for (const KeyValueLine& line : keyValueLines(text)) {
        if (!line.hasEquals || !knownKeys.contains(line.key)) {
            *error = QStringLiteral("%1 line %2: expected one of %3 followed by \"= value\"")
                         .arg(path)
                         .arg(line.number)
                         .arg(knownKeys.join(QStringLiteral(", ")));
            return false;
        }
        (*values)[line.key] = line.value;
    }
    return true;
}

QStringList ServerConfig::keys()
{
    return knownKeys;
}

bool ServerConfig::isKnownKey(const QString& key)
{
    return knownKeys.contains(key);
}

// The defaults named in this text are not set in this file: a limit that is not given stays 0 in
// the ServerConfig. Changing a default elsewhere means changing the words here too.
QString ServerConfig::usage()
{
    return QStringLiteral(
        "usage: marrowick-server [--config FILE] [--KEY VALUE]...\n"
        "\n"
        "FILE holds \"KEY = VALUE\" lines (# starts a comment); a --KEY VALUE flag\n"
        "overrides the same key in the file. Keys:\n"
        "  listen                       ADDRESS:PORT to serve on, e.g. 127.0.0.1:8443 or [::1]:8443\n"
        "                               (required)\n"
        "  database                     a PostgreSQL connection string\n"
        "                               (\"host=/run/postgresql dbname=marrowick\"), or\n"
        "                               sqlite:/path/file.db for a single process on one file (required)\n"
        "  key-folder                   on sqlite: DIR holding the token-signing key, the accounts and\n"
        "                               the sign-in sessions; created owner-only when absent (required).\n"
        "                               On PostgreSQL all of these live in the database; the key and\n"
        "                               accounts found here move into a database that has no key yet\n"
        "                               (optional)\n"
        "  certificate                  PEM certificate chain for TLS\n"
        "  private-key                  PEM private key for TLS (unencrypted RSA or EC)\n"
        "  public-url                   https://HOST[:PORT] clients reach the server at, when it\n"
        "                               differs from the listen address\n"
        "  max-connections              open connections at most (default 10000, kept below the\n"
        "                               descriptor limit)\n"
        "  max-connections-per-address  open connections from one address or IPv6 /64 at most\n"
        "                               (default 256)\n"
        "  request-timeout              seconds an HTTP request may take to arrive whole (default 10)\n"
        "  idle-timeout                 seconds a connection may wait with nothing asked (default 30)\n"
        "  sign-in-timeout              seconds a WebSocket may stay open without signing in\n"
        "                               (default 10)\n"
        "  max-queued-mb                MiB waiting to be sent to all clients together (default 256);\n"
        "                               past it the clients furthest behind are disconnected\n"
        "  max-held-mb                  MiB of request bodies and of WebSocket messages on their way\n"
        "                               in or waiting to be handled, held for all clients together\n"
        "                               (default 64)\n"
        "  max-held-per-address-mb      the same for one address (default 8); a request past either\n"
        "                               is refused before its body is read, a WebSocket is closed\n"
        "Without a certificate the server listens on a loopback address only.\n"
        "It logs to stderr and to day files under $XDG_STATE_HOME/MarrowickServer/logs\n"
        "(~/.local/state/MarrowickServer/logs when XDG_STATE_HOME is unset).\n"
        "QT_LOGGING_RULES=\"mk.server.debug=true\" also logs every connection.\n");
}

// The checks run in an order they depend on: usesSqlite() needs the database, usesTls() needs the
// certificate, and the plain HTTP rule needs both the parsed address and the TLS answer. The
// configuration is built in a local, so a failure hands out nothing half filled.
std::optional<ServerConfig> ServerConfig::fromArguments(const QStringList& arguments, QString* error)
{
    std::map<QString, QString> values;
    // Kept apart from the file's values until the loop ends, so that "--listen A --config FILE"
    // still serves on A although the file is read after the flag.
    std::map<QString, QString> flags;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unexpected argument \"%1\"").arg(arg);
            return std::nullopt;
        }
        QString key = arg.mid(2);
        QString value;
        // Split at the first equals sign, so a value may contain more of them:
        // "--database=host=/run/postgresql" gives the key "database" and the value
        // "host=/run/postgresql".
        if (const qsizetype eq = key.indexOf(QLatin1Char('=')); eq >= 0) {
            value = key.mid(eq + 1);
            key = key.left(eq);
        } else if (i + 1 < arguments.size()) {
            // Takes the next argument whatever it looks like, even one starting with "--", and
            // moves the index past it so that the loop does not read it as a flag.
            value = arguments[++i];
        } else {
            *error = QStringLiteral("--%1 needs a value").arg(key);
            return std::nullopt;
        }
        if (key != QLatin1String("config") && !knownKeys.contains(key)) {
            *error = QStringLiteral("unknown option --%1").arg(key);
            return std::nullopt;
        }
        if (key == QLatin1String("config")) {
            if (!readFile(value, &values, error))
                return std::nullopt;
        } else {
            flags[key] = value;
        }
    }
    // Flags win over the file, whatever their order.
    for (const auto& [key, value] : flags)
        values[key] = value;
    // A key that is absent and one set to an empty text look the same from here on. An empty flag
    // such as "--public-url=" therefore cancels the file's value.
    const auto get = [&](const char* key) {
        auto it = values.find(QLatin1String(key));
        return it == values.end() ? QString() : it->second;
    };

    ServerConfig config;
    const QString listen = get("listen");
    if (listen.isEmpty()) {
        *error = QStringLiteral("no listen address: give --listen ADDRESS:PORT (e.g. 127.0.0.1:8443)");
        return std::nullopt;
    }
    if (!parseListen(listen, &config.address, &config.port)) {
        *error = QStringLiteral("listen address \"%1\" is not ADDRESS:PORT with a numeric address").arg(listen);
        return std::nullopt;
    }
    config.database = get("database");
    if (config.database.isEmpty()) {
        *error = QStringLiteral("no database: give --database with a PostgreSQL connection string");
        return std::nullopt;
    }
    // sqliteFile() is what follows the 7 characters of "sqlite:", so "sqlite:" alone passes the
    // check for an empty database and has to be caught here.
    if (config.usesSqlite() && config.sqliteFile().isEmpty()) {
        *error = QStringLiteral("database \"sqlite:\" names no file");
        return std::nullopt;
    }
    config.keyFolder = get("key-folder");
    if (config.keyFolder.isEmpty() && config.usesSqlite()) {
        *error = QStringLiteral("no key folder: give --key-folder DIR (on an SQLite database the token-signing key "
                                "is kept there)");
        return std::nullopt;
    }
    // A folder that does not exist yet is accepted; what is refused is a path already taken by
    // something else, such as a plain file.
    if (!config.keyFolder.isEmpty() && QFileInfo::exists(config.keyFolder) && !QFileInfo(config.keyFolder).isDir()) {
        *error = QStringLiteral("key folder %1 is not a folder").arg(config.keyFolder);
        return std::nullopt;
    }
    config.certificate = get("certificate");
    config.privateKey = get("private-key");
    // True when exactly one of the two is given. Past this check usesTls(), which looks at the
    // certificate alone, also implies a private key.
    if (config.certificate.isEmpty() != config.privateKey.isEmpty()) {
        *error = QStringLiteral("TLS needs both --certificate and --private-key");
        return std::nullopt;
    }
    // Both files are opened and parsed now so that a wrong path or format is reported at start.
    // The contents are dropped again: the configuration carries the paths.
    if (config.usesTls()) {
        QFile cert(config.certificate);
        if (!cert.open(QIODevice::ReadOnly) || QSslCertificate::fromDevice(&cert, QSsl::Pem).isEmpty()) {
            *error = QStringLiteral("certificate %1 is not a readable PEM certificate").arg(config.certificate);
            return std::nullopt;
        }
        QFile key(config.privateKey);
        if (!key.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("private key %1 is not readable").arg(config.privateKey);
            return std::nullopt;
        }
        const QByteArray pem = key.readAll();
        // QSslKey has to be told the algorithm, so the same bytes are tried as EC and then as RSA,
        // and one success is enough. No passphrase is passed, so an encrypted key comes out null
        // both times.
        if (QSslKey(pem, QSsl::Ec).isNull() && QSslKey(pem, QSsl::Rsa).isNull()) {
            *error = QStringLiteral("private key %1 is not an unencrypted PEM RSA or EC key").arg(config.privateKey);
            return std::nullopt;
        }
    } else if (!config.address.isLoopback()) {
        *error = QStringLiteral(
                     "refusing plain HTTP on %1: a non-loopback address needs --certificate and --private-key")
                     .arg(config.address.toString());
        return std::nullopt;
    }
    if (const QString url = get("public-url"); !url.isEmpty()) {
        // Strict mode reports malformed text as invalid, where the tolerant default would try to
        // repair it.
        config.publicUrl = QUrl(url, QUrl::StrictMode);
        const QString scheme = config.usesTls() ? QStringLiteral("https") : QStringLiteral("http");
        if (!config.publicUrl.isValid() || config.publicUrl.scheme() != scheme || config.publicUrl.host().isEmpty() ||
            !config.publicUrl.userInfo().isEmpty() || config.publicUrl.path().size() > 1 ||
            config.publicUrl.hasQuery() || config.publicUrl.hasFragment()) {
            *error = QStringLiteral("public URL \"%1\" is not %2://HOST[:PORT] (no path)").arg(url, scheme);
            return std::nullopt;
        }
        // Drops that single slash, so the URL is stored in the same form with or without it and a
        // path can be appended.
        config.publicUrl.setPath(QString());
    }
    // Pairs a key with the field it fills; the list must hold pairs of one type, so a setting that
    // is not an int cannot join it.
    for (const auto& [key, field] :
         {std::pair{"max-connections", &config.maxConnections},
          std::pair{"max-connections-per-address", &config.maxConnectionsPerAddress},
          std::pair{"request-timeout", &config.requestTimeoutSeconds},
          std::pair{"idle-timeout", &config.idleTimeoutSeconds},
          std::pair{"sign-in-timeout", &config.signInTimeoutSeconds}, std::pair{"max-queued-mb", &config.maxQueuedMiB},
          std::pair{"max-held-mb", &config.maxHeldMiB},
          std::pair{"max-held-per-address-mb", &config.maxHeldPerAddressMiB}}) {
        const QString text = get(key);
        // Left at 0, which stands for the built-in limit.
        if (text.isEmpty())
            continue;
        bool ok = false;
        const int n = text.toInt(&ok);
        // Refusing 0 keeps that meaning for settings not given. Text too large for an int, such as
        // "3000000000", fails the conversion and gets the same message.
        if (!ok || n < 1) {
            *error = QStringLiteral("%1 \"%2\" is not a positive whole number").arg(QLatin1String(key), text);
            return std::nullopt;
        }
        *field = n;
    }
    return config;
}

} // namespace mk::server
