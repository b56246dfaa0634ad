#pragma once

#include "cloud/docdb/DatabaseBackend.h"
#include "cloud/docdb/RemoteTiming.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <atomic>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace mk::docdb {

class PendingWrites;
class RemoteCache;

// The socket side of RemoteBackend, on its own thread: sends requests under
// ids and hands each answer to the function waiting for it, sends the kept
// writes in order while the server knows the user who made them, keeps the
// listeners and attaches them again after a reconnect, handing what the
// server says to the cache.
//
// Reconnecting. Invariant: after a failed attempt the next one waits the
// longer of this client's own back-off (doubling from kMinBackoffMs) and the
// wait a busy server asked for in its "Retry-After", and never more than
// kMaxBackoffMs, whatever the server said or how slowly it said it. A refused
// handshake's answer is out of reach here (the socket shows neither its
// status nor its headers), so the same server is asked over plain HTTP
// (GET /v1/health, which a busy or refusing server answers 503 with the
// header) while the back-off runs (askWhenToRetry).
//
// A connection that says nothing is given up. Invariant: a connection the
// server has not been heard on (an answer, a delivery, a pong) for
// RemoteTiming::silentAfterMs, an opening not connected within
// openWithinMs, and any request (a read, a kept write, a transaction) left
// unanswered for the request timeout each close the connection, and the
// next opening starts afresh (giveUp): a path that died without a reset or a
// server process that hangs never holds the kept writes, and a server address
// with several processes behind it gets a new connection, to whichever
// process can take it.
//
// Pausing the kept writes. Invariant: a kept write the server could not take
// because it cannot serve now ("unavailable", "deadline exceeded") is tried
// again within RemoteTiming::longestWritePauseMs however long the outage
// lasted, and a write made during the pause ends it at once (answered,
// send): an edit waits for the server, never for a pause.
class RemoteConnection : public QObject {
    Q_OBJECT
public:
    // None: not answered (no connection, dropped first, or too slow).
    using Answer = std::optional<nlohmann::json>;
    using AnswerFn = std::function<void(Answer)>;

    // Asked on every reconnect while a token is held; calls `done` (from any
    // thread) once the caller's ID token is current, any new one handed over
    // through setIdToken() before.
    using TokenRefresher = std::function<void(std::function<void()> done)>;

    RemoteConnection(QUrl url, std::optional<QSslConfiguration> tls, int requestTimeoutMs,
                     std::shared_ptr<RemoteCache> cache, std::shared_ptr<PendingWrites> pending,
                     RemoteTiming timing = {});
    ~RemoteConnection() override;

    // All on the connection's thread.
    void start();
    void setIdToken(const QString& token);
    void setTokenRefresher(TokenRefresher refresher) { m_refresher = std::move(refresher); }
    void request(nlohmann::json message, AnswerFn answer);
    // A kept write, sent after those before it, for the user who made it.
    void send(qint64 sequence, const QString& digest, const QString& uid, nlohmann::json writes);
    // A transaction's commit: in order with the kept writes, but never kept
    // itself; without a connection it fails at once.
    void sendTransaction(const QString& uid, nlohmann::json message, DatabaseBackend::CommitDone done);
    void addListener(qint64 target, nlohmann::json request);
    void removeListener(qint64 target);

    // What a listener's kept state is filed under.
    static QByteArray viewKey(nlohmann::json request);

    // A request made before the first connection attempt ended waits this
    // long for it, then is answered from what is known here: at a launch
    // without the server, the screen shows the kept state promptly.
    static constexpr int kFirstConnectionWaitMs = 2000;
    static constexpr int kMinBackoffMs = 100;
    static constexpr int kMaxBackoffMs = 5000;

