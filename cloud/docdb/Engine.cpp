#include "cloud/docdb/Engine.h"

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/Storage.h"
#include "cloud/docdb/ValueCodec.h"

#include <QMetaObject>
#include <algorithm>
#include <unordered_map>
#include <utility>

namespace mk::docdb {

namespace {

// A kept write sent behind one of its device's that is not applied yet: it
// must not overtake it, and goes again once that one is in.
Error waitsForEarlierWrite()
{
    return Error::aborted(QStringLiteral("An earlier write from this device has not been applied yet; it goes first."));
}

// Not noexcept on purpose: libstdc++ then keeps each node's hash, so a
// lookup or a rehash over thousands of ids compares stored hashes instead of
// hashing the neighbours' ids again (a batch touches every id several times).
struct IdHash {
    size_t operator()(const QString& id) const { return qHash(id); }
};

// Documents by id, where no order is needed.
template <typename T>
using ById = std::unordered_map<QString, T, IdHash>;

} // namespace

struct Engine::Target {
    quint64 id = 0;
    std::shared_ptr<const ClientLink> client;
    std::shared_ptr<ListenerFlag> flag;
    bool isDocument = false;
    // The document's path, or the query's collection.
    ResourcePath path;
    QueryDefinition query;
    DocumentCallback onDocument;
    QueryCallback onQuery;
    // The live result, kept so a write only re-evaluates the documents it
    // touched: the document itself, or every matching document by id.
    std::shared_ptr<const DocumentRecord> document;
    // The matches in the query's order, before any limit: patched per write
    // and shared with the snapshots that deliver it (copied only when a
    // snapshot still holds it).
    std::shared_ptr<std::vector<DocumentSnapshot>> ordered;
    // The matches by id, for a query with an order of its own. Without one
    // the ordered list is in id order already and is searched instead: a
    // second index of a large collection would cost a node per document
    // on every listener's first load.
    ById<std::shared_ptr<const DocumentRecord>> matches;
    bool idOrdered() const { return query.orderBy.empty(); }
    // The match with this id, or null.
    std::shared_ptr<const DocumentRecord> held(const QString& docId) const
    {
        if (!idOrdered()) {
            const auto it = matches.find(docId);
            return it == matches.end() ? nullptr : it->second;
        }
        const auto at = std::lower_bound(
            ordered->begin(), ordered->end(), docId,
            [](const DocumentSnapshot& d, const QString& key) { return d.path().segments().last() < key; });
        return at != ordered->end() && at->path().segments().last() == docId ? at->record() : nullptr;
    }
    // Every match, in no particular order.
    template <typename Visit>
    void forEachMatch(Visit&& visit) const
    {
        if (idOrdered()) {
            for (const DocumentSnapshot& d : *ordered)
                visit(d.record());
        } else {
            for (const auto& [docId, record] : matches)
                visit(record);
        }
    }
    // Since the previous delivery: each changed document's record as that
    // delivery had it (null when it did not hold it).
    ById<std::shared_ptr<const DocumentRecord>> touched;
    // Whether, since the previous delivery, the ordered list only had
    // documents replaced where they stood; then each touched document's
    // place in it is its place now and in the previous delivery alike.
    bool onlyInPlace = true;
    ById<qsizetype> inPlaceIndex;
    // What a limited query delivered last, to compare the next window with.
    std::vector<DocumentSnapshot> deliveredWindow;
    // A delivery is queued on the client's thread; later writes join it.
    bool queued = false;
    bool initialPending = true;
    // What a limited query delivered last, to skip deliveries when a change
    // falls outside its window.
    std::vector<const DocumentRecord*> lastWindow;
    // Who the delivered documents were last checked for.
    std::optional<CallerIdentity> checkedFor;
    bool checkedAsAdmin = false;
};

namespace {

// Index entries name their kind in front of the field path.
QString indexFieldName(const Filter& f)
{
    return (f.op == Filter::Op::equal ? QLatin1Char('=') : QLatin1Char('[')) + f.field.toString();
}

QList<QByteArray> indexKeys(const Map& data, const QString& field)
{
    const Value* v = valueAt(data, FieldPath(field.mid(1).split(QLatin1Char('.'))));
    if (!v)
        return {};
    if (field.startsWith(QLatin1Char('=')))
        return {codec::encodeIndexKey(*v)};
    QList<QByteArray> keys;
    if (const Array* a = v->asArray())
        for (const Value& e : *a) {
            QByteArray key = codec::encodeIndexKey(e);
            if (!keys.contains(key))
                keys << key;
        }
    return keys;
}

void post(const ClientLink& client, std::function<void()> fn)
{
    if (QObject* context = client.context.data())
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

Error damaged(const ResourcePath& path, const Error& error)
{
    return Error::dataLoss(
        QStringLiteral("The stored document %1 cannot be read: %2").arg(path.toString(), error.message));
}

} // namespace

Engine::Engine(std::unique_ptr<DocumentStorage> storage, const Clock& clock, qint64 lastVersion)
    : m_storage(std::move(storage)), m_clock(clock), m_rules(Rules::defaults()), m_lastVersion(lastVersion)
{
}

Engine::~Engine() = default;

Result<std::shared_ptr<Engine>> Engine::open(const QString& file, const Clock& clock)
{
    auto storage = Storage::open(file);
    if (!storage.ok())
        return storage.error();
    return open(std::unique_ptr<DocumentStorage>(std::move(*storage)), clock);
}

Result<std::shared_ptr<Engine>> Engine::open(std::unique_ptr<DocumentStorage> storage, const Clock& clock)
{
    auto last = storage->lastVersion();
    if (!last.ok())
        return last.error();
    auto indexed = storage->indexedFields();
    if (!indexed.ok())
        return indexed.error();
    std::shared_ptr<Engine> engine(new Engine(std::move(storage), clock, *last));
    for (const auto& f : *indexed)
        engine->m_indexed[f.collection].append(f.field);
    return engine;
}

std::shared_ptr<Engine> Engine::inMemory(const Clock& clock)
{
    auto engine = open(QString(), clock);
    if (!engine.ok())
        qFatal("cannot create an in-memory document database: %s", qPrintable(engine.error().message));
    return *engine;
}

Status Engine::backupTo(const QString& file)
{
    std::lock_guard lock(m_mutex);
    return m_storage->backupTo(file);
}

void Engine::setRules(Rules rules)
{
    std::lock_guard lock(m_mutex);
    m_rules = std::move(rules);
}

Result<std::shared_ptr<const DocumentRecord>> Engine::loadLocked(const ResourcePath& path)
{
    auto row = m_storage->load(path.parentString(), path.lastSegmentView());
    if (!row.ok())
        return row.error();
    if (!*row)
        return std::shared_ptr<const DocumentRecord>();
    auto data = codec::decodeDocument((*row)->data);
    if (!data.ok())
        return damaged(path, data.error());
    return std::shared_ptr<const DocumentRecord>(std::make_shared<DocumentRecord>(
        DocumentRecord{path, std::move(*data), (*row)->version, Timestamp::fromMicros((*row)->createTime),
                       Timestamp::fromMicros((*row)->updateTime)}));
}

Result<std::vector<std::shared_ptr<const DocumentRecord>>> Engine::matchLocked(const QueryDefinition& query)
{
    const QString collection = query.collection.toString();
    std::vector<std::shared_ptr<const DocumentRecord>> out;
    std::optional<Error> damage;
    // Every document's path shares the collection's segments.
    const ResourcePath::Children paths(query.collection);
    const auto take = [&](const QString& id, QByteArrayView bytes, qint64 version, qint64 createTime,
                          qint64 updateTime) {
        ResourcePath path = paths.child(id);
        auto data = codec::decodeDocument(bytes, id);
        if (!data.ok()) {
            damage = damaged(path, data.error());
            return false;
        }
        auto record = std::make_shared<DocumentRecord>(DocumentRecord{std::move(path), std::move(*data), version,
                                                                      Timestamp::fromMicros(createTime),
                                                                      Timestamp::fromMicros(updateTime)});
        if (query.matches(*record))
            out.push_back(std::move(record));
        return true;
    };
    if (query.filters.empty()) {
        // The whole collection: each row is decoded where the storage holds
        // it, without a copy of every row first.
        auto err = m_storage->visitAll(collection, [&](const DocumentStorage::RowView& row) {
            return take(QString::fromUtf8(row.id), row.data, row.version, row.createTime, row.updateTime);
        });
        if (damage)
            return *damage;
        if (err)
            return *err;
        return out;
    }
    const Filter& first = query.filters.front();
    const QString field = indexFieldName(first);
    if (auto err = ensureIndexedLocked(collection, field))
        return *err;
    auto rows = m_storage->lookup(collection, field, codec::encodeIndexKey(first.value));
    if (!rows.ok())
        return rows.error();
    out.reserve(rows->size());
    for (auto& row : *rows)
        if (!take(row.id, row.data, row.version, row.createTime, row.updateTime))
            return *damage;
    return out;
}

Status Engine::ensureIndexedLocked(const QString& collection, const QString& field)
{
    if (m_indexed.value(collection).contains(field))
        return std::nullopt;
    // Inside a transaction the caller already holds, the entries join it.
    const bool own = !m_inTransaction;
    if (own) {
        if (auto err = m_storage->begin())
            return err;
    }
    const auto abandon = [&] {
        if (own)
            m_storage->rollback();
    };
    // Listed once the transaction holds the storage: no write can slip in
    // between the listing and the mark (another process's, on a shared one).
    auto rows = m_storage->list(collection);
    if (!rows.ok()) {
        abandon();
        return rows.error();
    }
    for (const auto& row : *rows) {
        auto data = codec::decodeDocument(row.data);
        if (!data.ok())
            continue; // a damaged document is reported when it is read, not here
        for (const QByteArray& key : indexKeys(*data, field)) {
            if (auto err = m_storage->addIndexEntry(collection, field, key, row.id)) {
                abandon();
                return err;
            }
        }
    }
    if (auto err = m_storage->markIndexed(collection, field)) {
        abandon();
        return err;
    }
    if (own) {
        if (auto err = m_storage->commit()) {
            m_storage->rollback();
            return err;
        }
    }
    m_indexed[collection].append(field);
    return std::nullopt;
}

Status Engine::writeIndexLocked(QStringView collection, QStringView id, const Map* before, const Map* after)
{
    if (m_indexed.isEmpty())
        return std::nullopt;
    const auto it = m_indexed.constFind(collection.toString());
    if (it == m_indexed.constEnd())
        return std::nullopt;
    for (const QString& field : *it) {
        const QList<QByteArray> oldKeys = before ? indexKeys(*before, field) : QList<QByteArray>();
        const QList<QByteArray> newKeys = after ? indexKeys(*after, field) : QList<QByteArray>();
        for (const QByteArray& key : oldKeys)
            if (!newKeys.contains(key))
                if (auto err = m_storage->removeIndexEntry(collection, field, key, id))
                    return err;
        for (const QByteArray& key : newKeys)
            if (!oldKeys.contains(key))
                if (auto err = m_storage->addIndexEntry(collection, field, key, id))
                    return err;
    }
    return std::nullopt;
}

bool Engine::allowedLocked(const Access& access, RuleOperation op, const ResourcePath& path, const Map* oldData,
                           const Map* newData, const std::function<std::optional<Map>(const ResourcePath&)>& lookup,
                           const std::function<std::optional<Map>(const ResourcePath&)>& lookupBefore)
{
    if (access.admin)
        return true;
    if (!access.caller)
        return false;
    return m_rules.allows(RuleRequest{*access.caller, op, path, oldData, newData, lookup, lookupBefore});
}

std::optional<Map> Engine::loadOnceLocked(LoadedDocuments& loaded, const ResourcePath& path)
{
    const QString key = path.toString();
    auto it = loaded.constFind(key);
    if (it == loaded.constEnd()) {
        auto r = loadLocked(path);
        it = loaded.insert(key, r.ok() ? *r : nullptr);
    }
    return *it ? std::optional<Map>((*it)->data) : std::nullopt;
}

bool Engine::readableLocked(const Access& access, RuleOperation op, const std::shared_ptr<const DocumentRecord>& doc,
                            const ResourcePath& path)
{
    if (access.admin)
        return true;
    const auto lookup = [this](const ResourcePath& p) -> std::optional<Map> {
        auto r = loadLocked(p);
        if (!r.ok() || !*r)
            return std::nullopt;
        return (*r)->data;
    };
    return allowedLocked(access, op, path, doc ? &doc->data : nullptr, nullptr, lookup, lookup);
}

Result<DocumentSnapshot> Engine::get(const Access& access, const ResourcePath& path)
{
    if (!path.isValid())
        return *path.error();
    if (!path.isDocument())
        return Error::invalidArgument(QStringLiteral("Not a document path: %1").arg(path.toString()));
    std::lock_guard lock(m_mutex);
    if (auto fault = m_faultHooks ? m_faultHooks->takeGetFault(path) : std::nullopt)
        return *fault;
    if (!access.admin && !access.caller)
        return Error::permissionDenied();
    auto record = loadLocked(path);
    if (!record.ok())
        return record.error();
    if (!readableLocked(access, RuleOperation::get, *record, path))
        return Error::permissionDenied();
    return DocumentSnapshot(path, *record);
}

bool Engine::queryAllowedLocked(const Access& access, const QueryDefinition& query,
                                const std::vector<DocumentSnapshot>& docs)
{
    if (access.admin)
        return true;
    // A query is allowed only when every document it returns is readable.
    // Nothing changes while it is judged: each document the rules look up is
    // read once for all of them.
    if (!docs.empty()) {
        LoadedDocuments seen;
        const std::function<std::optional<Map>(const ResourcePath&)> lookup = [&](const ResourcePath& p) {
            return loadOnceLocked(seen, p);
        };
        for (const auto& doc : docs)
            if (!allowedLocked(access, RuleOperation::list, doc.path(), doc.record() ? &doc.record()->data : nullptr,
                               nullptr, lookup, lookup))
                return false;
        return true;
    }
    // An empty result must not tell a caller whether someone else's
    // collection has documents, so the rules judge a stand-in document that
    // has just what the filters demand, as the hosted database judges the
    // query itself.
    auto probe = std::make_shared<DocumentRecord>();
    probe->path = query.collection.child(QStringLiteral("__query__"));
    for (const Filter& f : query.filters)
        setValueAt(probe->data, f.field, f.op == Filter::Op::equal ? f.value : Value(Array{f.value}));
    return readableLocked(access, RuleOperation::list, probe, probe->path);
}

Result<QuerySnapshot> Engine::runQuery(const Access& access, const QueryDefinition& query)
{
    if (query.error)
        return *query.error;
    if (!query.collection.isValid())
        return *query.collection.error();
    if (!query.collection.isCollection())
        return Error::invalidArgument(QStringLiteral("Not a collection path: %1").arg(query.collection.toString()));
    std::lock_guard lock(m_mutex);
    if (auto fault = m_faultHooks ? m_faultHooks->takeGetFault(query.collection) : std::nullopt)
        return *fault;
    if (!access.admin && !access.caller)
        return Error::permissionDenied();
    auto matched = matchLocked(query);
    if (!matched.ok())
        return matched.error();
    std::vector<DocumentSnapshot> docs = query.arrange(std::move(*matched));
    if (!queryAllowedLocked(access, query, docs))
        return Error::permissionDenied();
    return QuerySnapshot(std::move(docs));
}

const Engine::Target* Engine::completeViewLocked(QStringView collection) const
{
    if (m_targets.empty())
        return nullptr;
    const QString key = collection.toString();
    for (auto it = m_targetsByPath.constFind(key); it != m_targetsByPath.cend() && it.key() == key; ++it) {
        const Target& t = *m_targets.at(*it);
        // Without filters or an order every document of the collection
        // matches, so the live result holds the whole collection as stored.
        if (!t.isDocument && t.query.filters.empty() && t.query.orderBy.empty())
            return &t;
    }
    return nullptr;
}

Status Engine::resolveBeforeLocked(std::vector<Change>& changes)
{
    const auto setBefore = [](Change& c, std::shared_ptr<const DocumentRecord> record) {
        c.before = std::move(record);
        c.after = c.before;
    };
    const auto loadOne = [&](Change& c) -> Status {
        auto loaded = loadLocked(c.path);
        if (!loaded.ok())
            return loaded.error();
        setBefore(c, std::move(*loaded));
        return std::nullopt;
    };
    const auto fromView = [&](const Target& view, Change& c) { setBefore(c, view.held(c.path.lastSegment())); };
    // A single write reads its document directly: a probe or a scan would
    // cost as much as the read.
    if (changes.size() == 1) {
        if (const Target* view = completeViewLocked(changes.front().path.parentString())) {
            fromView(*view, changes.front());
            return std::nullopt;
        }
        return loadOne(changes.front());
    }

    // The batch's documents by collection, in the order first met.
    QHash<QStringView, std::vector<size_t>> byCollection;
    std::vector<QStringView> order;
    for (size_t i = 0; i < changes.size(); ++i) {
        const QStringView collection = changes[i].path.parentString();
        auto& group = byCollection[collection];
        if (group.empty())
            order.push_back(collection);
        group.push_back(i);
    }
    for (const QStringView collection : order) {
        const std::vector<size_t>& group = byCollection[collection];
        // A collection somebody listens to whole is in memory already.
        if (const Target* view = completeViewLocked(collection)) {
            for (size_t i : group)
                fromView(*view, changes[i]);
            continue;
        }
        // A batch that fills a new collection need not read each document's
        // previous state: one probe shows there is none, and the write
        // transaction keeps it so.
        auto has = m_storage->hasDocuments(collection);
        if (!has.ok())
            return has.error();
        if (!*has)
            continue;
        std::vector<bool> found(group.size(), false);
        if (group.size() >= kScanBatchMin) {
            // Many documents of one collection: one pass over their id range
            // reads them in storage order, several times cheaper per document
            // than a lookup each, unless the range is mostly other documents.
            std::vector<QByteArray> ids;
            ids.reserve(group.size());
            QHash<QByteArrayView, size_t> wanted;
            wanted.reserve(qsizetype(group.size()));
            for (size_t k = 0; k < group.size(); ++k) {
                ids.push_back(changes[group[k]].path.lastSegmentView().toUtf8());
                wanted.insert(ids.back(), k);
            }
            // Byte order, as SQLite's binary collation compares ids.
            const auto [first, last] = std::minmax_element(ids.begin(), ids.end());
            std::optional<Error> damage;
            const qsizetype budget = qsizetype(group.size()) * 4 + 64;
            qsizetype scanned = 0;
            bool interrupted = false;
            auto err = m_storage->scan(collection, *first, *last, [&](const DocumentStorage::RowView& row) {
                if (++scanned > budget) {
                    interrupted = true;
                    return false;
                }
                const auto hit = wanted.constFind(row.id);
                if (hit == wanted.constEnd())
                    return true;
                const size_t k = *hit;
                Change& c = changes[group[k]];
                auto data = codec::decodeDocument(row.data);
                if (!data.ok()) {
                    damage = damaged(c.path, data.error());
                    return false;
                }
                setBefore(c, std::make_shared<DocumentRecord>(DocumentRecord{c.path, std::move(*data), row.version,
                                                                             Timestamp::fromMicros(row.createTime),
                                                                             Timestamp::fromMicros(row.updateTime)}));
                found[k] = true;
                return true;
            });
            if (damage)
                return damage;
            if (err)
                return err;
            // A finished pass also proves which documents are missing; an
            // interrupted one leaves the rest to single reads.
            if (!interrupted)
                continue;
        }
        for (size_t k = 0; k < group.size(); ++k)
            if (!found[k])
                if (auto err = loadOne(changes[group[k]]))
                    return err;
    }
    return std::nullopt;
}

Status Engine::stageLocked(const Access& access, std::vector<Mutation>& mutations,
                           const std::vector<ReadVersion>& reads, bool* conflict, Timestamp now, qint64 version,
                           std::vector<Change>& changes, QHash<QStringView, size_t>& changeIndex,
                           const QHash<QString, std::shared_ptr<const DocumentRecord>>* earlier)
{
    if (conflict) {
        bool changed = m_faultHooks && m_faultHooks->takeTransactionRetry();
        for (const ReadVersion& read : reads) {
            auto current = loadLocked(read.path);
            if (!current.ok())
                return current.error();
            // The caller may see what it read before anything about it is
            // compared: a conflict would otherwise tell whether another
            // user's document exists, and at which version.
            const bool readable = readableLocked(access, RuleOperation::get, *current, read.path);
            if (read.version == ReadVersion::kRefused) {
                // Refused then: only a document the caller may now read has
                // changed for it.
                changed = changed || readable;
                continue;
            }
            if (!readable)
                return Error::permissionDenied();
            if ((*current ? (*current)->version : 0) != read.version)
                changed = true;
        }
        if (changed) {
            *conflict = true;
            return Error::aborted(QStringLiteral("A document the transaction read changed before it committed."));
        }
    }

    // Apply every mutation in memory first; nothing is written unless all of
    // them apply, and nothing is committed unless all are allowed.
    changes.reserve(mutations.size());
    // Each document's change by its path: one past its index, so that the
    // zero a lookup inserts means "not in the batch yet" and a path is hashed
    // once. Keyed by views of the changes' paths, which outlive the map.
    changeIndex.reserve(qsizetype(mutations.size()));
    // Every document the batch touches gets its change first, so that the
    // previous states can be fetched together (see resolveBeforeLocked).
    std::vector<size_t> slotOf;
    slotOf.reserve(mutations.size());
    for (Mutation& m : mutations) {
        size_t& slot = changeIndex[m.path.toString()];
        if (!slot) {
            changes.push_back({m.path, nullptr, nullptr});
            slot = changes.size();
        }
        slotOf.push_back(slot);
    }
    if (auto err = resolveBeforeLocked(changes))
        return err;
    if (earlier && !earlier->isEmpty()) {
        // Listeners' live results do not hold the group's earlier commits
        // yet; their documents are known here.
        for (Change& c : changes)
            if (auto it = earlier->constFind(c.path.toString()); it != earlier->constEnd())
                c.before = c.after = *it;
    }
    for (size_t i = 0; i < mutations.size(); ++i) {
        Mutation& m = mutations[i];
        const size_t slot = slotOf[i];
        Change& change = changes[slot - 1];
        (m.kind == Mutation::Kind::remove ? change.removes : change.writes) = true;
        // The data moves into the new document; the path and kind stay.
        // What a write cannot do to a document (update a missing one, nest
        // too deeply once merged) tells what is stored: only a caller that
        // may read it hears why, any other is refused as the rules would.
        const auto refusedUnlessReadable = [&](Error error) -> Error {
            if (access.admin || readableLocked(access, RuleOperation::get, change.before, change.path))
                return error;
            return Error::permissionDenied();
        };
        auto applied = applyMutation(change.after ? &change.after->data : nullptr, std::move(m), now);
        if (!applied.ok())
            return refusedUnlessReadable(applied.error());
        // The change holds the path from here on; letting the mutation's
        // go now, while it is in cache, spares a cold pass at the end.
        m.path = ResourcePath();
        if (!*applied) {
            change.after.reset();
            continue;
        }
        if (codec::depthOf(**applied) > codec::maxDepth)
            return refusedUnlessReadable(Error::invalidArgument(
                QStringLiteral("The document %1 nests too deeply.").arg(change.path.toString())));
        const Timestamp created = change.after ? change.after->createTime : now;
        change.after = std::make_shared<DocumentRecord>(
            DocumentRecord{change.path, std::move(**applied), version, created, now});
    }
    return std::nullopt;
}

Status Engine::judgeLocked(const Access& access, std::vector<Change>& changes,
                           const QHash<QStringView, size_t>& changeIndex,
                           const std::function<Status(Change&)>& accepted)
{
    // Rules see each document before and after the whole batch, and read
    // other documents as the batch leaves them. A document of the batch is
    // answered from memory, or, once written and let go (see `accepted`),
    // read back from the transaction, which then holds its final state.
    // Documents outside the batch stay as they are while it is judged, so
    // each is read and decoded once however many rules ask for it (a
    // shared tree's rules ask for its information at every document).
    LoadedDocuments outside;
    const auto readOutside = [&](const ResourcePath& p) { return loadOnceLocked(outside, p); };
    const std::function<std::optional<Map>(const ResourcePath&)> lookup =
        [&](const ResourcePath& p) -> std::optional<Map> {
        if (auto it = changeIndex.constFind(p.toString()); it != changeIndex.constEnd() && !changes[*it - 1].released) {
            const auto& after = changes[*it - 1].after;
            return after ? std::optional<Map>(after->data) : std::nullopt;
        }
        if (changeIndex.contains(p.toString())) {
            auto r = loadLocked(p);
            if (!r.ok() || !*r)
                return std::nullopt;
            return (*r)->data;
        }
        return readOutside(p);
    };
    // The state before the batch: a document of the batch keeps its earlier
    // record (never let go), any other is read before the batch touches it,
    // which only the batch's own documents do.
    const std::function<std::optional<Map>(const ResourcePath&)> lookupBefore =
        [&](const ResourcePath& p) -> std::optional<Map> {
        if (auto it = changeIndex.constFind(p.toString()); it != changeIndex.constEnd()) {
            const auto& before = changes[*it - 1].before;
            return before ? std::optional<Map>(before->data) : std::nullopt;
        }
        return readOutside(p);
    };
    for (Change& c : changes) {
        if (!access.admin) {
            const Map* oldData = c.before ? &c.before->data : nullptr;
            const Map* newData = c.after ? &c.after->data : nullptr;
            if ((c.removes &&
                 !allowedLocked(access, RuleOperation::remove, c.path, oldData, newData, lookup, lookupBefore)) ||
                (c.writes && !allowedLocked(access, c.before ? RuleOperation::update : RuleOperation::create, c.path,
                                            oldData, newData, lookup, lookupBefore)))
                return Error::permissionDenied();
        }
        if (c.after) {
            codec::encodeDocumentInto(m_encoded, c.after->data);
            if (m_encoded.size() > kMaxDocumentBytes)
                return Error::invalidArgument(
                    QStringLiteral("The document %1 is %2 bytes encoded; at most %3 are allowed.")
                        .arg(c.path.toString())
                        .arg(m_encoded.size())
                        .arg(kMaxDocumentBytes));
        }
        if (auto err = accepted(c))
            return err;
    }
    return std::nullopt;
}

Status Engine::writeChangeLocked(const Change& c, qint64 version, bool encoded)
{
    const QStringView collection = c.path.parentString();
    const QStringView id = c.path.lastSegmentView();
    Status err;
    if (c.after) {
        if (!encoded)
            codec::encodeDocumentInto(m_encoded, c.after->data);
        err = m_storage->put(collection, id, m_encoded, c.after->version, c.after->createTime.micros,
                             c.after->updateTime.micros);
    } else if (c.before) {
        err = m_storage->remove(collection, id, version);
    }
    if (!err)
        err = writeIndexLocked(collection, id, c.before ? &c.before->data : nullptr,
                               c.after ? &c.after->data : nullptr);
    return err;
}

std::optional<CommitNotice> Engine::noticeForLocked(const Access& access, Timestamp now,
                                                    const std::vector<Change>& changes) const
{
    if (!m_commitObserver || access.admin || !access.caller ||
        std::none_of(changes.begin(), changes.end(), [&](const Change& c) { return m_commitWants(c.path); }))
        return std::nullopt;
    CommitNotice notice{*access.caller, now, {}};
    notice.changes.reserve(changes.size());
    return notice;
}

void Engine::finishCommitLocked(qint64 version, std::vector<Change>& changes, std::optional<CommitNotice> notice,
                                bool announce)
{
    // On a shared storage a commit that wrote nothing left no sequence in
    // the change log: another process may commit under that number next,
    // and this engine must not take it as already heard.
    const bool wrote = std::any_of(changes.begin(), changes.end(), [](const Change& c) { return c.before || c.after; });
    if (wrote || !m_storage->isShared())
        m_lastVersion = version;
    if (announce) {
        std::erase_if(changes, [](const Change& c) { return !c.before && !c.after; });
        announceLocked(changes);
    }
    if (notice)
        m_commitObserver(std::move(*notice));
}

Status Engine::commit(const Access& access, std::vector<Mutation> mutations, const std::vector<ReadVersion>& reads,
                      bool* conflict, const std::optional<KeptWrite>& kept)
{
    for (const Mutation& m : mutations)
        if (auto err = validateMutation(m))
            return err;

    std::lock_guard lock(m_mutex);
    if (!access.admin && !access.caller)
        return Error::permissionDenied();
    if (auto fault = m_faultHooks ? m_faultHooks->takeCommitFault(mutations) : std::nullopt)
        return fault;

    // Everything from the first read to the last write happens inside one
    // SQLite transaction: reads see a stable state, and they skip the file
    // locking each read would take on its own.
    if (auto err = m_storage->begin())
        return err;
    m_inTransaction = true;
    const auto fail = [this](Error error) -> Status {
        m_storage->rollback();
        m_inTransaction = false;
        return error;
    };
    if (auto err = syncSharedLocked())
        return fail(*err);
    if (kept) {
        auto state = m_storage->keptWriteState(kept->device, kept->sequence, kept->after);
        if (!state.ok())
            return fail(state.error());
        if (!state->applied && !state->afterApplied)
            return fail(waitsForEarlierWrite());
        if (state->applied) {
            // Applied before and its answer lost: the same answer, nothing new.
            m_storage->rollback();
            m_inTransaction = false;
            return std::nullopt;
        }
    }

    const Timestamp now = m_clock.now();
    const qint64 version = m_lastVersion + 1;
    std::vector<Change> changes;
    QHash<QStringView, size_t> changeIndex;
    if (auto err = stageLocked(access, mutations, reads, conflict, now, version, changes, changeIndex, nullptr))
        return fail(*err);

    // Without listeners nothing needs the documents after they are written,
    // so each is let go at once, while it is still in cache.
    const bool announce = !m_targets.empty();
    std::optional<CommitNotice> notice = noticeForLocked(access, now, changes);
    // Each document is written as soon as its writes are allowed, in the
    // same pass: a later refusal rolls the whole transaction back.
    const auto written = [&](Change& c) -> Status {
        if (auto err = writeChangeLocked(c, version, true))
            return err;
        if (notice && (c.before || c.after))
            notice->changes.push_back({c.path, c.before, c.after});
        if (!announce) {
            // The earlier record stays: later rules may ask for it.
            c.after.reset();
            c.released = true;
        }
        return std::nullopt;
    };
    if (auto err = judgeLocked(access, changes, changeIndex, written))
        return fail(*err);
    if (kept)
        if (auto err = m_storage->recordKeptWrite(kept->device, kept->sequence, kept->acknowledged))
            return fail(*err);
    if (auto err = m_storage->commit())
        return fail(*err);
    m_inTransaction = false;
    finishCommitLocked(version, changes, std::move(notice), announce);
    return std::nullopt;
}

void Engine::commitGroup(std::vector<CommitRequest>& requests)
{
    if (requests.size() == 1) {
        CommitRequest& r = requests.front();
        r.status = commit(r.access, std::move(r.mutations), r.reads, r.transaction ? &r.conflict : nullptr, r.kept);
        return;
    }
    for (CommitRequest& r : requests)
        for (const Mutation& m : r.mutations)
            if (!r.status)
                r.status = validateMutation(m);

    std::lock_guard lock(m_mutex);
    struct Staged {
        size_t request = 0;
        qint64 version = 0;
        std::vector<Change> changes;
        std::optional<CommitNotice> notice;
    };
    std::vector<Staged> staged;
    // A failure of the storage itself fails every commit not refused alone.
    const auto failAll = [&](const Error& error) {
        if (m_inTransaction)
            m_storage->rollback();
        m_inTransaction = false;
        for (CommitRequest& r : requests)
            if (!r.status && !r.conflict)
                r.status = error;
        for (const Staged& s : staged)
            requests[s.request].status = error;
    };
    if (auto err = m_storage->begin())
        return failAll(*err);
    m_inTransaction = true;
    if (auto err = syncSharedLocked())
        return failAll(*err);

    const Timestamp now = m_clock.now();
    const bool announce = !m_targets.empty();
    // The sequence the last staged commit took.
    qint64 version = m_lastVersion;
    // The newest record of each document an earlier commit of the group left.
    QHash<QString, std::shared_ptr<const DocumentRecord>> earlier;
    for (size_t i = 0; i < requests.size(); ++i) {
        CommitRequest& r = requests[i];
        if (r.status)
            continue;
        if (!r.access.admin && !r.access.caller) {
            r.status = Error::permissionDenied();
            continue;
        }
        if (auto fault = m_faultHooks ? m_faultHooks->takeCommitFault(r.mutations) : std::nullopt) {
            r.status = fault;
            continue;
        }
        if (r.kept) {
            auto state = m_storage->keptWriteState(r.kept->device, r.kept->sequence, r.kept->after);
            if (!state.ok())
                return failAll(state.error());
            // A repeat succeeds as it did the first time, applying nothing.
            if (state->applied)
                continue;
            if (!state->afterApplied) {
                r.status = waitsForEarlierWrite();
                continue;
            }
        }
        // Each commit is judged whole before any of it is written, so a
        // refusal leaves nothing of it in the shared transaction.
        Staged s{i, version + 1, {}, std::nullopt};
        QHash<QStringView, size_t> changeIndex;
        r.status = stageLocked(r.access, r.mutations, r.reads, r.transaction ? &r.conflict : nullptr, now, s.version,
                               s.changes, changeIndex, &earlier);
        if (!r.status)
            r.status = judgeLocked(r.access, s.changes, changeIndex, [](Change&) { return Status(); });
        if (r.status)
            continue;
        s.notice = noticeForLocked(r.access, now, s.changes);
        bool wrote = false;
        for (const Change& c : s.changes) {
            if (auto err = writeChangeLocked(c, s.version, false))
                return failAll(*err);
            if (s.notice && (c.before || c.after))
                s.notice->changes.push_back({c.path, c.before, c.after});
            if (c.before || c.after) {
                earlier.insert(c.path.toString(), c.after);
                wrote = true;
            }
        }
        if (r.kept)
            if (auto err = m_storage->recordKeptWrite(r.kept->device, r.kept->sequence, r.kept->acknowledged))
                return failAll(*err);
        // A commit that wrote nothing takes no sequence of its own.
        if (wrote || !m_storage->isShared())
            version = s.version;
        staged.push_back(std::move(s));
    }
    if (auto err = m_storage->commit())
        return failAll(*err);
    m_inTransaction = false;
    for (Staged& s : staged)
        finishCommitLocked(s.version, s.changes, std::move(s.notice), announce);
}

void Engine::setCommitObserver(std::function<bool(const ResourcePath&)> wants, CommitObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_commitWants = observer && wants ? std::move(wants) : nullptr;
    m_commitObserver = m_commitWants ? std::move(observer) : nullptr;
}

quint64 Engine::listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                               std::shared_ptr<ListenerFlag> flag, DocumentCallback callback)
{
    auto target = std::make_unique<Target>();
    target->client = std::move(client);
    target->flag = std::move(flag);
    target->isDocument = true;
    target->path = path;
    target->onDocument = std::move(callback);
    return attach(std::move(target));
}

quint64 Engine::listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                            std::shared_ptr<ListenerFlag> flag, QueryCallback callback)
{
    auto target = std::make_unique<Target>();
    target->client = std::move(client);
    target->flag = std::move(flag);
    target->path = query.collection;
    target->query = query;
    target->onQuery = std::move(callback);
    return attach(std::move(target));
}

