// Delivery: each commit's changes matched against the live listeners, their
// results patched, and one snapshot per listener posted to its client's
// thread, joining the writes that come before it runs.
//
// A delivery adds no holder of a document beyond the listener's own list:
// the snapshot shares that list, a first delivery's changes (every document
// added, in order) are listed only when a reader asks, and the snapshot
// reaches the callback moved, not copied. A first load of a large
// collection so holds each decoded document once on the engine's side.
#include "cloud/docdb/EngineInternal.h"

namespace mk::docdb {

void Engine::announceLocked(const std::vector<Change>& changes)
{
    if (m_targets.empty())
        return;
    std::set<quint64> affected;
    QString collection;
    for (const Change& c : changes) {
        for (auto it = m_targetsByPath.constFind(c.path.toString());
             it != m_targetsByPath.cend() && it.key() == c.path.toString(); ++it) {
            Target& t = *m_targets.at(*it);
            t.document = c.after;
            affected.insert(*it);
        }
        // A batch's documents mostly share one collection.
        if (collection != c.path.parentString())
            collection = c.path.parentString().toString();
        const auto listeners = m_targetsByPath.equal_range(collection);
        if (listeners.first == listeners.second)
            continue;
        const QString docId = c.path.lastSegment();
        for (auto it = listeners.first; it != listeners.second; ++it) {
            const quint64 id = *it;
            Target& t = *m_targets.at(id);
            if (t.isRows) {
                patchRowsLocked(t, docId, c.after);
                affected.insert(id);
                continue;
            }
            const bool now = c.after && t.query.matches(*c.after);
            std::shared_ptr<const DocumentRecord> was;
            if (t.idOrdered()) {
                // The ordered list, patched below, is the index.
                was = t.held(docId);
            } else if (auto m = t.matches.find(docId); m != t.matches.end()) {
                if (now) {
                    was = std::exchange(m->second, c.after);
                } else {
                    was = std::move(m->second);
                    t.matches.erase(m);
                }
            } else if (now) {
                t.matches.emplace(docId, c.after);
            }
            if (was || now) {
                const qsizetype place = patchOrderedLocked(t, was, now ? c.after : nullptr);
                if (!t.query.limit) {
                    // A batch mostly lands in one collection: room for its
                    // documents up front spares the maps' repeated growth
                    // (both are emptied at the next delivery).
                    if (!affected.contains(id) && changes.size() > 1) {
                        t.touched.reserve(t.touched.size() + changes.size());
                        if (t.onlyInPlace)
                            t.inPlaceIndex.reserve(t.inPlaceIndex.size() + changes.size());
                    }
                    t.touched.try_emplace(docId, was);
                    if (place < 0)
                        t.onlyInPlace = false;
                    else if (t.onlyInPlace)
                        t.inPlaceIndex.insert_or_assign(docId, place);
                }
                affected.insert(id);
            }
        }
    }
    for (quint64 id : affected)
        if (auto it = m_targets.find(id); it != m_targets.end())
            deliverLocked(*it->second, changes, false);
}

void Engine::deliverLocked(Target& target, const std::vector<Change>& changes, bool initial)
{
    const Access access = target.client->access();
    if (!access.admin && !access.caller) {
        failTargetLocked(target, Error::permissionDenied());
        dropTargetLocked(target.id);
        return;
    }
    const bool callerChanged = target.checkedAsAdmin != access.admin || target.checkedFor != access.caller;
    target.checkedFor = access.caller;
    target.checkedAsAdmin = access.admin;

    if (target.isDocument) {
        if (!readableLocked(access, RuleOperation::get, target.document, target.path)) {
            failTargetLocked(target, Error::permissionDenied());
            dropTargetLocked(target.id);
            return;
        }
        auto flag = target.flag;
        auto callback = target.onDocument;
        postToClient(*target.client, [flag, callback, snapshot = DocumentSnapshot(target.path, target.document)] {
            if (flag->active)
                callback(snapshot);
        });
        return;
    }

    // Whether the rules must judge every delivered document again: the
    // caller changed, or something else in their tree did (rules may read
    // other documents there, such as a project's members); otherwise only
    // the changed documents need checking.
    const QString& collection = target.path.toString();
    const auto judgeWhole = [&] {
        bool full = initial || callerChanged;
        for (const Change& c : changes) {
            if (full)
                break;
            if (c.path.parentString() == collection)
                continue;
            full = c.path.size() >= 2 && target.path.size() >= 2 && c.path.segments()[0] == target.path.segments()[0] &&
                   c.path.segments()[1] == target.path.segments()[1];
        }
        return full;
    };

    if (target.isRows) {
        // The first state was judged whole as it was read.
        if (!access.admin && !initial) {
            Status refused;
            if (judgeWhole()) {
                refused = rowsAllowedLocked(access, target);
            } else {
                for (const Change& c : changes) {
                    if (!c.after || c.path.parentString() != collection)
                        continue;
                    const auto touch = target.rowsTouched.find(c.path.lastSegment());
                    if (touch == target.rowsTouched.end() || touch->second.now != c.after)
                        continue;
                    if (!readableLocked(access, RuleOperation::list, c.after, c.path)) {
                        refused = Error::permissionDenied();
                        break;
                    }
                }
            }
            if (refused) {
                failTargetLocked(target, *refused);
                dropTargetLocked(target.id);
                return;
            }
        }
    } else {
        const QueryDefinition& q = target.query;
        const std::vector<DocumentSnapshot>& all = *target.ordered;
        std::vector<DocumentSnapshot> limited;
        if (q.limit) {
            const size_t n = std::min(all.size(), size_t(std::max<qint64>(*q.limit, 0)));
            limited.assign(all.begin(), all.begin() + qsizetype(n));
            std::vector<const DocumentRecord*> window;
            window.reserve(limited.size());
            for (const auto& d : limited)
                window.push_back(d.record().get());
            if (!initial && window == target.lastWindow)
                return;
            target.lastWindow = std::move(window);
        }
        const std::vector<DocumentSnapshot>& docs = q.limit ? limited : all;

        if (!access.admin) {
            // Documents already delivered stay readable unless judgeWhole says.
            bool allowed = true;
            if (judgeWhole()) {
                allowed = queryAllowedLocked(access, q, docs);
            } else {
                for (const Change& c : changes) {
                    if (!c.after || c.path.parentString() != collection)
                        continue;
                    // Only documents the listener now holds are delivered.
                    if (target.held(c.path.lastSegment()) != c.after)
                        continue;
                    if (!(allowed = readableLocked(access, RuleOperation::list, c.after, c.path)))
                        break;
                }
            }
            if (!allowed) {
                failTargetLocked(target, Error::permissionDenied());
                dropTargetLocked(target.id);
                return;
            }
        }
    }

    // Writes that land before the queued delivery runs join it: it is built
    // when it runs, from the state then, so it never skips the final state
    // and stays ahead of the completions posted after it.
    if (target.queued)
        return;
    target.queued = true;
    QObject* context = target.client->context.data();
    if (!context)
        return;
    std::weak_ptr<Engine> weak = weak_from_this();
    QMetaObject::invokeMethod(
        context,
        [weak, id = target.id] {
            if (auto engine = weak.lock())
                engine->runDelivery(id);
        },
        Qt::QueuedConnection);
}

qsizetype Engine::patchOrderedLocked(Target& target, const std::shared_ptr<const DocumentRecord>& before,
                                     const std::shared_ptr<const DocumentRecord>& after)
{
    if (target.ordered.use_count() > 1)
        target.ordered = std::make_shared<std::vector<DocumentSnapshot>>(*target.ordered);
    std::vector<DocumentSnapshot>& list = *target.ordered;
    const QueryDefinition& q = target.query;
    const auto byOrder = [&q](const DocumentSnapshot& d, const DocumentRecord& r) { return q.less(*d.record(), r); };
    if (before) {
        auto it = std::lower_bound(list.begin(), list.end(), *before, byOrder);
        if (it != list.end() && it->record() == before) {
            if (after && !q.less(*after, *before) && !q.less(*before, *after)) {
                *it = DocumentSnapshot(after); // same place: no shift
                return it - list.begin();
            }
            list.erase(it);
        }
    }
    if (after)
        list.insert(std::lower_bound(list.begin(), list.end(), *after, byOrder), DocumentSnapshot(after));
    return -1;
}

void Engine::patchRowsLocked(Target& target, const QString& docId, const std::shared_ptr<const DocumentRecord>& after)
{
    bool found = false;
    const auto at = target.rowAt(docId, found);
    // The first change since the previous delivery says what it held.
    const auto [touch, first] = target.rowsTouched.try_emplace(docId);
    if (first)
        touch->second.wasHeld = found;
    touch->second.now = after;
    if (after && found)
        at->version = after->version;
    else if (after)
        target.rows.insert(at, {docId, after->version});
    else if (found)
        target.rows.erase(at);
}

std::optional<RowDelivery> Engine::takeRowDeliveryLocked(Target& target)
{
    RowDelivery delivery;
    delivery.first = std::exchange(target.initialPending, false);
    ById<Target::RowTouch> touched = std::move(target.rowsTouched);
    target.rowsTouched.clear();
    const ResourcePath::Children paths(target.path);
    delivery.changes.reserve(touched.size());
    for (auto& [docId, touch] : touched) {
        if (!touch.wasHeld && !touch.now)
            continue;
        DocumentChange change;
        change.type = !touch.now      ? DocumentChange::Type::removed
                      : touch.wasHeld ? DocumentChange::Type::modified
                                      : DocumentChange::Type::added;
        change.document = touch.now ? DocumentSnapshot(std::move(touch.now))
                                    : DocumentSnapshot(paths.child(docId), nullptr);
        delivery.changes.push_back(std::move(change));
    }
    if (!delivery.first && delivery.changes.empty())
        return std::nullopt;
    std::sort(delivery.changes.begin(), delivery.changes.end(),
              [](const DocumentChange& a, const DocumentChange& b) { return a.document.id() < b.document.id(); });
    return delivery;
}

namespace {

// Counts of set slots below a position, for the changes' running indices.
class Fenwick {
public:
    explicit Fenwick(size_t n) : m_tree(n + 1, 0) {}
    void add(size_t i, int delta)
    {
        for (++i; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }
    qsizetype before(size_t i) const
    {
        qsizetype sum = 0;
        for (; i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return sum;
    }

private:
    std::vector<int> m_tree;
};

} // namespace

std::optional<QuerySnapshot> Engine::takeDeliveryLocked(Target& target)
{
    const QueryDefinition& q = target.query;
    std::shared_ptr<const std::vector<DocumentSnapshot>> docs = target.ordered;
    ById<std::shared_ptr<const DocumentRecord>> touched = std::move(target.touched);
    target.touched.clear();
    if (q.limit) {
        const size_t n = std::min(docs->size(), size_t(std::max<qint64>(*q.limit, 0)));
        auto window = std::make_shared<std::vector<DocumentSnapshot>>(docs->begin(), docs->begin() + qsizetype(n));
        // A window changes by documents entering and leaving it too, so its
        // changes come from comparing it with the delivered one.
        std::map<QString, std::shared_ptr<const DocumentRecord>> now;
        for (const auto& d : *window)
            now.emplace(d.id(), d.record());
        for (const auto& d : target.deliveredWindow) {
            auto it = now.find(d.id());
            if (it == now.end() || it->second != d.record())
                touched.emplace(d.id(), d.record());
        }
        for (const auto& [id, record] : now)
            if (!touched.contains(id) &&
                std::none_of(target.deliveredWindow.begin(), target.deliveredWindow.end(),
                             [&r = record](const DocumentSnapshot& d) { return d.record() == r; }))
                touched.emplace(id, nullptr);
        target.deliveredWindow = *window;
        docs = std::move(window);
    }
    const bool initial = std::exchange(target.initialPending, false);
    const bool onlyInPlace = std::exchange(target.onlyInPlace, true);
    ById<qsizetype> inPlaceIndex = std::move(target.inPlaceIndex);
    target.inPlaceIndex.clear();
    std::vector<DocumentChange> changes;
    if (initial)
        return QuerySnapshot::allAdded(std::move(docs));
    if (!q.limit && onlyInPlace) {
        // Nothing moved: every touched document is a modification where it
        // stands, so its place is both its old and its new index.
        std::vector<qsizetype> places;
        places.reserve(inPlaceIndex.size());
        for (const auto& [id, place] : inPlaceIndex)
            if (touched.at(id) != (*docs)[size_t(place)].record())
                places.push_back(place);
        if (places.empty())
            return std::nullopt;
        std::sort(places.begin(), places.end());
        changes.reserve(places.size());
        for (qsizetype place : places)
            changes.push_back({DocumentChange::Type::modified, (*docs)[size_t(place)], place, place});
        return QuerySnapshot(std::move(docs), std::move(changes));
    }

    // Each changed document has an old version (the delivered one) and a new
    // one (in the list now). The running index of a version is the number of
    // unchanged documents before it plus the versions before it that are in
    // the list at that moment; both orders come from the query's order.
    struct Version {
        std::shared_ptr<const DocumentRecord> record;
        bool isNew = false;
        qsizetype unchangedBefore = 0;
        size_t slot = 0;
    };
    const std::vector<DocumentSnapshot>& list = *docs;
    const auto inList = [&](const QString& id) -> std::shared_ptr<const DocumentRecord> {
        if (q.limit) {
            for (const auto& d : list)
                if (d.id() == id)
                    return d.record();
            return nullptr;
        }
        return target.held(id);
    };
    std::vector<Version> versions;
    std::vector<std::shared_ptr<const DocumentRecord>> newOnes;
    for (const auto& [id, before] : touched) {
        auto after = inList(id);
        if (before == after)
            continue;
        if (before)
            versions.push_back({before, false});
        if (after) {
            versions.push_back({after, true});
            newOnes.push_back(after);
        }
    }
    if (versions.empty())
        return std::nullopt;
    const auto recordLess = [&q](const std::shared_ptr<const DocumentRecord>& a,
                                 const std::shared_ptr<const DocumentRecord>& b) { return q.less(*a, *b); };
    std::sort(newOnes.begin(), newOnes.end(), recordLess);
    const auto byOrder = [&q](const DocumentSnapshot& d, const DocumentRecord& r) { return q.less(*d.record(), r); };
    for (Version& v : versions) {
        const qsizetype inListBefore = std::lower_bound(list.begin(), list.end(), *v.record, byOrder) - list.begin();
        const qsizetype newBefore = std::lower_bound(newOnes.begin(), newOnes.end(), v.record, recordLess) -
                                    newOnes.begin();
        v.unchangedBefore = inListBefore - newBefore;
    }
    // Two versions of one document tie in the order only when their sort
    // values are equal; the old one goes first.
    std::vector<size_t> byPlace(versions.size());
    for (size_t i = 0; i < byPlace.size(); ++i)
        byPlace[i] = i;
    std::sort(byPlace.begin(), byPlace.end(), [&](size_t a, size_t b) {
        if (q.less(*versions[a].record, *versions[b].record))
            return true;
        if (q.less(*versions[b].record, *versions[a].record))
            return false;
        return !versions[a].isNew && versions[b].isNew;
    });
    Fenwick present(versions.size());
    for (size_t i = 0; i < byPlace.size(); ++i) {
        versions[byPlace[i]].slot = i;
        if (!versions[byPlace[i]].isNew)
            present.add(i, 1);
    }
    const auto indexOf = [&](const Version& v) { return v.unchangedBefore + present.before(v.slot); };

    // Removals first in their old order, then additions and modifications in
    // the new order.
    std::map<QString, size_t> oldOf;
    std::vector<size_t> removed;
    std::vector<size_t> arriving;
    for (size_t i : byPlace) {
        const Version& v = versions[i];
        if (!v.isNew)
            oldOf.emplace(v.record->path.lastSegment(), i);
    }
    std::set<QString> stays;
    for (size_t i : byPlace)
        if (versions[i].isNew) {
            arriving.push_back(i);
            stays.insert(versions[i].record->path.lastSegment());
        }
    for (size_t i : byPlace)
        if (!versions[i].isNew && !stays.contains(versions[i].record->path.lastSegment()))
            removed.push_back(i);
    changes.reserve(removed.size() + arriving.size());
    for (size_t i : removed) {
        const Version& v = versions[i];
        changes.push_back({DocumentChange::Type::removed, DocumentSnapshot(v.record), indexOf(v), -1});
        present.add(v.slot, -1);
    }
    for (size_t i : arriving) {
        const Version& v = versions[i];
        DocumentChange change{DocumentChange::Type::added, DocumentSnapshot(v.record), -1, -1};
        if (auto old = oldOf.find(v.record->path.lastSegment()); old != oldOf.end()) {
            const Version& was = versions[old->second];
            change.type = DocumentChange::Type::modified;
            change.oldIndex = indexOf(was);
            present.add(was.slot, -1);
        }
        present.add(v.slot, 1);
        change.newIndex = indexOf(v);
        changes.push_back(std::move(change));
    }
    return QuerySnapshot(std::move(docs), std::move(changes));
}

void Engine::runDelivery(quint64 id)
{
    std::optional<QuerySnapshot> snapshot;
    std::optional<RowDelivery> rows;
    std::shared_ptr<ListenerFlag> flag;
    QueryCallback callback;
    RowCallback rowCallback;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_targets.find(id);
        if (it == m_targets.end())
            return;
        Target& target = *it->second;
        target.queued = false;
        if (target.isRows) {
            rows = takeRowDeliveryLocked(target);
            if (rows)
                rows->unreadable = target.unreadable;
            flag = target.flag;
            rowCallback = target.onRows;
        } else {
            snapshot = takeDeliveryLocked(target);
            if (snapshot)
                snapshot->setUnreadablePaths(target.unreadable);
            flag = target.flag;
            callback = target.onQuery;
        }
    }
    if (rows && flag->active)
        rowCallback(Result<RowDelivery>(std::move(*rows)));
    // Handed over whole, not copied: the first delivery of a large
    // collection holds a document per row.
    if (snapshot && flag->active)
        callback(Result<QuerySnapshot>(std::move(*snapshot)));
}

} // namespace mk::docdb
