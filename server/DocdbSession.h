#pragma once

#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Engine.h"
#include "server/ClientFrameCheck.h"
#include "server/CommitQueue.h"
#include "server/HeldBudget.h"
#include "server/HeldCount.h"
#include "server/SendTurns.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace mk::server {

class DocdbSessionWorker;
class TurnScheduler;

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
//
// This object lives on the thread that reads the sockets and only moves
// frames: what the client asks is done by its DocdbSessionWorker on the
// engine's thread (the CommitQueue's), which sends back the answers and
// deliveries in the order it made them.
//
// Invariant: until a client first signs in, every byte it makes the server
// hold (in the socket's buffers, in a message being put together, in whole
// messages waiting here or in the worker's queue, in answers made and not
// yet sent) is counted in the server's budget for strangers, and no more
// than a few of its requests wait for the engine's thread.
//
// Invariant: once signed in, every byte of what a client sends that the
// server holds (what waits in the socket's buffer, the message being put
// together, whole messages waiting for the engine) counts in the same
// held-bytes budget, in all and for its address, however it cuts its
// messages up; a client that would take it past either is let go, and the
// log says so.
//
// Invariant: whatever the server writes for a client, its answers and the
// WebSocket's own replies to its pings alike, counts in the shared send
// budget from the moment it is written, and past the bounds below the
// client is let go and the log says so; a client whose unread pongs since
// it last took all it was sent pass fairShareBytes is let go as well.
//
// Invariant: a signed-in client that keeps reading is let finish however
// slowly it reads, up to maxPendingBytes unsent; it is let go (and the log
// says so) only when it stops reading for stalledMs, or when it stays over
// fairShareBytes unsent while all sessions together hold more than the
// shared send budget.
//
// Invariant: while the shared send budget is full (past the part kept for
// clients that read), no session keeps holding part of it once its client
// has taken none of its backlog for stuckWhileFullMs: a client that reads
// waits for room about that long at most, however many never read, and one
// that keeps taking its backlog, however slowly, is never let go for it.
//
// Invariant: what a client made the server hold is let go when it goes: the
// session owns its socket from the moment it is told of it, nothing else
// keeps a tie to that socket, so a close costs the same few steps however
// many WebSockets are open and is handled as it comes.
class DocdbSession : public QObject, public SendTaker {
    Q_OBJECT
public:
    // What waits to be sent, counted over all the sessions that share it.
    // Sessions on different threads count into one.
    //
    // Invariant: every byte of an answer the server has made and not yet
    // handed to the kernel (being encoded, waiting for its turn, in the
    // socket's buffer) counts in this one budget before it is made, however
    // many readers ask at once: no request is answered while queued and
    // encoding together reach the limit, and requests are answered one at a
    // time, so they stay under the limit plus one answer.
    //
    // Invariant: what every open session's socket keeps between uses counts
    // in the same limit, up to half of it: answers made and not yet sent
    // stay under the limit less what the sockets keep (plus one answer),
    // so the memory a crowd of connections holds and the memory their
    // answers take stay within the one limit together, however many of them
    // are held back waiting for room.
    struct SendBudget {
        qint64 limit = 256 * 1024 * 1024;
        // Both stages together, and the most they held at once.
        HeldCount heldCount;
        HeldPart queued{heldCount};
        // Answers made and not yet written to a socket (at their estimated
        // size until encoded): past this, only clients that have read all
        // they were sent get more made for them. One waiting for its turn
        // counts in queued as well, the safe side.
        qint64 encodingLimit = 64 * 1024 * 1024;
        HeldPart encoding{heldCount};
        // What the open sessions' sockets keep between uses, however idle
        // (see Limits::socketKeptBytes): thousands of readers held back for
        // room keep that much each whether or not an answer is on its way.
        std::atomic<qint64> kept = 0;
        // What all the sessions hold on the way out, every stage.
        qint64 held() const { return heldCount.now(); }
        // The most they held at once since the budget was made or the mark
        // was last reset.
        qint64 peak() const { return heldCount.peak(); }
        void resetPeak() { heldCount.resetPeak(); }
        // The part of the limit answers may take: what the sockets keep
        // comes off it, up to half the limit, so answers always have the
        // other half (more connections than that are the gate's to bound).
        qint64 room() const { return limit - std::min<qint64>(kept, limit / 2); }
        // Past this only clients that have read all they were sent get
        // more made, and clients that do not read are let go (see
        // Limits::stuckWhileFullMs).
        bool full() const { return held() >= room() - reserve(); }
        // The last part of the limit is kept for clients that have read all
        // they were sent, the kernel's share too, and have read an answer
        // before: readers that never read fill the rest, and another
        // client's cheap request still gets its answer made.
        qint64 reserve() const { return limit / 8; }
        // Past full(), a client that has yet to read an answer beyond its
        // sign-in's may still have one made while the reserve's first half
        // lasts, one at a time for all the clients of its account and one
        // being made at a time in all (so each is counted at its size
        // before the next is let go): a visitor's first read does not wait
        // for the room a crowd of another account's readers holds, however
        // many connections one account opens they take one answer between
        // them, and however many accounts a crowd signs in as, it leaves
        // the reserve's other half to clients that have read. False when
        // the account has one on its way already, one is being made, or
        // that half is taken.
        bool takeFirstAnswer(const QString& account)
        {
            std::lock_guard lock(firstAnswersMutex);
            if (account.isEmpty() || firstAnswerMaking || held() >= room() - reserve() / 2 ||
                !firstAnswers.insert(account).second)
                return false;
            firstAnswerMaking = true;
            return true;
        }
        // The answer let go by takeFirstAnswer is made and counted.
        void firstAnswerMade()
        {
            std::lock_guard lock(firstAnswersMutex);
            firstAnswerMaking = false;
        }
        void giveBackFirstAnswer(const QString& account, bool making)
        {
            std::lock_guard lock(firstAnswersMutex);
            firstAnswers.erase(account);
            if (making)
                firstAnswerMaking = false;
        }
        std::mutex firstAnswersMutex;
        std::set<QString> firstAnswers;
        bool firstAnswerMaking = false;
    };
    struct Limits {
        qsizetype maxMessageBytes = 4 * 1024 * 1024;
        // Until it first signs in a client needs to send only its ID token
        // (and perhaps a listener or two), so it may hold no more than this
        // of the server's memory with a message.
        qsizetype maxSignInMessageBytes = 16 * 1024;
        int maxListeners = 2000;
        // A client that does not read its deliveries is let go once this much
        // waits to be sent; it reconnects and catches up.
        qint64 maxPendingBytes = 16 * 1024 * 1024;
        // When all sessions together hold more than the shared budget, the
        // one sending past this much is let go.
        qint64 fairShareBytes = 1024 * 1024;
        std::shared_ptr<SendBudget> sendBudget;
        // What the kernel may hold for the client beyond what the session
        // counts: left to grow on its own, it takes up to its largest send
        // buffer (megabytes) for every client that does not read, until the
        // kernel runs short for every connection on the machine, this
        // server's other clients' among them.
        int kernelSendBytes = 512 * 1024;
        // What a session's socket keeps between uses, however idle: Qt's
        // socket keeps its last read block (16 KiB) and write block (32 KiB)
        // for the next use once it has read or written anything. Counted in
        // the shared send budget while the session is open.
        qint64 socketKeptBytes = 48 * 1024;
        // A client whose backlog has not moved for this long is let go.
        int stalledMs = 30'000;
        // Nor may it read just enough to keep the backlog moving while the
        // shared budget is short: one that stays over fairShareBytes for
        // this long then is let go as well. While there is room, a slow
        // reader that keeps reading is let finish.
        int backlogGraceMs = 3'000;
        // While the shared send budget is full, a client that has taken
        // none of its backlog for this long is let go: the room it holds is
        // what a client who reads waits for.
        int stuckWhileFullMs = 1'000;
        // The server pings this often; a client heard from in none of the
        // last two intervals is gone.
        int pingIntervalMs = 30'000;
        // Requests handled in one turn of the engine's thread before the
        // other connections get theirs, and requests (and their bytes) that may
        // wait; a client that sends more than that is let go. A turn also
        // ends once its requests took turnBudgetMs (after at least one).
        // Turns go by the time they took (see TurnScheduler), so costly
        // requests (queries over large collections) cannot hold the others
        // up any longer than cheap ones.
        int requestsPerTurn = 16;
        int turnBudgetMs = 5;
        // Shared by the server's sessions, on the engine's thread.
        std::shared_ptr<TurnScheduler> turns;
        // Where the sessions' answers are encoded, shared by the server's
        // sessions; the process's global pool without.
        std::shared_ptr<QThreadPool> encoders;
        // While the session is served on its thread, its answers are written
        // to the socket in the turns it gives (see SendTurns); elsewhere, and
        // without, as they come. The server's; it outlives its sessions.
        SendTurns* sendTurns = nullptr;
        // Until it first signs in: every byte the client makes the server
        // hold (see countHeldBeforeSignIn), counted in the server's budget
        // for strangers' bytes; false closes the connection. Called on the
        // session's thread, which is the server's until then.
        std::function<bool(qint64 bytes)> holdBeforeSignIn;
        // Until it first signs in, no more of its requests wait for the
        // engine's thread than this; the rest wait here, counted.
        int maxWaitingBeforeSignIn = 4;
        // Once signed in: what the client holds of what it sends (see
        // countHeldSignedIn), counted in this budget under `heldGroup`, its
        // address's; none, not counted.
        std::shared_ptr<HeldBudget> heldBudget;
        QByteArray heldGroup;
        int maxWaitingRequests = 10'000;
        qint64 maxWaitingBytes = 32 * 1024 * 1024;
    };