quint64 Engine::attach(std::unique_ptr<Target> target)
{
    std::lock_guard lock(m_mutex);
    target->id = m_nextTarget++;
    const quint64 id = target->id;

    std::optional<Error> error;
    if (target->query.error)
        error = target->query.error;
    else if (!target->path.isValid())
        error = target->path.error();
    else if (target->isDocument ? !target->path.isDocument() : !target->path.isCollection())
        error = Error::invalidArgument(QStringLiteral("Cannot listen to %1").arg(target->path.toString()));
    if (!error && m_faultHooks)
        error = m_faultHooks->takeListenFault(target->path);
    // On a shared storage the first state is read while other processes'
    // commits wait, right after announcing those already made: every commit
    // the listener hears of later is newer than what it starts from.
    const bool shared = !error && m_storage->isShared();
    if (shared) {
        if (auto err = m_storage->begin()) {
            error = err;
        } else {
            m_inTransaction = true;
            error = syncSharedLocked();
        }
    }
    if (!error) {
        if (target->isDocument) {
            auto doc = loadLocked(target->path);
            if (doc.ok())
                target->document = *doc;
            else
                error = doc.error();
        } else {
            auto matched = matchLocked(target->query);
            if (matched.ok()) {
                if (!target->idOrdered()) {
                    target->matches.reserve(matched->size());
                    for (auto& record : *matched)
                        target->matches.emplace(record->path.lastSegment(), record);
                }
                QueryDefinition unlimited = target->query;
                unlimited.limit.reset();
                // Without an order the file hands the documents over in id
                // order already, but for the rare ids where its byte order and
                // the ids' own order differ.
                const bool inOrder = unlimited.orderBy.empty() && std::is_sorted(matched->begin(), matched->end(),
                                                                                 [&](const auto& a, const auto& b) {
                                                                                     return unlimited.less(*a, *b);
                                                                                 });
                if (inOrder) {
                    target->ordered = std::make_shared<std::vector<DocumentSnapshot>>();
                    target->ordered->reserve(matched->size());
                    for (auto& record : *matched)
                        target->ordered->emplace_back(std::move(record));
                } else {
                    target->ordered = std::make_shared<std::vector<DocumentSnapshot>>(
                        unlimited.arrange(std::move(*matched)));
                }
            } else {
                error = matched.error();
            }
        }
    }
    if (shared && m_inTransaction) {
        // Committed, not rolled back: index entries the read built stay.
        if (auto err = m_storage->commit()) {
            m_storage->rollback();
            if (!error)
                error = err;
        }
        m_inTransaction = false;
    }
    if (error) {
        failTargetLocked(*target, *error);
        return id;
    }
    Target& stored = *m_targets.emplace(id, std::move(target)).first->second;
    m_targetsByPath.insert(stored.path.toString(), id);
    deliverLocked(stored, {}, true);
    return id;
}

