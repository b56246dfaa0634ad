#pragma once

#include "app/AppBackend.h"
#include "app/ServerConnection.h"

#include <QTimer>
#include <memory>

namespace mk {

class SecureStorage;
namespace auth {
class RemoteAuthServer;
}
namespace docdb {
class RemoteBackend;
}

// The hosted services on a marrowick-server: the document database over the
// server's WebSocket, sign-in and callable functions over its HTTP(S)
// endpoints. The database acts for whoever holds the authentication client's
// ID token, and is handed every new token (sign-in, refresh, sign-out) before
// the app hears of the change; a timer keeps the token from running out
// while the app is idle.
class ServerBackend final : public AppBackend {
public:
    // An ID token is refreshed once it has less than Auth::refreshMarginSeconds
    // left; checking more often than that keeps it always current.
    static constexpr int kTokenCheckMs = 4 * 60 * 1000;

    // The secure-storage service under which the sign-in sessions are kept,
    // one item per server.
    static inline const QString kSessionService = QStringLiteral("com.marrowick.server-session");

    // Writes wait for the server in a file of `dataFolder` (in memory when
    // it is empty). With `secrets`, which must outlive the backend, the
    // sign-in session is kept there across launches, so the app starts
    // signed in while the server is unreachable.
    explicit ServerBackend(const ServerConnection& server, const QString& dataFolder = {},
                           SecureStorage* secrets = nullptr);
    // The item of kSessionService that holds this server's session.
    static QString sessionAccount(const ServerConnection& server);
    // The file in `dataFolder` where writes for this server wait.
    static QString pendingWritesFile(const ServerConnection& server, const QString& dataFolder);
    ~ServerBackend() override;

    auth::Auth& auth() override { return *m_auth; }
    functions::Functions& functions() override { return *m_functions; }
    docdb::Database& database() override { return *m_database; }
    AuthAccess& authAccess() override { return *m_authAccess; }
    docdb::RemoteBackend& remote() { return *m_remote; }

private:
    std::shared_ptr<auth::RemoteAuthServer> m_authServer;
    std::shared_ptr<docdb::RemoteBackend> m_remote;
    std::unique_ptr<auth::Auth> m_auth;
    std::unique_ptr<functions::Functions> m_functions;
    std::unique_ptr<docdb::Database> m_database;
    std::unique_ptr<AuthAccess> m_authAccess;
    QTimer m_tokenCheck;
};

} // namespace mk