    // Commits go through `commits`, shared by the server's sessions; the
    // requests are handled on the thread `commits` lives on.
    DocdbSession(std::unique_ptr<QWebSocket> socket, std::shared_ptr<docdb::Engine> engine,
                 std::shared_ptr<auth::AuthServer> authServer, std::shared_ptr<CommitQueue> commits, Limits limits,
                 QObject* parent = nullptr);
    ~DocdbSession() override;

    // Watches the frames the WebSocket reads off `transport` (its TCP or TLS
    // socket): a frame without a mask, or one sent before the handshake was
    // answered (`sentEarly`), closes the connection with a protocol error
    // and nothing it asked is done. The session owns `transport` from here
    // on and is the only one to end it.
    void checkFramesOn(QIODevice* transport, bool sentEarly);

    // From the session's thread: the session and its socket are served by
    // `thread`'s event loop from now on, and the socket is the session's
    // alone (it goes with the session, and nothing on the old thread lets it
    // go); false (and nothing moved) when the socket under the WebSocket is
    // not known (see checkFramesOn).
    bool moveWithSocketTo(QThread* thread);
    // From any thread: ends the connection on the session's own thread.
    void closeSoon();
    // Requests of this client waiting for the engine's thread now.
    int requestsWaitingForEngine() const;
    // Its next answer waiting for its turn, and writing it (see SendTurns).
    qint64 nextBytes() const override;
    void sendNext() override;

signals:
    void closed();
    // After an "auth" request: whether the session now has a signed-in caller.
    void signedInChanged(bool signedIn);

private:
    void onMessage(const QString& text);
    // An answer encoded for the client: written now, or queued for its turn.
    void send(const QString& text);
    void write(const QString& text);
    // After what waits to be sent grew: watches a backlog that starts, and
    // lets the client go once it is past its bounds.
    void holdBacklogInBounds();
    // Lets go a client that pings on while it reads none of the pongs, and
    // says so: past its fair share of them, each read's pings only grow
    // what waits for it. True once it was let go.
    bool pingsUnread();
    qint64 m_pingBytesAtCaughtUp = -1;
    bool sendsInTurns() const;
    // What waits for its turn is not written any more.
    void dropOutbox();
    void countQueued();
    // Whether all sessions together hold more than the shared send budget.
    bool budgetShort() const;
    // Lets go a client that fell behind reading, and says so.
    void letGoBehind();
    // Lets go a client that takes nothing of its backlog while the shared
    // budget is full, and says so.
    void letGoIfStuck();
    void letGo();
    // False, with the connection closing, once the client broke the framing.
    bool framesHold();
    void closeForProtocolError(const QString& reason);

