#pragma once

#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/PostgresChangeFeed.h"
#include "cloud/functions/FunctionsServer.h"
#include "cloud/http/LocalHttpServer.h"
#include "server/AddressTurns.h"
#include "server/ConnectionGate.h"
#include "server/DatabaseProbe.h"
#include "server/DocdbSession.h"
#include "server/MemoryGiveBack.h"
#include "server/ServerConfig.h"
#include "server/TurnScheduler.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QHttpServer;
class QHttpServerResponder;
class QHttpServerResponse;
class QTcpSocket;

namespace mk {
class IdentityServer;
}
class QHttpServerRequest;

namespace mk::server {

// The cloud services for remote clients on one address: the document
// database over a WebSocket per client (see DocdbSession), and over HTTP(S)
//   GET  /v1/health                 {"status": "ok", "database": "ok"}; 503 with
//                                   "unavailable" in both while the database
//                                   does not answer within 1.5 s
//   GET  /v1/auth/publicKey         {"projectId", "publicKey"}: the key tokens
//                                   are signed with (base64url of the P-256 point),
//                                   for clients to check what they are given
//   POST /v1/auth/signIn            {"customToken"} -> {"idToken", "refreshToken"};
//                                   a custom token signs in once
//   POST /v1/auth/refresh           {"refreshToken"} -> {"idToken", "refreshToken"}:
//                                   the given token is spent; reusing it ends the session
//   POST /v1/auth/signOut           {"refreshToken"}
//   POST /v1/functions/<name>       {"data"} with "Authorization: Bearer <ID token>"
//                                   -> {"result"} or {"error": {"code", "message"}}
// Answers are JSON; failures carry {"error": {"code", "message"}} with an
// HTTP status that matches; a 503 (the database does not answer) carries
// Retry-After, and never ends a session. Beside these it serves the identity server
// (IdentityServer::routes(): accounts, the browser sign-in page, app
// sessions, consents, custom tokens for signed-in accounts). On PostgreSQL
// all of its state (the signing key, accounts, sessions, consents) lives in
// the database, so processes on any machines serve one set of users; on an
// SQLite file it lives in the key folder.
class MarrowickServer : public QObject {
    Q_OBJECT
public:
    // Opens the database and the signing key the configuration names; none,
    // with *error set, when either cannot be used.
    // On PostgreSQL the change log keeps this many newest commits; it is
    // trimmed once a minute.
    static constexpr qint64 kChangeLogKeep = 100'000;

    // *settingsMistake (when given) tells whether the error is one of the
    // settings (see pg::settingsMistake), which starting again does not mend.
    static std::unique_ptr<MarrowickServer> create(const ServerConfig& config, QString* error,
                                                   bool* settingsMistake = nullptr);
    // For a test or an operator's tool, before the server serves: the
    // accounts of the identity server (then answered on a thread of its own).
    IdentityServer& identity() { return *m_identity; }
    ~MarrowickServer() override;

    // Starts serving; false with *error when the address cannot be taken.
    bool listen(QString* error);
    quint16 port() const { return m_port; }
    // Where clients reach it: the configured public URL, else the scheme,
    // listen address and port.
    QUrl baseUrl() const;
    int sessionCount() const { return int(m_sessions.size()); }

    const std::shared_ptr<docdb::Engine>& engine() const { return m_engine; }
    const std::shared_ptr<auth::AuthServer>& authServer() const { return m_authServer; }

    // Stops taking connections and closes every session.
    void shutDown();

    // The largest request body the route for `method` and `path` takes.
    static qsizetype bodyLimitFor(const QByteArray& method, const QString& path);

private:
    MarrowickServer(ServerConfig config, std::shared_ptr<docdb::Engine> engine, std::shared_ptr<auth::AuthServer> auth,
                    std::unique_ptr<IdentityServer> identity);
    void addRoutes();
    void addIdentityRoutes();
    void acceptWebSockets();
    void handOver(DocdbSession* session, const QHostAddress& address, quint16 peerPort);
    // Whether `session` is one this server still serves.
    bool isServed(const QPointer<DocdbSession>& session) const;
    // Queues a request for another thread, in turns across client
    // addresses: `work` makes its answer on the tokens' thread, or, without
    // it, the identity server answers `request` on its own.
    void answerOnIdentityThread(const QHostAddress& from, QHttpServerResponder&& responder, LocalHttpRequest request,
                                std::function<QHttpServerResponse()> work);
    // Hands the lane's thread the requests whose turn it is, while it has
    // fewer than two to do.
    void serveNextIdentityRequest(int lane);
    // Whether a request from that connection waits for its turn or its answer.
    bool hasIdentityAnswerFor(const QTcpSocket* socket) const;
    // The client of the request waiting under `id` went before its turn.
    void forgetIdentityRequest(quint64 id);
    // On this thread: the identity server's answer to the request waiting
    // under `id`, for its socket if that is still there.
    void writeIdentityAnswer(quint64 id, QHttpServerResponse&& response);

