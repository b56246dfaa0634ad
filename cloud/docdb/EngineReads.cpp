// Reads and indexes: documents loaded and decoded from the storage, queries
// matched (through an index of their first filter, built on first use), and
// the access rules judged for what a caller reads.
#include "cloud/docdb/EngineInternal.h"

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/ValueCodec.h"

namespace mk::docdb {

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

} // namespace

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

Result<std::vector<std::shared_ptr<const DocumentRecord>>> Engine::matchLocked(const QueryDefinition& query,
                                                                               QStringList* unreadable)
{
    const QString collection = query.collection.toString();
    std::vector<std::shared_ptr<const DocumentRecord>> out;
    // Every document's path shares the collection's segments.
    const ResourcePath::Children paths(query.collection);
    const auto take = [&](const QString& id, QByteArrayView bytes, qint64 version, qint64 createTime,
                          qint64 updateTime) {
        ResourcePath path = paths.child(id);
        auto data = codec::decodeDocument(bytes, id);
        if (!data.ok()) {
            skipUnreadableLocked(path, data.error(), unreadable);
            return true;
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
        take(row.id, row.data, row.version, row.createTime, row.updateTime);
    return out;
}

qsizetype Engine::unreadableFound()
{
    std::lock_guard lock(m_mutex);
    return m_reportedUnreadable.size();
}

void Engine::skipUnreadableLocked(const ResourcePath& path, const Error& error, QStringList* unreadable)
{
    // Left in the file as it is: no write can replace or remove it (staging
    // reads it first and fails), so nothing is lost that a repair could save.
    const QString key = path.toString();
    if (unreadable)
        unreadable->append(key);
    if (m_reportedUnreadable.contains(key))
        return;
    m_reportedUnreadable.insert(key);
    qWarning("docdb: %s", qPrintable(damaged(path, error).message));
}

QStringList Engine::tellableLocked(const Access& access, const QStringList& paths)
{
    // A file of this process alone holds one user's data; a shared one (a
    // server's) holds everyone's.
    if (access.admin || paths.isEmpty() || !m_storage->isShared())
        return paths;
    // What a damaged document holds is unknown, so a caller hears of it only
    // where the rules let it read a document at that path whatever it holds.
    QStringList out;
    const auto lookup = [this](const ResourcePath& p) -> std::optional<Map> {
        auto r = loadLocked(p);
        if (!r.ok() || !*r)
            return std::nullopt;
        return (*r)->data;
    };
    for (const QString& path : paths)
        if (allowedLocked(access, RuleOperation::list, ResourcePath::parse(path), nullptr, nullptr, lookup, lookup))
            out.append(path);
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
        if (!data.ok()) {
            // Its keys are unknown, so no query of this field finds it; it
            // is at least logged.
            skipUnreadableLocked(ResourcePath::parse(collection + QLatin1Char('/') + row.id), data.error(), nullptr);
            continue;
        }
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
        if (!access.caller)
            return false;
        // A rule that decides by the caller and the collection alone (a
        // user's own tree) answers for all of them at once: a listener of a
        // large collection is judged again whenever its tree changes.
        if (m_rules.allowsEveryDocumentIn(*access.caller, RuleOperation::list, query.collection))
            return true;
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
    QStringList unreadable;
    auto matched = matchLocked(query, &unreadable);
    if (!matched.ok())
        return matched.error();
    std::vector<DocumentSnapshot> docs = query.arrange(std::move(*matched));
    if (!queryAllowedLocked(access, query, docs))
        return Error::permissionDenied();
    QuerySnapshot snapshot(std::move(docs));
    snapshot.setUnreadablePaths(tellableLocked(access, unreadable));
    return snapshot;
}

} // namespace mk::docdb
