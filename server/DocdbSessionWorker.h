#pragma once

#include "cloud/auth/AuthServer.h"
#include "cloud/docdb/Engine.h"
#include "server/AnswerEncoder.h"
#include "server/CommitQueue.h"
#include "server/DocdbSession.h"
#include "server/TurnScheduler.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace mk::server {

// The half of a DocdbSession that does what its client asks: it lives on the
// thread of the server's CommitQueue, where the sessions' reads, queries,
// commits and deliveries run, and makes every answer and delivery there as
// a value; its AnswerEncoder turns them into text on a pool of threads and
// hands them to the session through outgoing() in the order it made them.
// The socket's thread only reads and writes frames, so a costly query or a
// slow database never holds up another connection's handshake or answers,
// and encoding one client's large answers holds up no other's requests.
//
// The session owns it and lets it go with deleteLater(), so a request it is
// running when the connection closes finishes first; what it sends then goes
// nowhere.
//
// Invariant: no request of a client is answered while what the client has
// not been sent (in its socket, on its way there, and still being encoded,
// counted at its estimated size until its text is known) passes its fair
// share, nor while it has anything unsent and the answers of all clients
// waiting to be encoded pass SendBudget::encodingLimit or all they have not
// been sent passes SendBudget::limit; its requests wait, taking no turn,
// until it reads.
//
// Invariant: no listener's delivery is made that would take what all
// clients have not been sent past SendBudget::limit for a client that has
// not read all it was sent; that client is let go instead. A client that
// has read everything gets its deliveries, one at a time past the limit.
class DocdbSessionWorker : public QObject, public TurnTaker {
    Q_OBJECT
public:
    DocdbSessionWorker(std::shared_ptr<docdb::Engine> engine, std::shared_ptr<auth::AuthServer> authServer,
                       std::shared_ptr<CommitQueue> commits, const DocdbSession::Limits& limits);
    ~DocdbSessionWorker() override;

    // From the socket's thread. A request read off the socket, to be handled
    // in a later turn; false when more would wait than the limits allow
    // (then nothing waits any more).
    bool take(QString text);
    // From the socket's thread: the connection is going, what waits is not
    // handled and nothing more is sent.
    void stop();
    // From any thread: requests waiting, and the bytes they and the answers
    // made for them but not yet taken by the session hold (see
    // DocdbSession::countHeldBeforeSignIn).
    int waitingCount() const { return m_waitingCount; }
    qint64 heldBytes() const { return m_heldBytes; }
    // The requests read and not yet handled, at the size they came in.
    qint64 requestBytes() const { return m_requestBytes; }
    // From the socket's thread: the session took an answer of `bytes`.
    void answerTaken(qint64 bytes)
    {
        m_heldBytes -= bytes;
        m_answersOnTheirWay -= bytes;
        if (m_limits.sendBudget)
            m_limits.sendBudget->encoding -= bytes;
    }
    // From the socket's thread: what the session's socket has not sent yet.
    // While that and the answers on their way pass the client's fair share
    // (Limits::fairShareBytes), no request of its is answered: a reader
    // that does not read has no more made for it, and takes no turns from
    // the others meanwhile. Its turns resume once it has read enough.
    void setUnsent(qint64 bytes);
    // From the socket's thread: the socket under the connection, so the
    // worker can tell whether the kernel still holds what was sent (-1:
    // none known).
    void setSocketDescriptor(qintptr descriptor) { m_descriptor = descriptor; }
    qintptr socketDescriptor() const { return m_descriptor; }
    // What the kernel has not sent of what was written to `descriptor` (0
    // when it cannot tell).
    static qint64 kernelUnsentOn(qintptr descriptor);
    // What one waiting request or answer holds beside its text.
    static constexpr qint64 kOverheadBytes = 64;
    static qint64 bytesHeldBy(const QString& text) { return text.size() * qint64(sizeof(QChar)) + kOverheadBytes; }

signals:
    // An encoded answer or delivery, for the client; emitted on the
    // encoder's thread.
    void outgoing(const QString& text);
    // After an "auth" request: whether the session now has a signed-in caller.
    void signedInChanged(bool signedIn);
    // Until the client first signs in: a turn took some of what waited.
    void turnTaken();
    // A delivery did not fit while the client had not read what it was
    // sent: it is to be let go (stopped already).
    void fellBehind();

private:
    struct Listener {
        quint64 engineId = 0;
        std::shared_ptr<docdb::ListenerFlag> flag;
        // After the first delivery only changes travel.
        bool delivered = false;
    };

