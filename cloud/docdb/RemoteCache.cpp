/*
 * Merges what the server says with the writes it has not answered yet, and posts each listener the
 * view that results. Server answers land in a listener's `server` and in `m_known`; writes wait in
 * `m_pending`. Nothing merged is stored as truth: each refresh replays the pending writes over the
 * server's state, compares the view with `delivered` and posts only a difference. One mutex guards
 * all this state, and methods ending in Locked expect it held. Listener callbacks are queued to
 * the client's thread and so run outside the lock, while `done` and the refusal handler run inside
 * it.
 */
#include "cloud/docdb/RemoteCache.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>

namespace mk::docdb {

namespace {

// Queued even when the caller is already on the client's thread, so a callback cannot run while
// this class holds its mutex. Qt keeps the order of calls queued to one object. With the context
// gone, the call is dropped.
void post(const ClientLink& client, std::function<void()> fn)
{
    if (QObject* context = client.context.data())
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// What the server said is kept per user: another user's sign-in on this
// machine never sees it.
QString knownKey(const QString& uid, const QString& path)
{
    // The separator keeps users apart: without it "ab" + "c/d" and "abc" + "/d" would share a key.
    // With an empty path the key is the prefix of all that user's entries, which cachedQuery
    // relies on: "u1\n" does not match a key of "u10".
    return uid + QLatin1Char('\n') + path;
}

// Asked anew on each use, so a listener follows the client's current sign-in. Without a caller the
// uid is empty, which acts as a user of its own in `m_known` and `m_pending`.
QString uidOf(const ClientLink& client)
{
    if (!client.access)
        return {};
    const Access access = client.access();
    return access.caller ? access.caller->uid : QString();
}

// Whether the client would see a difference: a write shown at once and then
// taken by the server changes nothing on the screen.
bool sameDocument(const DocumentSnapshot& a, const DocumentSnapshot& b)
{
    if (a.exists() != b.exists())
        return false;
    // Two missing documents are equal, and a shared record needs no field comparison. Version and
    // times are left out on purpose of the comparison below: they differ between an overlaid
    // record and the server's.
    if (!a.exists() || a.record() == b.record())
        return true;
    return a.data() == b.data();
}

// The changes that turn one delivered list into the next: removals first,
// then additions and modifications in the new order (a document that moved
// counts as modified), each index counted on the list as the changes before
// it left it.
std::vector<DocumentChange> changesBetween(const std::vector<DocumentSnapshot>& before,
                                           const std::vector<DocumentSnapshot>& after)
{
    std::vector<DocumentChange> changes;
    QHash<QString, const DocumentSnapshot*> next;
    next.reserve(qsizetype(after.size()));
    for (const auto& d : after)
        next.insert(d.path().toString(), &d);
    std::vector<DocumentSnapshot> working;
    working.reserve(before.size());
    // Stays put on a removal, since the later documents move down. From A, B, C to C, both A and B
    // are reported removed at index 0.
    qsizetype index = 0;
    for (const auto& d : before) {
        if (next.contains(d.path().toString())) {
            working.push_back(d);
            ++index;
            continue;
        }
        changes.push_back({DocumentChange::Type::removed, d, index, -1});
    }
    // Before each round, `working` matches `after` in its first i places. From A, B, C to C, A, B,
    // round 0 finds C at 2 and moves it to 0; A and B are then in place, so the whole reordering
    // is one change, modified from 2 to 0.
    for (qsizetype i = 0; i < qsizetype(after.size()); ++i) {
        const DocumentSnapshot& d = after[size_t(i)];
        if (i < qsizetype(working.size()) && working[size_t(i)].path() == d.path()) {
            if (!sameDocument(working[size_t(i)], d)) {
                working[size_t(i)] = d;
                changes.push_back({DocumentChange::Type::modified, d, i, i});
            }
            continue;
        }
        const auto at = std::find_if(working.begin() + std::min(i, qsizetype(working.size())), working.end(),
                                     [&](const DocumentSnapshot& w) { return w.path() == d.path(); });
        if (at != working.end()) {
            // Taken before the erase, which invalidates `at`.
            const qsizetype from = at - working.begin();
            working.erase(at);
            working.insert(working.begin() + std::min(i, qsizetype(working.size())), d);
            changes.push_back({DocumentChange::Type::modified, d, from, i});
        } else {
            working.insert(working.begin() + std::min(i, qsizetype(working.size())), d);
            changes.push_back({DocumentChange::Type::added, d, -1, i});
        }
    }
    return changes;
}

} // namespace

// The handler is called with the mutex held, here and in settle, so it must not call back into
// this cache. An empty handler leaves the stored refusals waiting for the next one.
void RemoteCache::setRefused(Refused refused)
{
    std::lock_guard lock(m_mutex);
    m_refused = std::move(refused);
    if (!m_refused)
        return;
    for (const auto& [error, mutations] : m_unreported)
        m_refused(error, mutations);
    m_unreported.clear();
}

// The order of calls is the order in which writes are laid over each other, so a later write must
// be added later.
void RemoteCache::addPending(qint64 sequence, const QString& uid, std::vector<Mutation> mutations, Timestamp at,
                             Settled done)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back({sequence, uid, std::move(mutations), at, std::move(done)});
    // Read from the queue because the parameter has been moved from. The write must be queued
    // first, or the refreshed views would not contain it.
    refreshTouchedLocked(m_pending.back().mutations);
}

// An unknown sequence is ignored, so settling the same write twice reports it once.
void RemoteCache::settle(qint64 sequence, const Status& status)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const Pending& p) { return p.sequence == sequence; });
    if (it == m_pending.end())
        return;
    // Moved out before the erase, as its mutations and `done` are still needed. The erase must
    // come before the refresh, which would otherwise lay the write over the views again.
    Pending settled = std::move(*it);
    m_pending.erase(it);
    // A refused write's overlay goes: its listeners fall back to the
    // server's state before its maker hears of the refusal.
    refreshTouchedLocked(settled.mutations);
    // A filled `status` means refused. The write's own `done` hears either outcome; without one, a
    // refusal goes to the handler or is kept for it, and a success ends silently. `done` runs
    // under the mutex too.
    if (settled.done)
        settled.done(status);
    else if (status && m_refused)
        m_refused(*status, settled.mutations);
    else if (status)
        m_unreported.emplace_back(*status, std::move(settled.mutations));
}

