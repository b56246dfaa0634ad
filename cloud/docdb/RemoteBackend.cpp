/*
 * Serves reads, writes and listeners by joining a shared cache, a queue of kept writes and a
 * connection that runs on its own thread. Calls made on the client's thread reach the connection
 * as queued lambdas, so it gets them in the order they were made. Read answers come back with the
 * caller's unanswered writes laid over them, or from the cache and kept views when the server
 * cannot serve. Plain writes pass through the queue, the cache and then the connection, while
 * transactions go straight to the connection. The lambdas hold the shared parts they need, never
 * the backend itself.
 */
#include "cloud/docdb/RemoteBackend.h"

#include "cloud/docdb/AnswerHandoff.h"
#include "cloud/docdb/PendingWrites.h"
#include "cloud/docdb/RemoteCache.h"
#include "cloud/docdb/RemoteConnection.h"
#include "cloud/docdb/TokenRefreshHandoff.h"
#include "cloud/docdb/Wire.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

namespace mk::docdb {

using json = nlohmann::json;

namespace {

// Shared by all backends in the process, so no two listeners get the same id, whichever backend
// they belong to.
std::atomic<quint64> nextTarget{1};

Error unreachable()
{
    return Error::unavailable(QStringLiteral("The server cannot be reached and the document is not known here."));
}

// An empty uid stands for nobody signed in: commit() refuses it and keptView() finds nothing for
// it.
QString uidOf(const Access& access)
{
    return access.caller ? access.caller->uid : QString();
}

// The file's name once it is moved aside: beside it, saying why and when.
QString setAsideName(const QString& file)
{
    const QString base = file + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString name = base;
    // A second file set aside within the same second gets "-2" and a third "-3", so an earlier one
    // is never overwritten.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

// The queue in `file`. One that is unreadable (damaged, not a database, not
// a regular file of this user) is moved aside untouched (with its journal),
// for the user to keep, and a new one started in its place. One that cannot
// be opened for a passing reason (a full disk, a lock, no access right now)
// stays where it is with its waiting writes, for the next start, and this run
// keeps its writes in memory. Either way the app says so through *lost.
std::shared_ptr<PendingWrites> openPending(const QString& file, std::optional<RemoteBackend::KeptWritesLost>* lost)
{
    QString why;
    PendingWrites::OpenFailure failure = PendingWrites::OpenFailure::none;
    if (auto store = PendingWrites::open(file, &why, &failure))
        return store;
    // An empty name asks for a queue in memory, so failing to open it says nothing about kept
    // writes and *lost stays unset.
    if (file.isEmpty())
        return PendingWrites::open(QString());
    RemoteBackend::KeptWritesLost told;
    if (failure == PendingWrites::OpenFailure::passing) {
        qWarning("docdb: %s; it is left as it is and writes are kept in memory only", qPrintable(why));
        told.heldBack = file;
        told.memoryOnly = true;
        *lost = told;
        return PendingWrites::open(QString());
    }
    if (QFileInfo::exists(file)) {
        const QString aside = setAsideName(file);
        if (QFile::rename(file, aside)) {
            told.setAside = aside;
            // SQLite looks for these beside the database by name. Left behind, they would be taken
            // for the new file's journal, and the old file would lose the changes they hold.
            for (const char* suffix : {"-wal", "-shm"})
                if (QFileInfo::exists(file + QLatin1String(suffix)))
                    QFile::rename(file + QLatin1String(suffix), aside + QLatin1String(suffix));
        }
    }
    QString again;
    // A new queue is opened only once the old file has been moved. If the rename failed, opening
    // the same path would meet the same unreadable file, so this run goes to memory instead.
    std::shared_ptr<PendingWrites> store = told.setAside.isEmpty() ? nullptr : PendingWrites::open(file, &again);
    told.memoryOnly = !store;
    if (told.memoryOnly)
        qWarning("docdb: %s; writes are kept in memory only", qPrintable(again.isEmpty() ? why : again));
    else
        qWarning("docdb: %s; it was moved to %s and a new one started", qPrintable(why), qPrintable(told.setAside));
    *lost = told;
    return store ? store : std::shared_ptr<PendingWrites>(PendingWrites::open(QString()));
}

// A lost connection or a server that cannot serve now falls back to what is known here; any other refusal stands.
// Whether the answer was a failure, handed to done.
template <typename Fallback, typename Done>
bool answeredWithFailure(const RemoteConnection::Answer& answer, const Fallback& fallback, const Done& done)
{
    if (!answer) {
        done(fallback(std::nullopt));
        return true;
    }
    if (!answer->contains("error"))
        return false;
    const Error error = wire::toError((*answer)["error"]);
    if (error.code == ErrorCode::unavailable)
        done(fallback(error));
    else
        done(error);
    return true;
}

// listenQuery() and the fallback in runQuery() both build the request here, because its viewKey()
// is what finds the kept view. If the two differed, a view kept for a listener would not be found
// for a plain query.
json listenRequest(const QueryDefinition& query)
{
    return {{"op", "listen"}, {"query", wire::fromQuery(query)}};
}

// The server's last answer to a listener of `uid` with this request, as an
// earlier run kept it.
std::optional<std::vector<DocumentSnapshot>> keptView(const PendingWrites& pending, const QString& uid,
                                                      const json& request)
{
    if (uid.isEmpty())
        return std::nullopt;
    const auto kept = pending.view(uid, RemoteConnection::viewKey(request));
    if (!kept)
        return std::nullopt;
    // Parsing with exceptions off turns damaged text into a discarded value instead of throwing,
    // so a view that cannot be read counts as none.
    auto snap = wire::toQuerySnapshot(json::parse(kept->toStdString(), nullptr, false));
    if (!snap.ok())
        return std::nullopt;
    return snap->documents();
}

} // namespace

RemoteBackend::RemoteBackend(Options options)
    : m_options(std::move(options)),
      m_pending(openPending(m_options.pendingWritesFile, &m_lost)),
      m_cache(std::make_shared<RemoteCache>()),
      m_refresh(std::make_shared<TokenRefreshHandoff>())
{
    m_thread.setObjectName(QStringLiteral("docdb-remote"));
    m_connection = new RemoteConnection(m_options.url, m_options.tls, m_options.requestTimeoutMs, m_cache, m_pending,
                                        m_options.timing);
    // From here on the connection's methods are called only through invokeMethod, which runs them
    // on m_thread. The connected and firstAttemptEnded members are the exception and are read
    // directly.
    m_connection->moveToThread(&m_thread);
    // The connection must be destroyed on its own thread; Qt still carries out deferred deletes as
    // that thread finishes.
    QObject::connect(&m_thread, &QThread::finished, m_connection, &QObject::deleteLater);
    m_thread.start();
    // Queued ahead of the kept writes below, so start() runs before the first send().
    QMetaObject::invokeMethod(m_connection, [c = m_connection] { c->start(); });
    // Writes an earlier run left: shown and sent as if just made.
    auto kept = m_pending->all();
    // The connection is already running, so a queue that cannot be listed only skips the replay.
    if (!kept.ok()) {
        qWarning("docdb: %s", qPrintable(kept.error().toString()));
        return;
    }
    // One time serves all replayed batches: that of this start, not of when each write was made.
    const Timestamp now = Clock::system().now();
    for (PendingWrites::Batch& batch : *kept) {
        json writes = json::parse(batch.writes.toStdString(), nullptr, false);
        std::vector<Mutation> mutations;
        bool readable = writes.is_array();
        for (const json& w : readable ? writes : json::array()) {
            auto m = wire::toMutation(w);
            if (!m.ok()) {
                // One unreadable mutation rejects its whole batch, so a batch is never sent in
                // part.
                readable = false;
                break;
            }
            mutations.push_back(std::move(*m));
        }
        if (!readable) {
            // Never dropped: the server may not have it. Kept aside in the
            // file, not sent, and the user told.
            if (auto err = m_pending->setAside(batch.sequence)) {
                qWarning("docdb: a kept write could not be read, and not set aside (%s); it stays waiting",
                         qPrintable(err->toString()));
            } else {
                qWarning("docdb: a kept write could not be read; it is set aside in the file, not sent");
            }
            // Starts from what openPending() may have reported, so neither report erases the
            // other. The count is of batches: two unreadable ones give 2, however many mutations
            // they held.
            KeptWritesLost told = m_lost.value_or(KeptWritesLost{});
            ++told.unreadableEdits;
            told.unreadableKeptIn = m_options.pendingWritesFile;
            m_lost = told;
            continue;
        }
        // The completion is empty because the callback belonged to the earlier run. The cache gets
        // the write before the connection does, so its overlay is in place when the answer comes.
        m_cache->addPending(batch.sequence, batch.uid, std::move(mutations), now, {});
        QMetaObject::invokeMethod(m_connection,
                                  [c = m_connection, seq = batch.sequence, digest = batch.digest, uid = batch.uid,
                                   writes]() mutable { c->send(seq, digest, uid, std::move(writes)); });
    }
}

RemoteBackend::~RemoteBackend()
{
    // The thread has to end before the members go, as destroying a running QThread aborts the
    // program. Waiting also lets the connection's deferred delete take place.
    m_thread.quit();
    m_thread.wait();
}

void RemoteBackend::setIdToken(const QString& idToken)
{
    // Requests queued before this still run ahead of the change, and later ones run after it.
    QMetaObject::invokeMethod(m_connection, [c = m_connection, idToken] { c->setIdToken(idToken); });
}

void RemoteBackend::setTokenRefresher(QObject* context, std::function<void(std::function<void()> done)> refresh)
{
    RemoteConnection::TokenRefresher ask;
    // Tested before refresh is moved away below. When either is missing, ask stays empty and the
    // connection is given an empty refresher, which turns refreshing off.
    if (context && refresh)
        ask = [handoff = m_refresh](std::function<void()> done) { handoff->request(std::move(done)); };
    // The hand-off gets its target before the connection gets ask, so the first request already
    // finds the new refresher.
    m_refresh->set(context, std::move(refresh));
    QMetaObject::invokeMethod(
        m_connection, [c = m_connection, ask = std::move(ask)]() mutable { c->setTokenRefresher(std::move(ask)); });
}

void RemoteBackend::setRefusedWriteHandler(QObject* context, RefusedWriteHandler handler)
{
    if (!context || !handler) {
        m_cache->setRefused({});
        return;
    }
    // Refusals are heard on the connection's thread, where whether the
    // context still lives cannot be asked: they are handed over through a
    // hand-off the context closes as it goes (on its own thread, before
    // its QObject part ends), so none is queued on a context being destroyed.
    auto handoff = std::make_shared<AnswerHandoff>(context, [](std::function<void()> fn) { fn(); });
    QObject::connect(context, &QObject::destroyed, [handoff] {
        handoff->close();
        handoff->release();
    });
    m_cache->setRefused(
        [handoff, handler = std::move(handler)](const Error& error, const std::vector<Mutation>& writes) {
            // The error and writes are copied into the posted call, since the references are only
            // good during this one and the handler runs later on the context's thread.
            handoff->post([handler, error, writes] { handler(error, writes); });
        });
}

void RemoteBackend::setKeptWritesLostHandler(QObject* context, KeptWritesLostHandler handler)
{
    // Without a context or handler the report stays in m_lost, for a later call that has both.
    if (!context || !handler || !m_lost)
        return;
    // Told once: the next run opens the new queue.
    QMetaObject::invokeMethod(
        context, [handler = std::move(handler), lost = *m_lost] { handler(lost); }, Qt::QueuedConnection);
    // Cleared as soon as the call is queued, which is why the lambda took a copy. A handler set
    // after this hears nothing.
    m_lost.reset();
}

bool RemoteBackend::isConnected() const
{
    return m_connection->connected;
}

bool RemoteBackend::waitConnected(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Events are handled in slices of about 5 ms so that the flag and deadline are checked between
    // them. A timeout of 0 checks once without turning the loop, and -1 never expires.
    while (!m_connection->connected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return m_connection->connected;
}

size_t RemoteBackend::pendingWriteCount() const
{
    return m_cache->pendingCount();
}

void RemoteBackend::get(const Access& access, const ResourcePath& path, GetDone done)
{
    if (!path.isValid())
        return done(*path.error());
    // Taken when the call is made, so a change of user while the answer is awaited cannot lay
    // another user's writes over it.
    const QString uid = uidOf(access);
    // The cached document wins over the server's error, which is reported only when nothing is
    // known here.
    auto fallback = [cache = m_cache, uid, path](const std::optional<Error>& why) -> Result<DocumentSnapshot> {
        if (auto cached = cache->cachedDocument(uid, path))
            return *cached;
        return why ? *why : unreachable();
    };
    // Until the first connection attempt has ended, the read is sent and waits, since a fresh
    // start has little in the cache. After that, a read made while disconnected is answered at
    // once, and done runs before get() returns.
    if (!m_connection->connected && m_connection->firstAttemptEnded)
        return done(fallback(std::nullopt));
    json message{{"op", "get"}, {"path", path.toString().toStdString()}};
    QMetaObject::invokeMethod(m_connection, [c = m_connection, cache = m_cache, uid, fallback,
                                             message = std::move(message), done = std::move(done)]() mutable {
        c->request(std::move(message), [cache, uid, fallback, done](const RemoteConnection::Answer& answer) {
            if (answeredWithFailure(answer, fallback, done))
                return;
            auto snap = wire::toSnapshot(answer->value("doc", json()));
            if (!snap.ok())
                return done(snap.error());
            // The server's copy does not hold writes it has yet to answer, so they are laid over
            // it and the caller reads its own edits.
            done(cache->overlayDocument(uid, *snap));
        });
    });
}

void RemoteBackend::runQuery(const Access& access, const QueryDefinition& query, QueryDone done)
{
    if (query.error)
        return done(*query.error);
    const QString uid = uidOf(access);
    // Tries the cache first, then the view an earlier run kept, and gives an error only when both
    // are missing. An empty but known result is still a result, not an error.
    auto fallback = [cache = m_cache, pending = m_pending, uid,
                     query](const std::optional<Error>& why) -> Result<QuerySnapshot> {
        if (auto cached = cache->cachedQuery(uid, query))
            return *cached;
        // Not listened to in this run: what the server said to a listener of
        // it in an earlier one, with the kept writes on it.
        if (auto kept = keptView(*pending, uid, listenRequest(query)))
            return cache->overlayQuery(uid, query, *kept);
        return why ? *why
                   : Error::unavailable(
                         QStringLiteral("The server cannot be reached and the query's documents are not known here."));
    };
    // As in get(), done runs within this call when the connection is known to be down.
    if (!m_connection->connected && m_connection->firstAttemptEnded)
        return done(fallback(std::nullopt));
    json message{{"op", "query"}, {"query", wire::fromQuery(query)}};
    QMetaObject::invokeMethod(m_connection, [c = m_connection, cache = m_cache, uid, query, fallback,
                                             message = std::move(message), done = std::move(done)]() mutable {
        c->request(std::move(message), [cache, uid, query, fallback, done](const RemoteConnection::Answer& answer) {
            if (answeredWithFailure(answer, fallback, done))
                return;
            auto snap = wire::toQuerySnapshot(answer->value("snapshot", json()));
            if (!snap.ok())
                return done(snap.error());
            QuerySnapshot overlaid = cache->overlayQuery(uid, query, snap->documents());
            // The overlay is built from the documents alone, so the paths the server could not
            // read have to be carried over by hand.
            overlaid.setUnreadablePaths(snap->unreadablePaths());
            done(std::move(overlaid));
        });
    });
}

void RemoteBackend::commit(const Access& access, std::vector<Mutation> mutations,
                           std::optional<std::vector<ReadVersion>> reads, CommitDone done)
{
    // All mutations are checked before the first side effect, so one invalid mutation means none
    // of the batch is stored, shown or sent.
    for (const Mutation& m : mutations)
        if (auto err = validateMutation(m))
            return done(err, false);
    const QString uid = uidOf(access);
    // Kept writes are stored under a uid and sent only for that user, so one without a uid could
    // never go out.
    if (uid.isEmpty())
        return done(Error{ErrorCode::permissionDenied, QStringLiteral("Nobody is signed in to write as.")}, false);
    json writes = json::array();
    for (const Mutation& m : mutations)
        writes.push_back(wire::fromMutation(m));
    // What counts is that reads is present, not that it has entries: an empty list still makes a
    // transaction. Transactions are neither kept on disk nor shown in the cache, as their outcome
    // depends on the versions the server holds.
    if (reads) {
        json r = json::array();
        for (const auto& read : *reads)
            r.push_back({{"path", read.path.toString().toStdString()}, {"version", read.version}});
        json message{{"op", "commit"}, {"writes", std::move(writes)}, {"reads", std::move(r)}};
        QMetaObject::invokeMethod(
            m_connection, [c = m_connection, uid, message = std::move(message), done = std::move(done)]() mutable {
                c->sendTransaction(uid, std::move(message), std::move(done));
            });
        return;
    }
    // On disk before anything shows it: a write the app showed is never lost.
    auto kept = m_pending->append(uid, QByteArray::fromStdString(writes.dump()));
    // A write that could not be stored is neither shown nor sent; the caller just gets the error.
    if (!kept.ok())
        return done(kept.error(), false);
    // The mutations can be moved now because writes already holds their wire form. The overlay
    // goes in before the send is queued, so an answer cannot arrive ahead of it.
    m_cache->addPending(kept->sequence, uid, std::move(mutations), Clock::system().now(),
                        [done = std::move(done)](const Status& status) { done(status, false); });
    QMetaObject::invokeMethod(m_connection,
                              [c = m_connection, kept = *kept, uid, writes = std::move(writes)]() mutable {
                                  c->send(kept.sequence, kept.digest, uid, std::move(writes));
                              });
}

quint64 RemoteBackend::listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                                      std::shared_ptr<ListenerFlag> flag, DocumentCallback callback)
{
    const quint64 target = nextTarget++;
    RemoteCache::Listener listener;
    listener.client = std::move(client);
    listener.flag = std::move(flag);
    listener.document = path;
    listener.onDocument = std::move(callback);
    // Registered in the cache before the connection asks the server, so the first answer finds its
    // listener.
    m_cache->addListener(target, std::move(listener));
    QMetaObject::invokeMethod(m_connection, [c = m_connection, target, path = path.toString().toStdString()] {
        c->addListener(qint64(target), json{{"op", "listen"}, {"path", path}});
    });
    return target;
}

quint64 RemoteBackend::listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                                   std::shared_ptr<ListenerFlag> flag, QueryCallback callback)
{
    const quint64 target = nextTarget++;
    if (query.error) {
        const Error error = *query.error;
        // The error is queued rather than delivered here, so the caller has its registration
        // before the callback runs. If the context is already gone, nobody is told.
        if (QObject* context = client->context.data())
            QMetaObject::invokeMethod(
                context,
                [flag, callback, error] {
                    // Clearing the flag while testing it lets the error through once at most, and
                    // not at all if the listener was stopped first.
                    if (flag->active.exchange(false))
                        callback(error);
                },
                Qt::QueuedConnection);
        return target;
    }
    json request = listenRequest(query);
    RemoteCache::Listener listener;
    // What the server last said, kept by an earlier run: shown until it answers.
    listener.server = keptView(*m_pending, client->access ? uidOf(client->access()) : QString(), request);
    // Moved only now, because looking up the kept view above still needed client->access.
    listener.client = std::move(client);
    listener.flag = std::move(flag);
    listener.query = query;
    listener.onQuery = std::move(callback);
    m_cache->addListener(target, std::move(listener));
    QMetaObject::invokeMethod(m_connection, [c = m_connection, target, request = std::move(request)] {
        c->addListener(qint64(target), request);
    });
    return target;
}

void RemoteBackend::removeListener(quint64 id)
{
    // The cache forgets the listener at once, while the connection hears of it only when its
    // thread gets to the queued call.
    m_cache->removeListener(id);
    QMetaObject::invokeMethod(m_connection, [c = m_connection, id] { c->removeListener(qint64(id)); });
}

void RemoteBackend::detachClient(const ClientLink* client)
{
    // The cache drops the client's listeners in one call and returns their ids, which the
    // connection then removes one by one.
    for (quint64 id : m_cache->detachClient(client))
        QMetaObject::invokeMethod(m_connection, [c = m_connection, id] { c->removeListener(qint64(id)); });
}

} // namespace mk::docdb
