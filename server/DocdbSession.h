#pragma once

#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Engine.h"
#include "server/ClientFrameCheck.h"
#include "server/CommitQueue.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace mk::server {

// One remote client's WebSocket: it signs in with an ID token, then reads,
// queries, commits (batches, and transactions with the versions they read)
// and attaches listeners, each request answered under its id. The access
// rules judge every request and every delivery as the caller the token names;
// a token past its expiry leaves the session signed out until the client
// sends a fresh one.
//
// Messages are JSON text frames. Requests: {"id": n, "op": …} with op one of
// "auth" {"idToken"}, "get" {"path"}, "query" {"query"}, "commit" {"writes",
// optional "reads": [{"path", "version"}]}, "listen" {"target", "path" or
// "query"}, "unlisten" {"target"}. Answers: {"id": n, "ok": true, …} or
// {"id": n, "error": {...}}; listener deliveries {"op": "snapshot",
// "target": t, "doc"/"snapshot"} and {"op": "listenError", "target": t,
// "error"}. A malformed message gets an error answer; binary frames and
// messages over the size limit close the socket.
class DocdbSession : public QObject {
    Q_OBJECT
public:
    // What waits to be sent, counted over all the sessions that share it.
    struct SendBudget {
        qint64 limit = 256 * 1024 * 1024;
        qint64 queued = 0;
    };
    struct Limits {
        qsizetype maxMessageBytes = 4 * 1024 * 1024;
        int maxListeners = 2000;
        // A client that does not read its deliveries is let go once this much
        // waits to be sent; it reconnects and catches up.
        qint64 maxPendingBytes = 16 * 1024 * 1024;
        // When all sessions together hold more than the shared budget, the
        // one sending past this much is let go.
        qint64 fairShareBytes = 1024 * 1024;
        std::shared_ptr<SendBudget> sendBudget;
        // A client whose backlog has not moved for this long is let go.
        int stalledMs = 30'000;
        // The server pings this often; a client heard from in none of the
        // last two intervals is gone.
        int pingIntervalMs = 30'000;
        // Requests handled in one turn of the event loop before the other
        // connections get theirs, and requests (and their bytes) that may
        // wait; a client that sends more than that is let go. A turn also
        // ends once its requests took turnBudgetMs (after at least one), and
        // a turn that took longer is paid back by sitting out as many turns,
        // so costly requests (queries over large collections) cannot hold
        // the others up any longer than cheap ones.
        int requestsPerTurn = 16;
        int turnBudgetMs = 5;
        int maxWaitingRequests = 10'000;
        qint64 maxWaitingBytes = 32 * 1024 * 1024;
    };

    // Commits go through `commits`, shared by the server's sessions.
    DocdbSession(std::unique_ptr<QWebSocket> socket, std::shared_ptr<docdb::Engine> engine,
                 std::shared_ptr<auth::AuthServer> authServer, std::shared_ptr<CommitQueue> commits, Limits limits,
                 QObject* parent = nullptr);
    ~DocdbSession() override;

    int listenerCount() const { return int(m_listeners.size()); }

    // Watches the frames the WebSocket reads off `transport` (its TCP or TLS
    // socket): a frame without a mask, or one sent before the handshake was
    // answered (`sentEarly`), closes the connection with a protocol error
    // and nothing it asked is done.
    void checkFramesOn(QIODevice* transport, bool sentEarly);

signals:
    void closed();
    // After an "auth" request: whether the session now has a signed-in caller.
    void signedInChanged(bool signedIn);

private:
    struct Listener {
        quint64 engineId = 0;
        std::shared_ptr<docdb::ListenerFlag> flag;
        // After the first delivery only changes travel.
        bool delivered = false;
    };

    void onMessage(const QString& text);
    void handleWaiting();
    void handleText(const QString& text);
    void handle(const nlohmann::json& request);
    void answer(const nlohmann::json& id, nlohmann::json body);
    void fail(const nlohmann::json& id, const docdb::Error& error);
    void send(const nlohmann::json& message);
    void listen(const nlohmann::json& id, const nlohmann::json& request);
    void unlisten(qint64 target);
    docdb::Access access() const;
    void countQueued();
    // False, with the connection closing, once the client broke the framing.
    bool framesHold();
    void closeForProtocolError(const QString& reason);

    std::unique_ptr<QWebSocket> m_socket;
    std::shared_ptr<docdb::Engine> m_engine;
    std::shared_ptr<auth::AuthServer> m_authServer;
    std::shared_ptr<CommitQueue> m_commits;
    Limits m_limits;
    std::shared_ptr<docdb::ClientLink> m_link;
    std::optional<docdb::CallerIdentity> m_caller;
    Timestamp m_expiresAt;
    std::map<qint64, Listener> m_listeners;
    // What this session last counted into the shared send budget.
    qint64 m_counted = 0;
    QTimer m_stalled;
    QTimer m_ping;
    QElapsedTimer m_lastHeard;
    // Requests read but not handled yet, oldest first.
    std::deque<QString> m_waiting;
    qint64 m_waitingBytes = 0;
    bool m_turnScheduled = false;
    std::unique_ptr<ClientFrameCheck> m_frames;
    bool m_protocolBroken = false;
    // Time the last turn took beyond its budget, not yet sat out.
    qint64 m_owedNs = 0;
    // This session's commits waiting in the shared queue: only those need
    // committing before its next request.
    int m_commitsQueued = 0;
};

} // namespace mk::server