size_t RemoteCache::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

// A target already in use has its listener replaced. Without a `server` state nothing is posted
// until the first answer arrives.
void RemoteCache::addListener(quint64 target, Listener listener)
{
    std::lock_guard lock(m_mutex);
    // With a state kept from an earlier run, it shows at once.
    if (listener.server)
        noteKnownLocked(uidOf(*listener.client), *listener.server);
    auto [it, added] = m_listeners.insert_or_assign(target, std::move(listener));
    refreshLocked(it->second);
}

// Does not touch the listener's flag: a delivery already queued still runs unless `active` has
// been cleared by then.
void RemoteCache::removeListener(quint64 target)
{
    std::lock_guard lock(m_mutex);
    m_listeners.erase(target);
}

// Matches by the identity of the link object, not by its user, and returns the targets it erased.
std::vector<quint64> RemoteCache::detachClient(const ClientLink* client)
{
    std::lock_guard lock(m_mutex);
    std::vector<quint64> targets;
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        if (it->second.client.get() == client) {
            targets.push_back(it->first);
            it = m_listeners.erase(it);
        } else {
            ++it;
        }
    }
    return targets;
}

void RemoteCache::serverDocument(quint64 target, const DocumentSnapshot& doc)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listeners.find(target);
    // An answer may arrive after its listener was removed; it is dropped without updating
    // `m_known`.
    if (it == m_listeners.end())
        return;
    noteKnownLocked(uidOf(*it->second.client), {doc});
    it->second.server = std::vector<DocumentSnapshot>{doc};
    refreshLocked(it->second);
}