    // Caller holds m_inboxMutex.
    void scheduleTurnLocked();
    void clearWaitingLocked();
    // A few of the waiting requests.
    TurnTaken takeTurn(bool one) override;
    QString owner() const override;
    void handleText(const QString& text);
    void handle(const nlohmann::json& request);
    void answer(const nlohmann::json& id, nlohmann::json body);
    void fail(const nlohmann::json& id, const docdb::Error& error);
    // A listener's delivery (`delivery`) is made only while it fits (see
    // the invariant above).
    void send(nlohmann::json message, bool delivery = false);
    // On the encoder's thread: an answer's text, counted until now at
    // `estimate`.
    void encoded(QString text, qint64 estimate);
    // Gives turns again to a client held back that has caught up.
    void resumeIfCaughtUp();
    void listen(const nlohmann::json& id, const nlohmann::json& request);
    void unlisten(qint64 target);
    docdb::Access access() const;

    std::shared_ptr<docdb::Engine> m_engine;
    std::shared_ptr<auth::AuthServer> m_authServer;
    std::shared_ptr<CommitQueue> m_commits;
    const DocdbSession::Limits m_limits;
    // Shared with the server's other sessions; one of its own without.
    std::shared_ptr<TurnScheduler> m_turns;
    std::shared_ptr<docdb::ClientLink> m_link;
    // The engine asks who the client is at every delivery, on whichever
    // thread committed the change it delivers.
    mutable std::mutex m_callerMutex;
    std::optional<docdb::CallerIdentity> m_caller;
    Timestamp m_expiresAt;
    std::map<qint64, Listener> m_listeners;

    // Requests read but not handled yet, oldest first: filled on the
    // socket's thread, taken a few per turn on this one.
    std::mutex m_inboxMutex;
    std::deque<QString> m_waiting;
    qint64 m_waitingBytes = 0;
    bool m_turnScheduled = false;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_waitingCount{0};
    std::atomic<qint64> m_unsent{0};
    // Of m_heldBytes, the answers made and not yet taken by the session.
    std::atomic<qint64> m_answersOnTheirWay{0};
    // Set while its unsent answers hold its turns back (see setUnsent).
    bool m_heldBack = false;
    // Set while it is held back with nothing of its own on the way: no
    // event of its own tells it of room, so it looks again in a while.
    bool m_waitsForRoom = false;
    // It looks soon, then less and less often while it stays held: a
    // crowd held so costs the engine's thread little.
    QTimer m_roomCheck{this};
    static constexpr int kRoomCheckMs = 5;
    static constexpr int kRoomCheckMaxMs = 250;
    std::atomic<int> m_roomCheckMs{0};
    void checkRoomLater();
    std::atomic<qintptr> m_descriptor{-1};
    // What the kernel has not sent of what the session handed it.
    qint64 kernelUnsent() const;
    bool behindLocked();
    // Answers and deliveries made for it, and whether it has read all of
    // one beyond the first (its sign-in's).
    std::atomic<int> m_answersMade{0};
    bool m_hasRead = false;
    // The account whose one answer past the budget's full mark it has on
    // its way (see SendBudget::takeFirstAnswer), until it has read it.
    QString m_firstAnswerOf;
    // Until that answer is made and counted at its size.
    bool m_firstAnswerMaking = false;
    void giveBackFirstAnswerLocked();
    std::atomic<qint64> m_heldBytes{0};
    std::atomic<qint64> m_requestBytes{0};
    // Set at the first sign-in: from then on no turn is told of.
    std::atomic<bool> m_signedInOnce{false};
    // Goes first in the destructor: nothing reaches this object after.
    std::unique_ptr<AnswerEncoder> m_encoder;

    // This session's commits waiting in the shared queue: only those need
    // committing before its next request.
    int m_commitsQueued = 0;
};

} // namespace mk::server
