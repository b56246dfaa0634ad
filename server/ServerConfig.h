#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <map>
#include <optional>

namespace mk::server {

// How marrowick-server runs: read from a configuration file of "key = value"
// lines (`--config FILE`) and overridden by flags of the same names
// (`--listen 127.0.0.1:8443`). Keys:
//   listen       address:port to serve on ("[::1]:8443" for IPv6)
//   database     libpq connection string of the PostgreSQL database, or
//                "sqlite:/path/file.db" for a single-process server on a file
//   key-folder   on an SQLite database: where the token-signing key, the
//                accounts and the sign-in sessions live (created 0700 when
//                absent). On PostgreSQL they all live in the database and
//                the folder is optional: the key and accounts found there
//                move into a database that has no key yet
//   certificate  PEM certificate chain for TLS
//   private-key  PEM private key for TLS
//   public-url   the address clients reach the server at, when it differs
//                from the listen address (a host name, a proxy):
//                "https://marrowick.example.org:8443"; the sign-in flow names
//                it as its issuer
//   max-connections              open connections at most (also kept below
//                                the process's descriptor limit)
//   max-connections-per-address  open connections from one address (an IPv6
//                                /64) at most
//   request-timeout  seconds an HTTP request may take to arrive whole
//   idle-timeout     seconds a connection may wait with nothing asked
//   sign-in-timeout  seconds a WebSocket may stay open without signing in
//   max-queued-mb    MiB waiting to be sent to all clients together; past
//                    it, the clients furthest behind are let go. What the
//                    open connections' sockets keep between uses comes off
//                    it first, up to half of it
//   max-held-mb      MiB of request bodies held for all clients together
//                    while they arrive and are answered
//   max-held-per-address-mb  the same for one address (an IPv6 /64); a
//                    request past either is refused (503) from its head,
//                    before any of its body is read
// Without a certificate and key the server speaks plain HTTP, which it allows
// on a loopback address only.
struct ServerConfig {
    QHostAddress address;
    quint16 port = 0;
    QString database;
    QString keyFolder;
    QString certificate;
    QString privateKey;
    // Empty: the scheme, listen address and port.
    QUrl publicUrl;
    // 0: the built-in limits.
    int maxConnections = 0;
    int maxConnectionsPerAddress = 0;
    int requestTimeoutSeconds = 0;
    int idleTimeoutSeconds = 0;
    int signInTimeoutSeconds = 0;
    int maxQueuedMiB = 0;
    int maxHeldMiB = 0;
    int maxHeldPerAddressMiB = 0;

    bool usesTls() const { return !certificate.isEmpty(); }
    bool usesSqlite() const { return database.startsWith(QLatin1String("sqlite:")); }
    QString sqliteFile() const { return database.mid(7); }

    // The configuration the arguments (without the program name) describe,
    // checked; otherwise nullopt and *error says what is wrong, in words an
    // operator can act on.
    static std::optional<ServerConfig> fromArguments(const QStringList& arguments, QString* error);
    static QString usage();
    // Every key a configuration file or flag may set.
    static QStringList keys();
    // A --config file's "key = value" lines ("#" starts a comment) into
    // *values, later lines winning; false with *error (naming `path` and the
    // line) at the first line that is not a known key and a value.
    static bool readConfigText(const QByteArray& text, const QString& path, std::map<QString, QString>* values,
                               QString* error);
    static bool isKnownKey(const QString& key);
};

} // namespace mk::server