// `docs` is the full result, not a difference: whatever it lacks compared with the previous answer
// is taken to have left the query.
void RemoteCache::serverQuery(quint64 target, std::vector<DocumentSnapshot> docs, QStringList unreadable)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listeners.find(target);
    if (it == m_listeners.end())
        return;
    it->second.unreadable = std::move(unreadable);
    const QString uid = uidOf(*it->second.client);
    // Must run while `server` still holds the previous answer. Say that was A and B and now only A
    // comes: over the whole collection B is stored as null, so cachedDocument reports it missing;
    // over a filtered query B may still exist, so its entry is removed and cachedDocument has no
    // answer.
    if (it->second.server) {
        // A document that left the whole collection is gone; one that left a
        // narrower query is no longer known here.
        const QueryDefinition& q = it->second.query;
        const bool whole = q.filters.empty() && !q.limit && q.orderBy.empty();
        QSet<QString> now;
        for (const auto& d : docs)
            now.insert(d.path().toString());
        for (const auto& d : *it->second.server) {
            const QString key = d.path().toString();
            if (now.contains(key))
                continue;
            if (whole)
                m_known.insert(knownKey(uid, key), nullptr);
            else
                m_known.remove(knownKey(uid, key));
        }
    }
    // Done before `docs` is moved into the listener.
    noteKnownLocked(uid, docs);
    it->second.server = std::move(docs);
    refreshLocked(it->second);
}

void RemoteCache::listenFailed(quint64 target, const Error& error)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_listeners.find(target);
    if (it == m_listeners.end())
        return;
    const Listener& l = it->second;
    if (l.onDocument)
        post(*l.client, [flag = l.flag, cb = l.onDocument, error] {
            // Clearing the flag on the client's thread makes the error the last call: deliveries
            // queued earlier still run before it, and a listener already switched off hears
            // nothing. The callback and flag are copied into the closure, so erasing the listener
            // below does not affect them.
            if (flag->active.exchange(false))
                cb(error);
        });
    else
        post(*l.client, [flag = l.flag, cb = l.onQuery, error] {
            if (flag->active.exchange(false))
                cb(error);
        });
    m_listeners.erase(it);
}

// Unlike listenFailed, this leaves the flag, `server` and `delivered` as they are, so after the
// reconnect only an answer that changes the view is posted.
void RemoteCache::connectionLost(const Error& error)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [target, l] : m_listeners) {
        if (l.onDocument)
            post(*l.client, [flag = l.flag, cb = l.onDocument, error] {
                if (flag->active)
                    cb(error);
            });
        else
            post(*l.client, [flag = l.flag, cb = l.onQuery, error] {
                if (flag->active)
                    cb(error);
            });
    }
}

DocumentSnapshot RemoteCache::overlayDocument(const QString& uid, const DocumentSnapshot& server)
{
    std::lock_guard lock(m_mutex);
    noteKnownLocked(uid, {server});
    const QString key = server.path().toString();
    // Seeding the entry, even with a null record, makes the server's answer the base for the
    // overlay. If a pending write deletes the document, the entry ends null and the snapshot says
    // missing.
    Records working{{key, server.record()}};
    overlayLocked(uid, working, [&](const ResourcePath& p) { return p == server.path(); });
    return DocumentSnapshot(server.path(), working[key]);
}

// The server's documents are only the starting set: a pending write can add a document the server
// did not list or take out one it did.
QuerySnapshot RemoteCache::overlayQuery(const QString& uid, const QueryDefinition& query,
                                        const std::vector<DocumentSnapshot>& server)
{
    std::lock_guard lock(m_mutex);
    noteKnownLocked(uid, server);
    Records working;
    for (const auto& d : server)
        working.emplace(d.path().toString(), d.record());
    return QuerySnapshot(queryViewLocked(uid, query, working));
}