Status Engine::catchUp(qint64 announced)
{
    std::lock_guard lock(m_mutex);
    if (!m_storage->isShared() || (announced > 0 && announced <= m_lastVersion))
        return std::nullopt;
    return catchUpLocked();
}

Status Engine::pruneChangeLog(qint64 keep)
{
    std::lock_guard lock(m_mutex);
    return m_storage->pruneChangeLog(keep);
}

Status Engine::syncSharedLocked()
{
    if (!m_storage->isShared())
        return std::nullopt;
    // Another process indexed a field: from now on our writes keep its
    // entries too.
    qsizetype known = 0;
    for (const QStringList& fields : std::as_const(m_indexed))
        known += fields.size();
    if (m_storage->indexedFieldCount() != known) {
        auto fields = m_storage->indexedFields();
        if (!fields.ok())
            return fields.error();
        m_indexed.clear();
        for (const auto& f : *fields)
            m_indexed[f.collection].append(f.field);
    }
    // The transaction read the newest sequence as it began: when that is our
    // own last commit nobody else committed since, and the change log need
    // not be asked (two round trips on every commit otherwise).
    auto newest = m_storage->lastVersion();
    if (newest.ok() && *newest == m_lastVersion)
        return std::nullopt;
    return catchUpLocked();
}

Status Engine::catchUpLocked()
{
    constexpr int page = 5000;
    for (;;) {
        auto logged = m_storage->changesSince(m_lastVersion, page);
        if (!logged.ok())
            return logged.error();
        // Read after the changes: a pruning that took some of them away has
        // moved the floor past us by now.
        auto floor = m_storage->changeLogFloor();
        if (!floor.ok())
            return floor.error();
        if (*floor > m_lastVersion + 1)
            return resyncLocked();
        if (logged->empty())
            return std::nullopt;
        // One announcement per commit, in commit order.
        std::vector<Change> changes;
        qint64 sequence = logged->front().sequence;
        const auto flush = [&] {
            if (!changes.empty())
                announceLocked(changes);
            changes.clear();
            m_lastVersion = std::max(m_lastVersion, sequence);
        };
        for (auto& entry : *logged) {
            if (entry.sequence != sequence) {
                flush();
                sequence = entry.sequence;
            }
            ResourcePath path = ResourcePath::parse(entry.collection + QLatin1Char('/') + entry.id);
            if (!path.isDocument())
                continue;
            Change change{path, nullptr, nullptr};
            if (entry.data) {
                auto data = codec::decodeDocument(*entry.data);
                if (!data.ok())
                    return damaged(path, data.error());
                change.after = std::make_shared<const DocumentRecord>(
                    DocumentRecord{path, std::move(*data), entry.sequence, Timestamp::fromMicros(entry.createTime),
                                   Timestamp::fromMicros(entry.updateTime)});
                change.writes = true;
            } else {
                change.removes = true;
            }
            changes.push_back(std::move(change));
        }
        flush();
        if (qsizetype(logged->size()) < page)
            return std::nullopt;
    }
}