    std::unique_ptr<QWebSocket> m_socket;
    Limits m_limits;
    // Let go with deleteLater(), on its own thread.
    DocdbSessionWorker* m_worker = nullptr;
    // What this session last counted into the shared send budget.
    qint64 m_counted = 0;
    // Children, so they go with the session to another thread.
    QTimer m_stalled{this};
    QTimer m_overBacklog{this};
    // While it holds part of the shared budget: whether its client still
    // takes its backlog, by what the socket wrote and what the kernel sent.
    QTimer m_stuckCheck{this};
    QElapsedTimer m_lastMoved;
    qint64 m_kernelUnsentSeen = 0;
    QTimer m_ping{this};
    QElapsedTimer m_lastHeard;
    std::unique_ptr<ClientFrameCheck> m_frames;
    // The TCP or TLS socket under m_socket.
    QPointer<QIODevice> m_transport;
    bool m_protocolBroken = false;
    // See Limits::holdBeforeSignIn: counted until the first sign-in.
    void countHeldBeforeSignIn();
    // Hands the worker what waits here, as far as it may take it.
    void handOnWaiting();
    bool m_signedInOnce = false;
    // See Limits::heldBudget: what this session counts in it now.
    void countHeldSignedIn();
    void giveBackHeld();
    // Once signed in: the socket's buffer holds what is left of the frame
    // being read and kReadBytes more.
    void fitReadBuffer();
    static constexpr qint64 kReadBytes = 64 * 1024;
    qint64 m_heldSignedIn = 0;
    // Until the first sign-in: whole messages the worker may not take yet,
    // oldest first, and what they hold.
    std::deque<QString> m_waiting;
    qint64 m_waitingHeld = 0;
    // Answers encoded and waiting for their turn to be written, oldest
    // first: still counted as on their way by the worker.
    std::deque<QString> m_outbox;
    // The memory their text holds (twice what it takes on the wire).
    qint64 m_outboxBytes = 0;
};

} // namespace mk::server
