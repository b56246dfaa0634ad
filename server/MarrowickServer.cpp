#include "server/MarrowickServer.h"

#include "access/AccessRules.h"
#include "access/DeleteCurrentUserAccount.h"
#include "cloud/auth/PostgresAuthSessionStore.h"
#include "cloud/auth/PostgresSigningKey.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/auth/SqliteAuthSessionStore.h"
#include "cloud/docdb/PostgresStorage.h"
#include "cloud/docdb/Wire.h"
#include "cloud/http/AddressGroup.h"
#include "cloud/http/LocalHttpServer.h"
#include "cloud/identity/AppAccountRoutes.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityServer.h"
#include "cloud/identity/PostgresAccountStore.h"
#include "cloud/identity/SqliteAccountStore.h"
#include "cloud/postgres/PgConnection.h"
#include "cloud/postgres/ServerStateSchema.h"
#include "server/SignInAccountRemoval.h"
#include "sharing/server/SharingFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QThread>
#include <QWebSocket>
#include <functional>

#include <algorithm>
#include <sys/resource.h>

namespace mk::server {

Q_LOGGING_CATEGORY(lcServer, "mk.server")

using json = nlohmann::json;

namespace {

using Status = QHttpServerResponder::StatusCode;

constexpr int kRetryAfterSeconds = ConnectionGate::kRetryAfterSeconds;
// A health check is answered within this, whatever the database does.
constexpr int kHealthAnswerMs = 1'500;
constexpr int kHealthConnectSeconds = 2;

void reply(QHttpServerResponder& responder, const json& body, Status status = Status::Ok)
{
    const QByteArray text = QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace));
    if (status == Status::ServiceUnavailable)
        return responder.write(text,
                               {{"Content-Type", "application/json"},
                                {"Cache-Control", "no-store"},
                                {"Retry-After", QByteArray::number(kRetryAfterSeconds)}},
                               status);
    responder.write(text, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, status);
}

void replyError(QHttpServerResponder& responder, docdb::ErrorCode code, const QString& message)
{
    Status status = Status::BadRequest;
    switch (code) {
    case docdb::ErrorCode::unauthenticated: status = Status::Unauthorized; break;
    case docdb::ErrorCode::permissionDenied: status = Status::Forbidden; break;
    case docdb::ErrorCode::notFound: status = Status::NotFound; break;
    case docdb::ErrorCode::internal:
    case docdb::ErrorCode::unknown:
    case docdb::ErrorCode::dataLoss: status = Status::InternalServerError; break;
    case docdb::ErrorCode::unavailable: status = Status::ServiceUnavailable; break;
    default: break;
    }
    reply(responder, json{{"error", docdb::wire::fromError({code, message})}}, status);
}

// The same answers as reply(), made on another thread and written later.
QHttpServerResponse jsonResponse(const json& body, Status status = Status::Ok)
{
    QHttpServerResponse response(QByteArrayLiteral("application/json"),
                                 QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace)),
                                 status);
    response.setHeader("Cache-Control", "no-store");
    if (status == Status::ServiceUnavailable)
        response.setHeader("Retry-After", QByteArray::number(kRetryAfterSeconds));
    return response;
}

// A refused sign-in or refresh: a server that cannot reach its sessions
// says to try again, so no client takes it for the end of its session.
QHttpServerResponse authErrorResponse(const auth::AuthError& error)
{
    docdb::ErrorCode code = docdb::ErrorCode::unauthenticated;
    Status status = Status::Unauthorized;
    switch (error.code) {
    case auth::AuthErrorCode::unavailable:
        code = docdb::ErrorCode::unavailable;
        status = Status::ServiceUnavailable;
        break;
    case auth::AuthErrorCode::internal:
    case auth::AuthErrorCode::keyUnavailable:
        code = docdb::ErrorCode::internal;
        status = Status::InternalServerError;
        break;
    default: break;
    }
    return jsonResponse(json{{"error", docdb::wire::fromError({code, error.message})}}, status);
}

