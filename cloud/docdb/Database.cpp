/*
 * Ties one caller to a document store: it hands out references and batches, sends operations with
 * the caller's current access, and brings their results back to the thread this object lives in.
 * Completions queue in m_posted, one queued event per entry, while answers from other threads come
 * in through the handoff. A transaction takes one of two paths: with an in-process engine it loops
 * within the call, otherwise it is a chain of callbacks sharing one RemoteTransaction. Destruction
 * closes the handoff first, then drains what is still pending.
 */
#include "cloud/docdb/Database.h"

#include "cloud/docdb/CallbackAwaiter.h"
#include "cloud/docdb/EngineBackend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <map>

namespace mk::docdb {

// The engine is copied into the backend, so it can still be moved into m_engine afterwards. A
// non-null m_engine is what sends runTransaction down its in-process loop.
Database::Database(std::shared_ptr<Engine> engine, QObject* parent)
    : Database(std::make_shared<EngineBackend>(engine), parent)
{
    m_engine = std::move(engine);
}

Database::Database(std::shared_ptr<DatabaseBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_link(std::make_shared<ClientLink>())
{
    // The link points back at this client through raw pointers, so the destructor has to detach it
    // from the backend before the members go.
    m_link->context = this;
    m_link->access = [this] { return access(); };
    m_handoff = std::make_shared<AnswerHandoff>(this, [this](std::function<void()> fn) { post(std::move(fn)); });
}

Database::~Database()
{
    // First: an answer arriving on another thread from now on is dropped,
    // never handed to this object while it goes.
    m_handoff->close();
    // Every completion already has its result, or will never get one from
    // the backend now: hand each over rather than drop it, so an awaiting
    // coroutine finishes (and frees its frame) instead of waiting for ever.
    // Answers another thread queued on this object count as posted, and a
    // read still unanswered is answered as unavailable. A completion may ask
    // again; the bound keeps a caller that always does finite.
    for (int left = 10'000; left > 0; --left) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (!m_posted.empty()) {
            runNextPosted();
            continue;
        }
        // Reads answered here leave the list, so a late answer has nothing to take and `done` runs
        // only once.
        auto unanswered = m_unanswered->takeAll();
        if (unanswered.empty())
            break;
        for (auto& close : unanswered)
            close();
    }
    // Entries remain here only when the bound ran out; they are dropped without running.
    m_posted.clear();
    m_backend->detachClient(m_link.get());
    m_handoff->release();
}

void Database::setIdentityProvider(IdentityProvider provider)
{
    std::lock_guard lock(m_identityMutex);
    m_provider = std::move(provider);
}

void Database::setCaller(std::optional<CallerIdentity> caller)
{
    setIdentityProvider([caller] { return caller; });
}

std::optional<CallerIdentity> Database::caller() const
{
    return access().caller;
}

void Database::setAdministrator(bool administrator)
{
    std::lock_guard lock(m_identityMutex);
    m_admin = administrator;
}

bool Database::isAdministrator() const
{
    std::lock_guard lock(m_identityMutex);
    return m_admin;
}

// Reads caller and administrator flag under one lock, so the pair is consistent. The provider runs
// with the mutex held, and std::mutex is not recursive: a provider must not call this client's
// identity getters or setters.
Access Database::access() const
{
    std::lock_guard lock(m_identityMutex);
    return {m_provider ? m_provider() : std::nullopt, m_admin};
}

CollectionReference Database::collection(const QString& path)
{
    return CollectionReference(this, ResourcePath::parse(path));
}

DocumentReference Database::document(const QString& path)
{
    return DocumentReference(this, ResourcePath::parse(path));
}

WriteBatch Database::batch()
{
    return WriteBatch(this);
}

// Must be called on this client's thread, because m_posted has no lock; other threads go through
// the handoff.
void Database::post(std::function<void()> fn)
{
    m_posted.push_back(std::move(fn));
    QMetaObject::invokeMethod(
        this, [this] { runNextPosted(); }, Qt::QueuedConnection);
}

void Database::runNextPosted()
{
    // The destructor can also run entries directly, which leaves a queued call with nothing to
    // take.
    if (m_posted.empty())
        return;
    // The entry leaves the queue before it runs, so a function that posts again or processes
    // events cannot run itself twice.
    std::function<void()> fn = std::move(m_posted.front());
    m_posted.pop_front();
    if (fn)
        fn();
}

// A plain write: it passes no read versions, and the conflict flag in the answer is ignored. With
// fault hooks present, a completion may be held back and released later.
void Database::commit(std::vector<Mutation> mutations, WriteCallback done)
{
    // The engine consumes the mutations; a test holding completions still
    // needs to know which paths they touched.
    FaultHooks* const faults = m_backend->faultHooks();
    std::vector<Mutation> touched;
    if (faults && faults->isArmed())
        touched = mutations;
    // Posted after the listener deliveries the write caused, so those run
    // first on this thread.
    m_backend->commit(
        access(), std::move(mutations), std::nullopt,
        [handoff = m_handoff, done = std::move(done), faults, touched = std::move(touched)](Status status, bool) {
            // Captures the handoff rather than this client, since a held completion may outlive
            // it.
            auto complete = [handoff, done, status] {
                if (done)
                    handoff->post([done, status] { done(status); });
            };
            if (faults) {
                if (!faults->holdCompletion(touched, complete))
                    complete();
                return;
            }
            // A remote answer comes on the connection's thread.
            if (done)
                handoff->post([done, status] { done(status); });
        });
}

// What a remote transaction carries from one callback to the next. `attempt` counts commits tried,
// `rounds` counts the fetches within the current attempt, and `reads` holds the answers by path
// string.
struct Database::RemoteTransaction {
    TransactionBody body;
    WriteCallback done;
    int attempt = 1;
    int rounds = 0;
    std::map<QString, Result<DocumentSnapshot>> reads;
};

void Database::runTransaction(TransactionBody body, WriteCallback done)
{
    if (!m_engine) {
        auto tx = std::make_shared<RemoteTransaction>();
        tx->body = std::move(body);
        tx->done = std::move(done);
        attemptRemoteTransaction(std::move(tx));
        return;
    }
    Status result;
    std::vector<Mutation> written;
    // Each attempt gets a new Transaction, so reads and writes of a conflicting one are discarded.
    for (int attempt = 1;; ++attempt) {
        Transaction transaction(this);
        if (Status aborted = body(transaction)) {
            result = aborted;
            break;
        }
        // An error recorded in the transaction fails it even when the body itself returned
        // success.
        if (transaction.m_error) {
            result = transaction.m_error;
            break;
        }
        bool conflict = false;
        // Commits a copy of the mutations, because the originals are still needed below to tell
        // the fault hooks which paths were written.
        result = m_engine->commit(access(), std::vector<Mutation>(transaction.m_mutations), transaction.m_reads,
                                  &conflict);
        // Only a conflict leads to another run; success and every other error are final.
        if (!conflict) {
            written = std::move(transaction.m_mutations);
            break;
        }
        // With a limit of 5, conflicts on attempts 1 to 4 run the body again and the fifth ends as
        // aborted.
        if (attempt >= maxTransactionAttempts) {
            result = Error::aborted(
                QStringLiteral("The transaction gave up after %1 attempts: its documents kept changing.").arg(attempt));
            break;
        }
    }
    QPointer<Database> self(this);
    auto complete = [self, done = std::move(done), result] {
        if (self && done)
            self->post([done, result] { done(result); });
    };
    FaultHooks* const faults = m_backend->faultHooks();
    if (!faults || !faults->holdCompletion(written, complete))
        complete();
}

void Database::attemptRemoteTransaction(std::shared_ptr<RemoteTransaction> tx)
{
    // Posts instead of calling, since the first attempt runs inside runTransaction and `done`
    // should not run before that returns.
    const auto finish = [this, tx](Status status) {
        if (tx->done)
            post([done = tx->done, status] { done(status); });
    };
    Transaction transaction(this);
    transaction.m_prefetched = &tx->reads;
    const Status aborted = tx->body(transaction);
    // Checked before the body's own error: a body that lacked a document may have failed just for
    // that, so its verdict counts only once nothing is missing.
    if (!transaction.m_missing.empty()) {
        // A body that keeps asking for new documents is cut off.
        constexpr int kMaxReadRounds = 50;
        // Rounds 1 to 50 fetch; the 51st aborts.
        if (++tx->rounds > kMaxReadRounds)
            return finish(Error::aborted(QStringLiteral("The transaction kept asking for documents it had not read.")));
        // Counts the answers still due. It is a plain number because it is only decremented on the
        // client's thread: with three missing documents it goes 3, 2, 1, 0, and the last answer
        // reruns the body.
        auto left = std::make_shared<size_t>(transaction.m_missing.size());
        for (const ResourcePath& path : transaction.m_missing) {
            QPointer<Database> self(this);
            m_backend->get(access(), path,
                           [self, handoff = m_handoff, tx, left, key = path.toString()](Result<DocumentSnapshot> r) {
                               // Run on this client's thread, where `self` is safe to test.
                               handoff->post([self, tx, left, key, r = std::move(r)] {
                                   // Failed reads are stored and counted too, so one error cannot
                                   // stall the round.
                                   tx->reads.insert_or_assign(key, r);
                                   if (--*left == 0 && self)
                                       self->attemptRemoteTransaction(tx);
                               });
                           });
        }
        return;
    }
    if (aborted)
        return finish(aborted);
    if (transaction.m_error)
        return finish(transaction.m_error);
    QPointer<Database> self(this);
    // Passing the read versions makes this a checked commit, which reports a conflict if one of
    // them changed.
    m_backend->commit(
        access(), std::move(transaction.m_mutations), std::move(transaction.m_reads),
        [self, handoff = m_handoff, tx](Status status, bool conflict) {
            handoff->post([self, tx, status, conflict] {
                if (!conflict) {
                    // Called directly, as the handoff has already brought this onto the client's
                    // thread.
                    if (tx->done)
                        tx->done(status);
                    return;
                }
                if (tx->attempt >= maxTransactionAttempts) {
                    if (tx->done)
                        tx->done(Error::aborted(
                            QStringLiteral("The transaction gave up after %1 attempts: its documents kept changing.")
                                .arg(tx->attempt)));
                    return;
                }
                ++tx->attempt;
                // The next attempt must fetch everything afresh; keeping the old reads would send
                // the same outdated versions and conflict again.
                tx->rounds = 0;
                tx->reads.clear();
                if (self)
                    self->attemptRemoteTransaction(tx);
            });
        });
}

// Wraps the callback overload for coroutines. The client is tested when the operation starts, and
// the task yields `cancelled` if it has gone by then.
QCoro::Task<Status> Database::runTransaction(TransactionBody body)
{
    QPointer<Database> self(this);
    return awaitCallback<Status>([self, body = std::move(body)](std::function<void(Status)> done) {
        if (self)
            self->runTransaction(body, [done](const Status& s) { done(s); });
        else
            done(Error{ErrorCode::cancelled, QStringLiteral("The database client is gone.")});
    });
}

} // namespace mk::docdb