    ServerConfig m_config;
    // Asks the database a trivial question for the health check; none on
    // an embedded file, which is always there to answer.
    DatabaseProbe* m_databaseProbe = nullptr;
    std::shared_ptr<docdb::Engine> m_engine;
    std::shared_ptr<auth::AuthServer> m_authServer;
    std::shared_ptr<functions::FunctionsServer> m_functions;
    std::shared_ptr<CommitQueue> m_commits;
    std::unique_ptr<QHttpServer> m_http;
    // Answers the identity routes (the sign-in page, app sessions): their
    // database work never holds up this thread, which takes every
    // connection. Stopped by shutDown(); it goes after the server it runs.
    QThread m_identityThread;
    std::unique_ptr<IdentityServer> m_identity;
    // Trades tokens (signing in with a custom token, refreshing, signing
    // out), which read and write the sessions in the database, apart from
    // the identity pages so neither waits for the other. Stopped by
    // shutDown(), then its home goes.
    QThread m_tokenThread;
    QObject* m_tokenHome = nullptr;
    // Requests waiting for their turn on the identity thread or answered
    // there, by id; only this thread touches them and their sockets.
    struct WaitingAnswer {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        // Until its turn: the request (or the work that answers it) and its
        // client's address group.
        LocalHttpRequest request;
        std::function<QHttpServerResponse()> work;
        QByteArray group;
        int lane = 0;
        // Forgets it when the client goes; and tells the identity thread,
        // should it have been handed on by then.
        QMetaObject::Connection watch;
        std::shared_ptr<std::atomic<bool>> gone;
    };
    std::map<quint64, WaitingAnswer> m_identityAnswers;
    quint64 m_lastIdentityAnswer = 0;
    // The identity thread gets requests one or two at a time, in turns
    // across client addresses: a client sending many at once waits for its
    // own.
    // As many wait per address and in all as the gate lets connections in
    // (each would, one after another, if requests were not sent ahead).
    // One lane for the identity thread, one for the tokens' thread.
    struct Lane {
        AddressTurns turns{0, 0};
        // Handed on to the lane's thread and not yet done there.
        int handedOn = 0;
        // Lives on the lane's thread.
        QObject* home = nullptr;
    };
    static constexpr int kIdentityLane = 0;
    static constexpr int kTokenLane = 1;
    std::array<Lane, 2> m_lanes;
    // On PostgreSQL: hears the commits of the other server processes.
    // Lives on m_feedThread; stopped, and let go there, by shutDown().
    std::unique_ptr<docdb::PostgresChangeFeed> m_feed;
    QThread m_feedThread;
    QTimer m_prune;
    std::set<DocdbSession*> m_sessions;
    ConnectionGate* m_gate = nullptr;
    MemoryGiveBack* m_giveBack = nullptr;
    std::shared_ptr<DocdbSession::SendBudget> m_sendBudget;
    // On the engine's thread: whose requests are handled next.
    std::shared_ptr<TurnScheduler> m_turns;
    // Where the sessions' answers are encoded: see AnswerEncoder.
    std::shared_ptr<QThreadPool> m_encoders;
    QSslConfiguration m_tls;
    quint16 m_port = 0;
    // Runs the engine: see the constructor. Stopped by shutDown().
    QThread m_engineThread;
    // Reads and writes the sockets of sessions that signed in: see
    // acceptWebSockets(). Stopped by shutDown().
    QThread m_signedInThread;
    // Lives on m_signedInThread: what is done there in the server's name.
    QObject* m_signedInHome = nullptr;
    // Lives on m_signedInThread: the signed-in sessions' answers are written
    // in its turns, small ones first.
    SendTurns* m_sendTurns = nullptr;
};

} // namespace mk::server