// The JSON object a request carries, or nullopt for anything else.
std::optional<json> bodyOf(const QHttpServerRequest& request)
{
    json body = json::parse(request.body().toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

std::optional<QString> stringField(const json& body, const char* key)
{
    if (!body.contains(key) || !body[key].is_string())
        return std::nullopt;
    return QString::fromStdString(body[key].get<std::string>());
}

docdb::Result<std::shared_ptr<docdb::Engine>> openEngine(const ServerConfig& config)
{
    if (config.usesSqlite())
        return docdb::Engine::open(config.sqliteFile());
    auto storage = docdb::PostgresStorage::open(config.database);
    if (!storage.ok())
        return storage.error();
    return docdb::Engine::open(std::unique_ptr<docdb::DocumentStorage>(std::move(*storage)));
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
    }
}

// A listening socket whose connections pass the gate first. When accept
// fails for lack of descriptors or memory, Qt's server stops accepting for
// good; this one pauses a moment and tries again, so it neither spins nor
// stops serving.
template <class Base>
class GatedServer : public Base {
public:
    static constexpr int kRetryMs = 200;

    GatedServer(ConnectionGate* gate, QObject* parent) : Base(parent), m_gate(gate)
    {
        QObject::connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
            this->pauseAccepting();
            QTimer::singleShot(kRetryMs, this, [this] { this->resumeAccepting(); });
        });
    }

    QTcpSocket* nextPendingConnection() override
    {
        QTcpSocket* socket = Base::nextPendingConnection();
        if (socket)
            m_gate->attach(socket);
        return socket;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_gate->admit(descriptor, !std::is_base_of_v<QSslServer, Base>))
            Base::incomingConnection(descriptor);
    }

private:
    ConnectionGate* m_gate;
};

// Descriptors the process keeps beside its connections: the database, the
// key and account files, the log.
constexpr int kSpareDescriptors = 64;

int descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return int(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<int>::max()));
}

} // namespace

std::unique_ptr<MarrowickServer> MarrowickServer::create(const ServerConfig& config, QString* error,
                                                         bool* settingsMistake)
{
    if (settingsMistake)
        *settingsMistake = false;
    QString why;
    // First, so a mistake in the settings is told in libpq's words, not as
    // a database that cannot be reached.
    std::shared_ptr<pg::Connection> db;
    if (!config.usesSqlite() && !(db = pg::Connection::open(config.database, &why))) {
        if (const auto mistake = pg::settingsMistake(why)) {
            if (settingsMistake)
                *settingsMistake = true;
            *error = QStringLiteral("the settings are wrong: %1 (see --database)").arg(*mistake);
        } else {
            *error = QStringLiteral("cannot keep the server's state in the database: %1").arg(why);
        }
        return nullptr;
    }
    auto engine = openEngine(config);
    if (!engine.ok()) {
        *error = QStringLiteral("cannot open the database: %1").arg(engine.error().message);
        return nullptr;
    }
    auto identity = std::make_unique<IdentityServer>();
    std::shared_ptr<auth::AuthServer> authServer;
    // An embedded file is always there to answer.
    std::function<bool()> databaseAnswers;
    if (config.usesSqlite()) {
        // A single process on one file: the key, the accounts and the
        // sessions sit in the key folder, owner-only.
        auto key = auth::SigningKeyStore::loadOrCreate(config.keyFolder);
        if (!key.ok()) {
            *error = QStringLiteral("cannot use the key folder %1: %2").arg(config.keyFolder, key.error().message);
            return nullptr;
        }
        authServer = std::make_shared<auth::AuthServer>(std::move(*key), auth::AuthServer::defaultProjectId);
        if (!identity->accounts().openStore(config.keyFolder, &why)) {
            *error = QStringLiteral("cannot keep the accounts in the key folder %1: %2").arg(config.keyFolder, why);
            return nullptr;
        }
        auto sessions = auth::SqliteAuthSessionStore::open(
            QDir(config.keyFolder).filePath(auth::SqliteAuthSessionStore::fileName), &why);
        if (!sessions) {
            *error =
                QStringLiteral("cannot keep the sign-in sessions in the key folder %1: %2").arg(config.keyFolder, why);
            return nullptr;
        }
        authServer->keepSessionsIn(std::move(sessions));
    } else {
        // Everything in the database, so any number of processes on any
        // number of machines serve the same users.
        if (!pg::ServerStateSchema::ensure(*db, &why)) {
            *error = QStringLiteral("cannot keep the server's state in the database: %1").arg(why);
            return nullptr;
        }
        bool movedIn = false;
        auto key = auth::PostgresSigningKey::loadOrCreate(*db, config.keyFolder, &movedIn);
        if (!key.ok()) {
            *error = QStringLiteral("cannot use the signing key: %1").arg(key.error().message);
            return nullptr;
        }
        // The identity server answers on a thread of its own, on a
        // connection of its own: a sign-in page waiting for the database
        // holds up neither the refreshes nor the health checks on this one.
        auto accountsDb = pg::Connection::open(config.database, &why);
        if (!accountsDb) {
            *error = QStringLiteral("cannot keep the accounts in the database: %1").arg(why);
            return nullptr;
        }
        auto accounts = std::make_unique<PostgresAccountStore>(accountsDb);
        // The accounts of a server that kept them in its key folder follow
        // its key; their users sign in again, with the same passwords.
        if (movedIn && QFileInfo::exists(QDir(config.keyFolder).filePath(SqliteAccountStore::fileName))) {
            auto old = SqliteAccountStore::open(QDir(config.keyFolder).filePath(SqliteAccountStore::fileName), &why);
            if (!old) {
                *error = QStringLiteral("cannot read the accounts in the key folder %1: %2").arg(config.keyFolder, why);
                return nullptr;
            }
            int moved = 0;
            for (const AccountRecord& account : old->allAccounts())
                moved += accounts->addAccount(account) ? 1 : 0;
            qCInfo(lcServer).noquote() << "moved" << moved << "accounts of the key folder into the database";
        }
        authServer = std::make_shared<auth::AuthServer>(std::move(*key), auth::AuthServer::defaultProjectId);
        authServer->keepSessionsIn(std::make_unique<auth::PostgresAuthSessionStore>(db));
        identity->accounts().useStore(std::move(accounts));
        // On a connection of its own, so a health check never waits behind
        // another thread's statement. Opened now, with the others, and kept:
        // a database at its connection limit still answers the process
        // that holds its connections. Opened again on the health check's
        // thread whenever it broke.
        databaseAnswers = [database = config.database, probe = pg::Connection::open(config.database)]() mutable {
            if (!probe && !(probe = pg::Connection::open(database)))
                return false;
            probe->setBounds(kHealthConnectSeconds, kHealthAnswerMs, 0);
            return bool(probe->exec("SELECT 1"));
        };
    }
    identity->appRoutes().setAuthServer(authServer);
    std::unique_ptr<MarrowickServer> server(
        new MarrowickServer(config, std::move(*engine), std::move(authServer), std::move(identity)));
    if (databaseAnswers)
        server->m_databaseProbe = new DatabaseProbe(std::move(databaseAnswers), kHealthAnswerMs, server.get());
    return server;
}