Status Engine::resyncLocked()
{
    // Read under the commit lock, so the state and its version agree.
    const bool own = !m_inTransaction;
    if (own) {
        if (auto err = m_storage->begin())
            return err;
        m_inTransaction = true;
    }
    const auto finish = [&](Status status) -> Status {
        if (own) {
            // Committed: index entries the reads built must stay.
            if (auto err = m_storage->commit()) {
                m_storage->rollback();
                status = status ? status : err;
            }
            m_inTransaction = false;
        }
        return status;
    };
    auto top = m_storage->lastVersion();
    if (!top.ok())
        return finish(top.error());
    // Every listened document as it is now, once per path.
    std::map<QString, Change> changes;
    const auto note = [&](const ResourcePath& path, std::shared_ptr<const DocumentRecord> now,
                          const std::shared_ptr<const DocumentRecord>& had) {
        if ((now ? now->version : 0) == (had ? had->version : 0) || changes.contains(path.toString()))
            return;
        Change c{path, nullptr, std::move(now)};
        (c.after ? c.writes : c.removes) = true;
        changes.emplace(path.toString(), std::move(c));
    };
    for (const auto& [id, target] : m_targets) {
        if (target->isDocument) {
            auto now = loadLocked(target->path);
            if (!now.ok())
                return finish(now.error());
            note(target->path, *now, target->document);
            continue;
        }
        QueryDefinition unlimited = target->query;
        unlimited.limit.reset();
        auto matched = matchLocked(unlimited);
        if (!matched.ok())
            return finish(matched.error());
        std::set<QString> present;
        for (const auto& record : *matched) {
            present.insert(record->path.lastSegment());
            note(record->path, record, target->held(record->path.lastSegment()));
        }
        std::vector<std::shared_ptr<const DocumentRecord>> gone;
        target->forEachMatch([&](const std::shared_ptr<const DocumentRecord>& record) {
            if (!present.contains(record->path.lastSegment()))
                gone.push_back(record);
        });
        for (const auto& record : gone) {
            // Gone, or no longer matching: its current state says which.
            auto now = loadLocked(record->path);
            if (!now.ok())
                return finish(now.error());
            note(record->path, *now, record);
        }
    }
    std::vector<Change> list;
    for (auto& [path, c] : changes)
        list.push_back(std::move(c));
    if (!list.empty())
        announceLocked(list);
    m_lastVersion = std::max(m_lastVersion, *top);
    return finish(std::nullopt);
}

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
        post(*target.client, [flag, callback, snapshot = DocumentSnapshot(target.path, target.document)] {
            if (flag->active)
                callback(snapshot);
        });
        return;
    }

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
        // Documents already delivered stay readable unless the caller changed
        // or something else in their tree did (rules may read other documents
        // there, such as a project's members); otherwise only the changed
        // documents need checking.
        bool full = initial || callerChanged;
        const QString& collection = target.path.toString();
        for (const Change& c : changes) {
            if (full)
                break;
            if (c.path.parentString() == collection)
                continue;
            full = c.path.size() >= 2 && target.path.size() >= 2 && c.path.segments()[0] == target.path.segments()[0] &&
                   c.path.segments()[1] == target.path.segments()[1];
        }
        bool allowed = true;
        if (full) {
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
    if (initial) {
        changes.reserve(docs->size());
        for (size_t i = 0; i < docs->size(); ++i)
            changes.push_back({DocumentChange::Type::added, (*docs)[i], -1, qsizetype(i)});
        return QuerySnapshot(std::move(docs), std::move(changes));
    }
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
    std::shared_ptr<ListenerFlag> flag;
    QueryCallback callback;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_targets.find(id);
        if (it == m_targets.end())
            return;
        Target& target = *it->second;
        target.queued = false;
        snapshot = takeDeliveryLocked(target);
        flag = target.flag;
        callback = target.onQuery;
    }
    if (snapshot && flag->active)
        callback(*snapshot);
}