// No value means nothing is known; a snapshot without a record means the document is known to be
// missing. A lone pending update of an unknown document gives the former, a pending delete the
// latter.
std::optional<DocumentSnapshot> RemoteCache::cachedDocument(const QString& uid, const ResourcePath& path)
{
    std::lock_guard lock(m_mutex);
    const QString key = path.toString();
    Records working;
    if (const auto known = m_known.constFind(knownKey(uid, key)); known != m_known.cend()) {
        working.emplace(key, known.value());
    } else {
        // Unknown here: only a write that sets it whole tells what it is.
        const bool set = std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending& p) {
            return p.uid == uid && std::any_of(p.mutations.begin(), p.mutations.end(), [&](const Mutation& m) {
                       return m.path == path && m.kind != Mutation::Kind::update;
                   });
        });
        if (!set)
            return std::nullopt;
    }
    overlayLocked(uid, working, [&](const ResourcePath& p) { return p == path; });
    const auto it = working.find(key);
    return DocumentSnapshot(path, it == working.end() ? nullptr : it->second);
}

std::optional<QuerySnapshot> RemoteCache::cachedQuery(const QString& uid, const QueryDefinition& query)
{
    std::lock_guard lock(m_mutex);
    // An answered listener of this user on the collection, whatever its filters, is enough to
    // return a result, even an empty one. Pending writes alone are not.
    bool covered = std::any_of(m_listeners.begin(), m_listeners.end(), [&](const auto& entry) {
        return entry.second.server && !entry.second.document && entry.second.query.collection == query.collection &&
               uidOf(*entry.second.client) == uid;
    });
    Records working;
    const QString mine = knownKey(uid, QString());
    for (auto it = m_known.cbegin(); it != m_known.cend(); ++it) {
        // Null entries are documents known to be missing: they add nothing and do not count as
        // coverage. Comparing the direct parent keeps out documents of nested collections.
        if (it.value() && it.key().startsWith(mine) && it.value()->path.parentString() == query.collection.toString()) {
            working.emplace(it.value()->path.toString(), it.value());
            covered = true;
        }
    }
    if (!covered)
        return std::nullopt;
    return QuerySnapshot(queryViewLocked(uid, query, working));
}

// A missing document is stored as a null record, which is not the same as having no entry: null is
// an answer, no entry is ignorance.
void RemoteCache::noteKnownLocked(const QString& uid, const std::vector<DocumentSnapshot>& docs)
{
    for (const auto& d : docs)
        m_known.insert(knownKey(uid, d.path().toString()), d.record());
}

// Replays the writes in queue order, each on the result of the one before. With n = 1 from the
// server, a pending set to n = 5 and then an update of m to 2, the update starts from n = 5.
void RemoteCache::overlayLocked(const QString& uid, Records& working,
                                const std::function<bool(const ResourcePath&)>& applies) const
{
    for (const Pending& p : m_pending) {
        if (p.uid != uid)
            continue;
        for (const Mutation& m : p.mutations) {
            if (!applies(m.path))
                continue;
            const QString key = m.path.toString();
            std::shared_ptr<const DocumentRecord> base;
            bool knownBase = false;
            // `working` comes first because it carries the effect of earlier pending writes; the
            // known state would lose them.
            if (const auto w = working.find(key); w != working.end()) {
                base = w->second;
                knownBase = true;
            } else if (const auto k = m_known.constFind(knownKey(uid, key)); k != m_known.cend()) {
                base = k.value();
                knownBase = true;
            }
            // A change to fields of a document not known here: the server
            // tells what it becomes.
            if (!knownBase && m.kind == Mutation::Kind::update)
                continue;
            // applyMutation takes its argument over, and the queued write must stay whole because
            // every refresh replays it. The fixed `p.at` gives the same timestamps each time, so a
            // replay alone does not look like a change.
            Mutation copy = m;
            auto applied = applyMutation(base ? &base->data : nullptr, std::move(copy), p.at);
            if (!applied.ok())
                continue; // the server will refuse it too
            // An empty result is a delete. The null entry is kept rather than erased, or a later
            // write in the queue would fall back to the known state and bring the old fields back.
            if (!*applied) {
                working[key] = nullptr;
                continue;
            }
            // A fresh record, because the base is shared with `m_known` and with snapshots already
            // handed out.
            auto rec = std::make_shared<DocumentRecord>();
            rec->path = m.path;
            rec->data = std::move(**applied);
            rec->version = base ? base->version : 0;
            rec->createTime = base ? base->createTime : p.at;
            rec->updateTime = p.at;
            working[key] = std::move(rec);
        }
    }
}