MarrowickServer::MarrowickServer(ServerConfig config, std::shared_ptr<docdb::Engine> engine,
                                 std::shared_ptr<auth::AuthServer> auth, std::unique_ptr<IdentityServer> identity)
    : m_config(std::move(config)),
      m_engine(std::move(engine)),
      m_authServer(std::move(auth)),
      m_functions(std::make_shared<functions::FunctionsServer>(m_authServer, m_engine)),
      m_commits(std::make_shared<CommitQueue>(m_engine)),
      m_http(std::make_unique<QHttpServer>()),
      m_identity(std::move(identity))
{
    ConnectionGate::Limits gateLimits;
    if (m_config.maxConnections > 0)
        gateLimits.maxConnections = m_config.maxConnections;
    if (m_config.maxConnectionsPerAddress > 0)
        gateLimits.maxPerAddress = m_config.maxConnectionsPerAddress;
    if (m_config.requestTimeoutSeconds > 0)
        gateLimits.requestTimeoutMs = m_config.requestTimeoutSeconds * 1000;
    if (m_config.idleTimeoutSeconds > 0)
        gateLimits.idleTimeoutMs = m_config.idleTimeoutSeconds * 1000;
    if (m_config.signInTimeoutSeconds > 0)
        gateLimits.signInTimeoutMs = m_config.signInTimeoutSeconds * 1000;
    if (m_config.maxHeldMiB > 0)
        gateLimits.maxHeldBytes = qint64(m_config.maxHeldMiB) * 1024 * 1024;
    if (m_config.maxHeldPerAddressMiB > 0)
        gateLimits.maxHeldPerAddress = qint64(m_config.maxHeldPerAddressMiB) * 1024 * 1024;
    // Every connection takes a descriptor; running out of them would stop
    // the server from opening its own files and answering anyone.
    gateLimits.maxConnections = std::max(1, std::min(gateLimits.maxConnections, descriptorLimit() - kSpareDescriptors));
    gateLimits.reservedForSignedIn = gateLimits.maxConnections / 4;
    m_gate = new ConnectionGate(
        gateLimits, [](const QByteArray& method, const QString& path) { return bodyLimitFor(method, path); }, this);
    for (Lane& lane : m_lanes)
        lane.turns = AddressTurns(gateLimits.maxPerAddress, gateLimits.maxConnections);
    m_sendBudget = std::make_shared<DocdbSession::SendBudget>();
    if (m_config.maxQueuedMiB > 0)
        m_sendBudget->limit = qint64(m_config.maxQueuedMiB) * 1024 * 1024;
    m_giveBack = new MemoryGiveBack(
        {
            {[this] { return qint64(m_gate->connectionCount()); }, MemoryGiveBack::kConnectionsFall},
            {[budget = m_sendBudget] { return budget->held(); }, MemoryGiveBack::kBytesFall},
        },
        this);
    // The same rules and functions the app's local mode runs, now judged here.
    m_engine->setRules(AccessRules::all());
    functions::DeleteCurrentUserAccount::registerOn(*m_functions);
    SharingFunctions::registerOn(*m_functions);
    m_functions->setSignInAccountRemover(signInAccountRemover(m_config));
    if (!m_config.usesSqlite()) {
        m_feed = std::make_unique<docdb::PostgresChangeFeed>(m_config.database);
        // Both read the database and fan out to listeners: engine work, on
        // the engine's thread.
        connect(m_feed.get(), &docdb::PostgresChangeFeed::committed, m_commits.get(), [this](qint64 sequence) {
            if (auto err = m_engine->catchUp(sequence))
                qCWarning(lcServer).noquote() << "cannot read the change log:" << err->message;
        });
        // On a thread of its own: opening its connection anew after the
        // database went away waits on the database, which nothing on this
        // thread may.
        m_feedThread.setObjectName(QStringLiteral("change-feed"));
        m_feed->moveToThread(&m_feedThread);
        m_feedThread.start();
        QMetaObject::invokeMethod(
            m_feed.get(),
            [feed = m_feed.get()] {
                if (auto err = feed->start())
                    qCWarning(lcServer).noquote() << err->message;
            },
            Qt::BlockingQueuedConnection);
        connect(&m_prune, &QTimer::timeout, m_commits.get(), [this] {
            if (auto err = m_engine->pruneChangeLog(kChangeLogKeep))
                qCWarning(lcServer).noquote() << "cannot trim the change log:" << err->message;
        });
        m_prune.start(60'000);
    }
    addRoutes();
    addIdentityRoutes();
    connect(m_http.get(), &QHttpServer::newWebSocketConnection, this, &MarrowickServer::acceptWebSockets);
    // The sessions' requests, their commits and the listeners' deliveries
    // run on a thread of their own, so however long the database takes,
    // this one goes on accepting, reading and answering sockets. One thread:
    // commits are grouped and announced in one order, and each client's
    // answers keep the order its requests came in.
    m_engineThread.setObjectName(QStringLiteral("engine"));
    m_commits->moveToThread(&m_engineThread);
    m_turns = std::make_shared<TurnScheduler>();
    // Encoding answers takes about as long as making them: a few threads
    // keep up with the one that makes them, and leave the cores to the rest.
    m_encoders = std::make_shared<QThreadPool>();
    m_encoders->setObjectName(QStringLiteral("encoders"));
    m_encoders->setMaxThreadCount(4);
    m_turns->moveToThread(&m_engineThread);
    m_engineThread.start();
    m_identityThread.setObjectName(QStringLiteral("identity"));
    m_identity->serveOn(&m_identityThread);
    m_identityThread.start();
    m_lanes[kIdentityLane].home = m_identity.get();
    m_tokenThread.setObjectName(QStringLiteral("tokens"));
    m_tokenHome = new QObject;
    m_tokenHome->moveToThread(&m_tokenThread);
    m_tokenThread.start();
    m_lanes[kTokenLane].home = m_tokenHome;
    m_signedInThread.setObjectName(QStringLiteral("signed-in"));
    m_signedInHome = new QObject;
    m_signedInHome->moveToThread(&m_signedInThread);
    m_sendTurns = new SendTurns;
    m_sendTurns->moveToThread(&m_signedInThread);
    m_signedInThread.start();
}

MarrowickServer::~MarrowickServer()
{
    shutDown();
}

void MarrowickServer::shutDown()
{
    if (m_http)
        for (QTcpServer* server : m_http->servers())
            server->close();
    // What the identity thread is doing finishes first; its answers go
    // nowhere.
    if (m_identityThread.isRunning()) {
        m_identityThread.quit();
        m_identityThread.wait();
    }
    if (m_tokenThread.isRunning()) {
        m_tokenThread.quit();
        m_tokenThread.wait();
    }
    delete std::exchange(m_tokenHome, nullptr);
    m_lanes[kTokenLane].home = nullptr;
    m_identityAnswers.clear();
    for (Lane& lane : m_lanes)
        while (lane.turns.take()) {}
    // Their workers finish the request each runs and go with the thread.
    // Each session goes on the thread that serves it.
    std::vector<DocdbSession*> elsewhere;
    for (DocdbSession* session : std::set<DocdbSession*>(m_sessions))
        if (session->thread() == thread())
            delete session;
        else
            elsewhere.push_back(session);
    m_sessions.clear();
    if (m_signedInThread.isRunning()) {
        QMetaObject::invokeMethod(
            m_signedInHome,
            [&elsewhere] {
                for (DocdbSession* session : elsewhere)
                    delete session;
            },
            Qt::BlockingQueuedConnection);
        m_signedInThread.quit();
        m_signedInThread.wait();
    }
    // Its thread is done: nothing there uses it any more.
    delete std::exchange(m_signedInHome, nullptr);
    delete std::exchange(m_sendTurns, nullptr);
    if (m_feedThread.isRunning()) {
        QMetaObject::invokeMethod(
            m_feed.get(), [this] { m_feed.reset(); }, Qt::BlockingQueuedConnection);
        m_feedThread.quit();
        m_feedThread.wait();
    }
    // What the clients committed is kept; their answers go nowhere.
    if (m_engineThread.isRunning()) {
        QMetaObject::invokeMethod(m_commits.get(), &CommitQueue::flush, Qt::BlockingQueuedConnection);
        m_engineThread.quit();
        m_engineThread.wait();
    } else {
        m_commits->flush();
    }
}

void MarrowickServer::addRoutes()
{
    m_http->route(
        "/v1/health", QHttpServerRequest::Method::Get,
        [this](const QHttpServerRequest&, QHttpServerResponder&& responder) {
            if (!m_databaseProbe)
                return reply(responder, json{{"status", "ok"}, {"database", "ok"}});
            // A process whose database does not answer (in time)
            // serves nobody: a load balancer should send clients
            // elsewhere. Asked elsewhere: this thread takes every
            // connection and never waits on the database.
            auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
            m_databaseProbe->check([held, socket = QPointer<QTcpSocket>(held->socket())](bool answers) {
                if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                if (answers)
                    return reply(*held, json{{"status", "ok"}, {"database", "ok"}});
                reply(*held, json{{"status", "unavailable"}, {"database", "unavailable"}}, Status::ServiceUnavailable);
            });
        });

    // The WebSocket upgrade is taken only for a path some route accepts; the
    // handshake answer is the WebSocket server's, so this one writes nothing.
    m_http->route("/v1/docdb", [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
            replyError(responder, docdb::ErrorCode::invalidArgument,
                       QStringLiteral("This path takes WebSocket connections only."));
    });

    m_http->route("/v1/auth/publicKey", QHttpServerRequest::Method::Get,
                  [this](const QHttpServerRequest&, QHttpServerResponder&& responder) {
                      const QByteArray point = m_authServer->publicKey().rawPoint().toBase64(
                          QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
                      reply(responder, json{{"projectId", m_authServer->projectId().toStdString()},
                                            {"publicKey", point.toStdString()}});
                  });

    // Signing in and refreshing both trade the one token in the body for a
    // fresh pair of tokens; a refresh also names its client, when it does.
    using Trade =
        std::function<auth::AuthResult<auth::SignInGrant>(auth::AuthServer&, QStringView token, const json& body)>;
    const auto grantRoute = [this](const char* path, const char* field, Trade trade) {
        m_http->route(path, QHttpServerRequest::Method::Post,
                      [this, field, trade](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                          const auto body = bodyOf(request);
                          const auto token = body ? stringField(*body, field) : std::nullopt;
                          if (!token)
                              return replyError(
                                  responder, docdb::ErrorCode::invalidArgument,
                                  QStringLiteral("The body must be {\"%1\": …}.").arg(QLatin1String(field)));
                          // The trade reads and writes the sessions in the
                          // database: not on this thread.
                          answerOnIdentityThread(request.remoteAddress(), std::move(responder), {},
                                                 [auth = m_authServer, trade, token = *token, body = *body] {
                                                     auto grant = trade(*auth, token, body);
                                                     if (!grant.ok())
                                                         return authErrorResponse(grant.error());
                                                     return jsonResponse(
                                                         json{{"idToken", grant->idToken.toStdString()},
                                                              {"refreshToken", grant->refreshToken.toStdString()}});
                                                 });
                      });
    };
    grantRoute("/v1/auth/signIn", "customToken", [](auth::AuthServer& server, QStringView token, const json&) {
        return server.exchangeCustomToken(token);
    });
    grantRoute("/v1/auth/refresh", "refreshToken", [](auth::AuthServer& server, QStringView token, const json& body) {
        return server.refreshIdToken(token, stringField(body, "clientId").value_or(QString()));
    });

    m_http->route("/v1/auth/signOut", QHttpServerRequest::Method::Post,
                  [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                      const auto body = bodyOf(request);
                      const auto token = body ? stringField(*body, "refreshToken") : std::nullopt;
                      if (!token)
                          return reply(responder, json::object());
                      answerOnIdentityThread(request.remoteAddress(), std::move(responder), {},
                                             [auth = m_authServer, token = *token] {
                                                 auth->revokeRefreshToken(token);
                                                 return jsonResponse(json::object());
                                             });
                  });

    m_http->route("/v1/functions/<arg>", QHttpServerRequest::Method::Post,
                  [this](const QString& name, const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                      const auto body = bodyOf(request);
                      if (!body)
                          return replyError(responder, docdb::ErrorCode::invalidArgument,
                                            QStringLiteral("The body must be a JSON object."));
                      docdb::Map data;
                      if (body->contains("data")) {
                          auto decoded = docdb::wire::toMap((*body)["data"]);
                          if (!decoded.ok())
                              return replyError(responder, decoded.error().code, decoded.error().message);
                          data = std::move(*decoded);
                      }
                      std::optional<QString> idToken;
                      const QByteArray authorization = request.value("Authorization");
                      if (authorization.startsWith("Bearer "))
                          idToken = QString::fromLatin1(authorization.mid(7));
                      // The answer may come later: the responder waits with it.
                      auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
                      m_functions->dispatch(name, idToken, std::move(data), [held](functions::CallResult result) {
                          if (result.ok())
                              reply(*held, json{{"result", docdb::wire::fromMap(*result)}});
                          else
                              replyError(*held, result.error().code, result.error().message);
                      });
                  });
}

void MarrowickServer::addIdentityRoutes()
{
    for (const IdentityRoute& route : IdentityServer::routes()) {
        const QString pattern = route.underPrefix ? route.path + QStringLiteral("<arg>") : route.path;
        const auto serve = [this, route](const QString& path, const QHttpServerRequest& request,
                                         QHttpServerResponder&& responder) {
            LocalHttpRequest r{methodName(request.method()), request.url(), request.headers(), request.body(),
                               request.remoteAddress().toString().toLatin1()};
            if (!route.methods.contains(r.method))
                return QHttpServerResponse(QHttpServerResponse::StatusCode::MethodNotAllowed)
                    .write(std::move(responder));
            if (r.body.size() > route.maxBodyBytes)
                return QHttpServerResponse(QHttpServerResponse::StatusCode::PayloadTooLarge)
                    .write(std::move(responder));
            // The router decoded the path; the identity routes go by the
            // one they were registered for.
            r.url.setPath(path);
            answerOnIdentityThread(request.remoteAddress(), std::move(responder), std::move(r), {});
        };
        if (route.underPrefix) {
            // One more non-empty segment, as the loopback server takes it.
            m_http->route(pattern, [route, serve](const QString& segment, const QHttpServerRequest& request,
                                                  QHttpServerResponder&& responder) {
                if (segment.isEmpty() || segment.contains(QLatin1Char('/')))
                    return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound).write(std::move(responder));
                serve(route.path + segment, request, std::move(responder));
            });
        } else {
            m_http->route(pattern, [route, serve](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                serve(route.path, request, std::move(responder));
            });
        }
    }
}

qsizetype MarrowickServer::bodyLimitFor(const QByteArray& method, const QString& path)
{
    // A token and little else.
    constexpr qsizetype kAuthBodyBytes = 16 * 1024;
    // A function's arguments: a few documents' worth.
    constexpr qsizetype kFunctionBodyBytes = 1024 * 1024;
    if (method != "POST")
        return 0;
    if (path.startsWith(QLatin1String("/v1/auth/")))
        return kAuthBodyBytes;
    if (path.startsWith(QLatin1String("/v1/functions/")))
        return kFunctionBodyBytes;
    for (const IdentityRoute& route : IdentityServer::routes()) {
        if (!route.methods.contains(method))
            continue;
        if (route.underPrefix ? path.startsWith(route.path) && path.size() > route.path.size() : path == route.path)
            return route.maxBodyBytes;
    }
    return 0;
}

QUrl MarrowickServer::baseUrl() const
{
    if (!m_config.publicUrl.isEmpty())
        return m_config.publicUrl;
    QUrl url;
    url.setScheme(m_config.usesTls() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_config.address.toString());
    url.setPort(m_port);
    return url;
}

bool MarrowickServer::listen(QString* error)
{
    if (m_config.usesTls()) {
        QFile certFile(m_config.certificate);
        QFile keyFile(m_config.privateKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the certificate or the private key");
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromDevice(&certFile, QSsl::Pem);
        const QByteArray pem = keyFile.readAll();
        QSslKey key(pem, QSsl::Ec);
        if (key.isNull())
            key = QSslKey(pem, QSsl::Rsa);
        if (chain.isEmpty() || key.isNull()) {
            *error = QStringLiteral("the certificate or the private key is not usable");
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        m_tls = tls;
    }
    QTcpServer* server = nullptr;
    if (m_config.usesTls()) {
        auto* tlsServer = new GatedServer<QSslServer>(m_gate, nullptr);
        tlsServer->setSslConfiguration(m_tls);
        tlsServer->setHandshakeTimeout(m_gate->limits().requestTimeoutMs);
        // Watched from the handshake on, so a socket that fails it is let go.
        connect(tlsServer, &QSslServer::startedEncryptionHandshake, m_gate, &ConnectionGate::attach);
        server = tlsServer;
    } else {
        server = new GatedServer<QTcpServer>(m_gate, nullptr);
    }
    // Bursts of connections wait in the kernel's backlog, not here. A full
    // backlog drops what comes next without a word, and the client tries
    // again only after one, three, seven seconds: so it holds as many as
    // the server may have open (the kernel caps it at net.core.somaxconn),
    // and a health check or a sign-in that comes during a burst is taken
    // once the burst ahead of it is, not seconds later.
    server->setMaxPendingConnections(256);
    server->setListenBacklogSize(std::clamp(m_gate->limits().maxConnections, 128, 65'535));
    if (server->listen(m_config.address, m_config.port)) {
        m_http->bind(server);
        m_port = server->serverPort();
    } else {
        delete server;
        m_port = 0;
    }
    if (m_port == 0) {
        *error = QStringLiteral("cannot listen on %1:%2 (in use, or not an address of this machine)")
                     .arg(m_config.address.toString())
                     .arg(m_config.port);
        return false;
    }
    return true;
}

void MarrowickServer::acceptWebSockets()
{
    while (m_http->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_http->nextPendingWebSocketConnection();
        // Already closed when it comes (a client whose first frames were
        // refused as they arrived with its upgrade request): it never says
        // so again, and a session for it would stay until the server stops.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        qCDebug(lcServer).noquote() << "client connected from" << socket->peerAddress().toString()
                                    << "sessions:" << m_sessions.size() + 1;
        const QHostAddress address = socket->peerAddress();
        const quint16 peerPort = socket->peerPort();
        DocdbSession::Limits limits;
        limits.sendBudget = m_sendBudget;
        limits.turns = m_turns;
        limits.encoders = m_encoders;
        limits.sendTurns = m_sendTurns;
        limits.holdBeforeSignIn = [gate = m_gate, address, peerPort](qint64 bytes) {
            return gate->holdForWebSocket(address, peerPort, bytes);
        };
        limits.heldBudget = m_gate->heldBudget();
        limits.heldGroup = addressGroupOf(address);
        auto* session = new DocdbSession(std::move(socket), m_engine, m_authServer, m_commits, limits);
        m_sessions.insert(session);
        // Queued once the session is served elsewhere: a sign-in told as the
        // client goes (a token refresh) may come after the session has gone.
        connect(session, &DocdbSession::signedInChanged, this,
                [this, session = QPointer(session), address, peerPort](bool signedIn) {
                    if (!isServed(session))
                        return;
                    m_gate->setSignedIn(address, peerPort, signedIn);
                    // Once the signal that told it has returned; by then the
                    // session may have gone, and another may have its address.
                    if (signedIn && session->thread() == thread())
                        QMetaObject::invokeMethod(
                            this,
                            [this, session, address, peerPort] {
                                if (isServed(session) && session->thread() == thread())
                                    handOver(session, address, peerPort);
                            },
                            Qt::QueuedConnection);
                });
        // Queued once the session is served elsewhere; only this thread
        // lets a session go, so one still in the set is still there.
        connect(session, &DocdbSession::closed, this, [this, session] {
            if (m_sessions.erase(session))
                session->deleteLater();
        });
        // Only once the session is looked after: a client that sent frames
        // before its handshake was answered is closed right here, and the
        // session says so before this returns.
        const ConnectionGate::WebSocketTransport transport = m_gate->webSocketTransport(address, peerPort);
        if (transport.socket)
            session->checkFramesOn(transport.socket, transport.sentEarly);
    }
}

void MarrowickServer::answerOnIdentityThread(const QHostAddress& from, QHttpServerResponder&& responder,
                                             LocalHttpRequest request, std::function<QHttpServerResponse()> work)
{
    // Answered on the identity thread (a sign-in once its password is
    // checked, later still); by then the client may have gone with its
    // socket. The responder and the socket stay here.
    const quint64 id = ++m_lastIdentityAnswer;
    auto held = std::make_unique<QHttpServerResponder>(std::move(responder));
    QTcpSocket* socket = held->socket();
    // Sent ahead by a client that has gone or was let go: no one waits.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray group = addressGroupOf(from);
    const int lane = work ? kTokenLane : kIdentityLane;
    if (!m_lanes[lane].home || !m_lanes[lane].turns.add(group, id)) {
        // An answer to a request sent ahead of others' answers would be
        // taken for theirs: such a connection is let go instead.
        if (hasIdentityAnswerFor(socket))
            return socket->disconnectFromHost();
        return replyError(*held, docdb::ErrorCode::unavailable,
                          QStringLiteral("the server is busy; try again shortly"));
    }
    // A client that goes before its request is taken up costs the identity
    // thread nothing, and no longer holds a place in line.
    const QMetaObject::Connection watch = connect(socket, &QAbstractSocket::disconnected, this,
                                                  [this, id] { forgetIdentityRequest(id); });
    m_identityAnswers.emplace(id, WaitingAnswer{std::move(held), socket, std::move(request), std::move(work), group,
                                                lane, watch, std::make_shared<std::atomic<bool>>(false)});
    serveNextIdentityRequest(lane);
}

void MarrowickServer::serveNextIdentityRequest(int laneIndex)
{
    Lane& lane = m_lanes[laneIndex];
    // Chosen only shortly before the thread is free, so whoever comes
    // meanwhile still gets the next turn; one handed on ahead keeps the
    // thread from waiting for this one between requests.
    constexpr int kHandedOnAhead = 2;
    while (lane.home && lane.handedOn < kHandedOnAhead) {
        const std::optional<quint64> next = lane.turns.take();
        if (!next)
            return;
        auto it = m_identityAnswers.find(*next);
        if (it == m_identityAnswers.end())
            continue;
        WaitingAnswer& waiting = it->second;
        if (!waiting.socket || waiting.socket->state() != QAbstractSocket::ConnectedState) {
            forgetIdentityRequest(*next);
            continue;
        }
        ++lane.handedOn;
        QMetaObject::invokeMethod(
            lane.home,
            [this, laneIndex, id = *next, gone = waiting.gone, r = std::move(waiting.request),
             work = std::move(waiting.work), base = baseUrl()] {
                const auto answered = [this, id](QHttpServerResponse&& response) {
                    auto answer = std::make_shared<QHttpServerResponse>(std::move(response));
                    QMetaObject::invokeMethod(
                        this, [this, id, answer] { writeIdentityAnswer(id, std::move(*answer)); },
                        Qt::QueuedConnection);
                };
                // Its client went while it was handed on: nothing to do.
                if (gone->load()) {
                } else if (work) {
                    answered(work());
                } else {
                    m_identity->answer(r, base, answered);
                }
                // A submitted sign-in's password work goes on without the
                // thread; the next request may have it.
                QMetaObject::invokeMethod(
                    this,
                    [this, laneIndex] {
                        --m_lanes[laneIndex].handedOn;
                        serveNextIdentityRequest(laneIndex);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

bool MarrowickServer::hasIdentityAnswerFor(const QTcpSocket* socket) const
{
    return std::any_of(m_identityAnswers.begin(), m_identityAnswers.end(),
                       [socket](const auto& waiting) { return waiting.second.socket == socket; });
}

void MarrowickServer::forgetIdentityRequest(quint64 id)
{
    auto it = m_identityAnswers.find(id);
    if (it == m_identityAnswers.end())
        return;
    WaitingAnswer& waiting = it->second;
    QObject::disconnect(waiting.watch);
    m_lanes[waiting.lane].turns.remove(waiting.group, id);
    waiting.gone->store(true);
    m_identityAnswers.erase(it);
}

void MarrowickServer::writeIdentityAnswer(quint64 id, QHttpServerResponse&& response)
{
    auto it = m_identityAnswers.find(id);
    if (it == m_identityAnswers.end())
        return;
    WaitingAnswer waiting = std::move(it->second);
    m_identityAnswers.erase(it);
    QObject::disconnect(waiting.watch);
    if (waiting.socket && waiting.socket->state() == QAbstractSocket::ConnectedState)
        response.write(std::move(*waiting.responder));
}

bool MarrowickServer::isServed(const QPointer<DocdbSession>& session) const
{
    // Only this thread lets a session go, and only after taking it out of
    // the set, so one still in it is still there; the pointer tells a session
    // gone (and another made where it was) from the one meant.
    return session && m_sessions.contains(session.data());
}

void MarrowickServer::handOver(DocdbSession* session, const QHostAddress& address, quint16 peerPort)
{
    // Connections that never sign in come and go on this thread in any
    // numbers (refused, evicted, timed out): a signed-in client's frames
    // are read and answered on a thread that does none of that.
    // The gate lets go of the socket first: from here on it ends the
    // connection through the session, on whichever thread that is.
    m_gate->handOver(address, peerPort, [this, session = QPointer(session)] {
        if (isServed(session))
            session->closeSoon();
    });
    if (!session->moveWithSocketTo(&m_signedInThread))
        qCWarning(lcServer) << "a signed-in session stays on the connections' thread: its socket is not known";
}

} // namespace mk::server
