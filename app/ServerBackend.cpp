#include "app/ServerBackend.h"

#include "cloud/auth/Auth.h"
#include "cloud/auth/RemoteAuthServer.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/functions/Functions.h"
#include "platform/OwnerOnlyPath.h"
#include "store/AuthAccess.h"

#include <QDir>

namespace mk {

QString ServerBackend::sessionAccount(const ServerConnection& server)
{
    QString name = server.baseUrl.host() + QLatin1Char('-') + QString::number(server.baseUrl.port(0));
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name;
}

QString ServerBackend::pendingWritesFile(const ServerConnection& server, const QString& dataFolder)
{
    if (dataFolder.isEmpty())
        return {};
    // One file per server: writes meant for one never go to another.
    return QDir(dataFolder).filePath(QStringLiteral("server-writes-%1.sqlite").arg(sessionAccount(server)));
}

namespace {

// The folder of the queued writes, which hold the user's titles: the
// owner's alone, whoever made it first and how. A folder that cannot be
// narrowed still keeps the queue: losing the writes would be worse.
bool ownersFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    narrowToOwner(folder);
    return true;
}

} // namespace

ServerBackend::ServerBackend(const ServerConnection& server, const QString& dataFolder, SecureStorage* secrets)
    : m_authServer(
          std::make_shared<auth::RemoteAuthServer>(auth::RemoteAuthServer::Options{server.baseUrl, server.tls})),
      m_remote(std::make_shared<docdb::RemoteBackend>(docdb::RemoteBackend::Options{
          server.webSocketUrl(), server.tls, 30'000,
          (dataFolder.isEmpty() || ownersFolder(dataFolder)) ? pendingWritesFile(server, dataFolder) : QString()})),
      m_auth(std::make_unique<auth::Auth>(m_authServer))
{
    QObject::connect(m_auth.get(), &auth::Auth::idTokenChanged, m_auth.get(),
                     [remote = m_remote](const QString& idToken) { remote->setIdToken(idToken); });
    // On a reconnect (after a sleep, say) the held token may have run out;
    // the connection has it made current before it attaches listeners again.
    // A refresh that fails keeps the old token: the server's refusal then
    // reaches the listeners.
    m_remote->setTokenRefresher(m_auth.get(), [auth = m_auth.get()](std::function<void()> done) {
        if (!auth->currentUser())
            return done();
        auth->getIDTokenResult(false,
                               [done = std::move(done)](const auth::AuthResult<auth::IDTokenResult>&) { done(); });
    });
    m_functions = std::make_unique<functions::Functions>(functions::Functions::Remote{server.baseUrl, server.tls},
                                                         m_auth.get());
    m_database = std::make_unique<docdb::Database>(m_remote);
    m_database->setIdentityProvider(m_auth->identityProvider());
    // After the token's path to the database is wired: a kept session hands
    // its token over as it is taken up. One session per server, like the
    // writes: a session of one is never offered to another.
    if (secrets)
        m_auth->keepSessionIn(*secrets, kSessionService, sessionAccount(server));
    m_authAccess = std::make_unique<ClientAuthAccess>(*m_auth);
    // Asking for the token refreshes it when it is about to run out.
    QObject::connect(&m_tokenCheck, &QTimer::timeout, m_auth.get(), [auth = m_auth.get()] {
        if (auth->currentUser())
            auth->getIDTokenResult(false, {});
    });
    m_tokenCheck.start(kTokenCheckMs);
}

ServerBackend::~ServerBackend()
{
    m_tokenCheck.stop();
    m_remote->setTokenRefresher(nullptr, {});
    // Clients go before the connections they use.
    m_authAccess.reset();
    m_database.reset();
    m_functions.reset();
    m_auth.reset();
}

} // namespace mk
