#pragma once

#include "cloud/docdb/AnswerHandoff.h"
#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/CallerIdentity.h"
#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/DatabaseBackend.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/docdb/UnansweredReads.h"
#include "cloud/docdb/WriteBatch.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <deque>
#include <mutex>

namespace mk::docdb {

class Engine;

// One client of the shared engine, acting for one caller: the counterpart of
// the hosted database's client object. Several clients may share an engine
// (one per signed-in user), and each sees the writes of all. Results and
// listener deliveries arrive on the thread this object lives in.
class Database : public QObject {
    Q_OBJECT
public:
    using IdentityProvider = std::function<std::optional<CallerIdentity>()>;

    explicit Database(std::shared_ptr<Engine> engine, QObject* parent = nullptr);
    // A client of another backend (a server across the network).
    explicit Database(std::shared_ptr<DatabaseBackend> backend, QObject* parent = nullptr);
    ~Database() override;

    // Where the caller comes from; asked at every operation and delivery. A
    // client without a caller is refused everything.
    void setIdentityProvider(IdentityProvider provider);
    // A fixed caller (or none), for tests and fixtures.
    void setCaller(std::optional<CallerIdentity> caller);
    std::optional<CallerIdentity> caller() const;
    // An administrator client (test fixtures, server functions) bypasses the
    // access rules.
    void setAdministrator(bool administrator);
    bool isAdministrator() const;

    CollectionReference collection(const QString& path);
    DocumentReference document(const QString& path);
    WriteBatch batch();

    // Runs the body, then commits its writes if nothing it read changed
    // meanwhile; otherwise runs it again, up to maxTransactionAttempts times.
    // An error the body returns aborts the transaction with that error.
    static constexpr int maxTransactionAttempts = 5;
    void runTransaction(TransactionBody body, WriteCallback done);
    QCoro::Task<Status> runTransaction(TransactionBody body);

    // The engine in this process; null for a remote client.
    const std::shared_ptr<Engine>& engine() const { return m_engine; }
    const std::shared_ptr<DatabaseBackend>& backend() const { return m_backend; }

    // For the reference types.
    Access access() const;
    const std::shared_ptr<ClientLink>& link() const { return m_link; }
    void commit(std::vector<Mutation> mutations, WriteCallback done);
    // Runs fn on this client's thread, later (and at the latest when the
    // client goes away: see the destructor).
    void post(std::function<void()> fn);
    // The same from any thread (a backend's answer); dropped when the client
    // is gone, or going, before it arrives. Safe to call while the client is
    // being destroyed on its own thread: see AnswerHandoff.
    const std::shared_ptr<AnswerHandoff>& handoff() const { return m_handoff; }
    // What a backend calls with a one-shot read's result: `done` runs once,
    // on this client's thread, with that result, or as unavailable when the
    // client goes away before the answer comes.
    template <typename R>
    std::function<void(R)> readAnswer(std::function<void(const R&)> done);

private:
    struct RemoteTransaction;
    void runNextPosted();
    // A transaction on a backend across the network: the body never waits
    // for a read. An attempt that asks for a document not read yet is let
    // go, the reads are fetched, and the body runs again with them.
    void attemptRemoteTransaction(std::shared_ptr<RemoteTransaction> tx);

    // Completions whose result is already known, waiting for their turn on
    // this thread; one queued call runs each, so their order among the
    // thread's other events stays as posted.
    std::deque<std::function<void()>> m_posted;
    std::shared_ptr<Engine> m_engine;
    std::shared_ptr<DatabaseBackend> m_backend;
    std::shared_ptr<ClientLink> m_link;
    std::shared_ptr<UnansweredReads> m_unanswered = std::make_shared<UnansweredReads>();
    std::shared_ptr<AnswerHandoff> m_handoff;
    mutable std::mutex m_identityMutex;
    IdentityProvider m_provider;
    bool m_admin = false;
};

template <typename R>
std::function<void(R)> Database::readAnswer(std::function<void(const R&)> done)
{
    const std::shared_ptr<AnswerHandoff> handoff = m_handoff;
    const std::shared_ptr<UnansweredReads> unanswered = m_unanswered;
    const quint64 read = unanswered->hold([done] {
        if (done)
            done(Error::unavailable(QStringLiteral("The client closed before the server answered.")));
    });
    return [handoff, unanswered, read, done](R result) {
        if (unanswered->take(read))
            handoff->post([done, result = std::move(result)] {
                if (done)
                    done(result);
            });
    };
}

} // namespace mk::docdb