    std::atomic<bool> connected{false};
    // The first attempt to connect ended, opened or failed: from then on a
    // request without a connection is answered at once.
    std::atomic<bool> firstAttemptEnded{false};

private:
    struct Outgoing {
        qint64 sequence = 0; // 0: a transaction
        QString digest;
        QString uid;
        nlohmann::json message;
        DatabaseBackend::CommitDone transactionDone;
        bool inFlight = false;
        // Counts the sendings: an answer to an earlier one, sent before the
        // pipeline was restarted from a write before it, is let go.
        int attempt = 0;
    };
    struct Listener {
        nlohmann::json request; // the listen message, without id
        bool document = false;
        // The server's last full list, to apply a delivery of changes only.
        std::optional<std::vector<DocumentSnapshot>> server;
    };

    void makeSocket();
    void open();
    // Closes the connection (or the opening) that went silent and starts
    // the next attempt, as a dropped connection would.
    void giveUp(const char* why);
    // Every pingEveryMs while connected: a ping, or giving up a silent one.
    void pingDue();
    // A kept write made or due: a pause for a server that could not serve ends.
    void endOutagePause();
    void onConnected();
    void attach();
    void authenticate();
    void onDisconnected();
    // After a failed attempt: asks the server how long it wants to be left
    // alone, and holds the next attempt back that long (within the bounds).
    void askWhenToRetry();
    void retryAnswered(QNetworkReply* reply);
    void reconnectDue();
    void onMessage(const QString& text);
    void deliver(qint64 target, const nlohmann::json& message);
    void sendNow(const nlohmann::json& message);
    // Sends what waits in the outbox, oldest first, a window at a time.
    void pump();
    void answered(qint64 order, int attempt, const Answer& answer);
    // The commit message of a kept write, with the id the server knows a
    // repeat of it by and the write it must not overtake.
    nlohmann::json keptMessage(qint64 order, const Outgoing& out) const;
    qint64 sendRequest(nlohmann::json message, AnswerFn answer);
    // Keeps the server's last answer to each listener that changed, for the
    // next start of the app.
    void saveViews();

    QUrl m_url;
    std::optional<QSslConfiguration> m_tls;
    int m_requestTimeoutMs;
    std::shared_ptr<RemoteCache> m_cache;
    std::shared_ptr<PendingWrites> m_pending;
    QWebSocket* m_socket = nullptr;
    RemoteTiming m_timing;
    QTimer m_reconnect;
    QTimer m_retry;
    QTimer m_ping;
    QTimer m_openDeadline;
    // Since the server last said something on this connection.
    QElapsedTimer m_lastHeard;
    // An opening or a connection is under way: its end is taken once.
    bool m_attemptLive = false;
    // The kept writes pause for a server that could not serve.
    bool m_outagePause = false;
    int m_outagePauseMs = 250;
    int m_backoffMs = kMinBackoffMs;
    QNetworkAccessManager* m_http = nullptr;
    // The question about the last failed attempt, while it is unanswered.
    QPointer<QNetworkReply> m_askedWhen;
    // Since the last failed attempt.
    QElapsedTimer m_sinceFailure;
    // The back-off ran out while the server had not said yet how long to wait.
    bool m_reconnectWaitsForAnswer = false;
    int m_retryMs = 500;
    qint64 m_nextId = 1;
    QString m_token;
    // Whom the server knows this connection as; writes of that user go out.
    QString m_authenticatedUid;
    TokenRefresher m_refresher;
    quint64 m_openings = 0; // tells a late refresh answer from the current opening's
    std::map<qint64, AnswerFn> m_answers;
    // Requests made while the first connection is still being opened, in
    // the order they were made.
    std::map<qint64, std::pair<nlohmann::json, AnswerFn>> m_beforeFirstConnection;
    qint64 m_nextWaiting = 1;
    std::map<qint64, Outgoing> m_outbox; // by order of sending
    qint64 m_nextOrder = 1;
    bool m_paused = false;
    std::map<qint64, Listener> m_listeners;
    QTimer m_saveViews;
    // Listeners whose state changed, with whom the server answered as.
    std::map<qint64, QString> m_unsavedViews;
};

} // namespace mk::docdb
