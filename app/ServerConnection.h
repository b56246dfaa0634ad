#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <optional>

namespace mk {

// The marrowick-server the app works against, named by a settings file of
// "key = value" lines ("#" starts a comment):
//   url              http(s)://host:port of the server; plain http only to
//                    this machine (localhost, 127.0.0.1, ::1)
//   ca-certificates  PEM file of more authorities to trust for https, beside
//                    the system's (a server with a certificate of its own)
// Without the file the app runs in local mode.
struct ServerConnection {
    QUrl baseUrl;
    std::optional<QSslConfiguration> tls;

    // $XDG_CONFIG_HOME/Marrowick/server.conf (~/.config/Marrowick/server.conf).
    static QString defaultFile();
    // None when the file does not exist (local mode). A file that exists but
    // cannot be used: none, with the reason in *error.
    static std::optional<ServerConnection> load(const QString& file, QString* error);
    // The file's text read and checked, without touching the disk: the
    // connection without its TLS setup, and in *authorities the
    // "ca-certificates" file it names (empty when none). `file` only names
    // the file in *error.
    static std::optional<ServerConnection> fromText(const QByteArray& text, const QString& file, QString* authorities,
                                                    QString* error);
    // ws(s)://…/v1/docdb of the server.
    QUrl webSocketUrl() const;
};

} // namespace mk