// Needs `server` to be set, and to hold a snapshot for a document listener; refreshLocked checks
// the first before calling.
std::vector<DocumentSnapshot> RemoteCache::viewLocked(const Listener& listener) const
{
    const QString uid = uidOf(*listener.client);
    Records working;
    if (listener.document) {
        const QString key = listener.document->toString();
        const DocumentSnapshot& server = listener.server->front();
        working.emplace(key, server.record());
        overlayLocked(uid, working, [&](const ResourcePath& p) { return p == *listener.document; });
        return {DocumentSnapshot(*listener.document, working[key])};
    }
    for (const auto& d : *listener.server)
        working.emplace(d.path().toString(), d.record());
    return queryViewLocked(uid, listener.query, working);
}

// Changes `working` in place. Matching comes after the overlay, so under a filter n < 10 a
// document the server listed with n = 5 drops out once a pending write sets n to 12. Null records,
// deleted or missing, are skipped.
std::vector<DocumentSnapshot> RemoteCache::queryViewLocked(const QString& uid, const QueryDefinition& query,
                                                           Records& working) const
{
    overlayLocked(uid, working, [&](const ResourcePath& p) { return p.parentString() == query.collection.toString(); });
    std::vector<std::shared_ptr<const DocumentRecord>> docs;
    docs.reserve(working.size());
    for (const auto& [key, rec] : working)
        if (rec && query.matches(*rec))
            docs.push_back(rec);
    return query.arrange(std::move(docs));
}

void RemoteCache::refreshLocked(Listener& listener)
{
    if (!listener.server)
        return; // nothing from the server yet
    std::vector<DocumentSnapshot> view = viewLocked(listener);
    if (listener.document) {
        if (listener.delivered && sameDocument(listener.delivered->front(), view.front()))
            return;
        // Recorded when posted, not when the callback runs, so the next comparison starts from the
        // last delivery queued even if the client has not seen it yet.
        listener.delivered = view;
        post(*listener.client, [flag = listener.flag, cb = listener.onDocument, doc = view.front()] {
            if (flag->active)
                cb(doc);
        });
        return;
    }
    auto changes = changesBetween(listener.delivered ? *listener.delivered : std::vector<DocumentSnapshot>{}, view);
    // The first result is posted even when empty, so the client learns that there is nothing.
    // Later, a changed list of unreadable paths is enough for a delivery without document changes.
    if (listener.delivered && changes.empty() && listener.deliveredUnreadable == listener.unreadable)
        return;
    // Copied before `view` is moved into the snapshot below.
    listener.delivered = view;
    listener.deliveredUnreadable = listener.unreadable;
    QuerySnapshot snapshot(std::make_shared<const std::vector<DocumentSnapshot>>(std::move(view)), std::move(changes));
    snapshot.setUnreadablePaths(listener.unreadable);
    post(*listener.client, [flag = listener.flag, cb = listener.onQuery, snapshot] {
        if (flag->active)
            cb(snapshot);
    });
}

// Does not compare users: a listener of another user is worked out again, but overlayLocked skips
// the foreign write, so its view stays equal and nothing is posted.
void RemoteCache::refreshTouchedLocked(const std::vector<Mutation>& mutations)
{
    for (auto& entry : m_listeners) {
        auto& listener = entry.second;
        const bool touched = std::any_of(mutations.begin(), mutations.end(), [&](const Mutation& m) {
            return listener.document ? m.path == *listener.document
                                     : m.path.parentString() == listener.query.collection.toString();
        });
        if (touched)
            refreshLocked(listener);
    }
}

} // namespace mk::docdb