void Engine::failTargetLocked(Target& target, const Error& error)
{
    auto flag = target.flag;
    if (target.isDocument) {
        post(*target.client, [flag, callback = target.onDocument, error] {
            if (flag->active.exchange(false))
                callback(error);
        });
    } else {
        post(*target.client, [flag, callback = target.onQuery, error] {
            if (flag->active.exchange(false))
                callback(error);
        });
    }
}

void Engine::dropTargetLocked(quint64 id)
{
    auto it = m_targets.find(id);
    if (it == m_targets.end())
        return;
    m_targetsByPath.remove(it->second->path.toString(), id);
    m_targets.erase(it);
}

void Engine::removeListener(quint64 id)
{
    std::lock_guard lock(m_mutex);
    dropTargetLocked(id);
}

void Engine::detachClient(const ClientLink* client)
{
    std::lock_guard lock(m_mutex);
    std::vector<quint64> ids;
    for (const auto& [id, target] : m_targets)
        if (target->client.get() == client)
            ids.push_back(id);
    for (quint64 id : ids)
        dropTargetLocked(id);
}

Result<std::optional<QByteArray>> Engine::rawDocument(const ResourcePath& path)
{
    if (!path.isDocument())
        return Error::invalidArgument(QStringLiteral("Not a document path: %1").arg(path.toString()));
    std::lock_guard lock(m_mutex);
    auto row = m_storage->load(path.parentString(), path.lastSegment());
    if (!row.ok())
        return row.error();
    return *row ? std::optional<QByteArray>((*row)->data) : std::nullopt;
}

Result<std::vector<std::pair<QString, QByteArray>>> Engine::rawDocuments()
{
    std::lock_guard lock(m_mutex);
    return m_storage->dump();
}

Result<std::vector<QString>> Engine::documentPathsUnder(const ResourcePath& document)
{
    if (!document.isDocument())
        return Error::invalidArgument(QStringLiteral("Not a document path: %1").arg(document.toString()));
    std::lock_guard lock(m_mutex);
    return m_storage->pathsUnder(document.toString() + QLatin1Char('/'));
}

} // namespace mk::docdb
