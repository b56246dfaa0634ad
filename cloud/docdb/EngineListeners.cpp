// Listeners: attached with their first state read under the commit lock, and
// dropped with their client.
#include "cloud/docdb/EngineInternal.h"

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/RowStream.h"
#include "cloud/docdb/ValueCodec.h"

namespace mk::docdb {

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

quint64 Engine::listenRows(std::shared_ptr<const ClientLink> client, const ResourcePath& collection,
                           std::shared_ptr<ListenerFlag> flag, const RowSink& firstRows, RowCallback callback)
{
    auto target = std::make_unique<Target>();
    target->client = std::move(client);
    target->flag = std::move(flag);
    target->isRows = true;
    target->path = collection;
    target->query.collection = collection;
    target->onRows = std::move(callback);
    return attach(std::move(target), &firstRows);
}

Status Engine::rowsAllowedLocked(const Access& access, const Target& target)
{
    if (access.admin)
        return std::nullopt;
    if (!access.caller)
        return Error::permissionDenied();
    if (m_rules.allowsEveryDocumentIn(*access.caller, RuleOperation::list, target.path))
        return std::nullopt;
    // The rules look at each document: every one is read and judged, none
    // kept. An empty collection is judged as a query with no result is.
    LoadedDocuments seen;
    const std::function<std::optional<Map>(const ResourcePath&)> lookup = [&](const ResourcePath& p) {
        return loadOnceLocked(seen, p);
    };
    const ResourcePath::Children paths(target.path);
    bool any = false;
    bool allowed = true;
    auto err = m_storage->visitAll(target.path.toString(), [&](const DocumentStorage::RowView& row) {
        const QString id = QString::fromUtf8(row.id);
        auto data = codec::decodeDocument(row.data, id);
        if (!data.ok())
            return true;
        any = true;
        allowed = allowedLocked(access, RuleOperation::list, paths.child(id), &*data, nullptr, lookup, lookup);
        return allowed;
    });
    if (err)
        return err;
    if (any ? allowed : queryAllowedLocked(access, target.query, {}))
        return std::nullopt;
    return Error::permissionDenied();
}

Status Engine::streamRowsLocked(Target& target, const RowSink& firstRows)
{
    // Judged whole before any row goes out, so a refused listener hands
    // over nothing.
    const Access access = target.client->access();
    if (auto refused = rowsAllowedLocked(access, target))
        return refused;
    QStringList unreadable;
    const rowStream::TakeRun take = [&](rowStream::ShapedRun& run) {
        for (const auto& [path, error] : run.unreadable)
            skipUnreadableLocked(path, error, &unreadable);
        for (auto& [id, version] : run.rows)
            target.rows.push_back({std::move(id), version});
        if (run.shaped.has_value())
            firstRows.take(run.shaped);
    };
    // A storage that may be read from another thread is stepped there while
    // this thread takes the rows: the commit lock held here keeps every
    // other use of it waiting meanwhile.
    auto err = m_storage->readsOnAnyThread() ? rowStream::shapedAside(*m_storage, target.path, firstRows.shape, take)
                                             : rowStream::shapedHere(*m_storage, target.path, firstRows.shape, take);
    if (err)
        return err;
    // The file keeps ids in byte order, which differs from the ids' own
    // order for a few rare characters.
    const auto byId = [](const Target::Row& a, const Target::Row& b) { return a.id < b.id; };
    if (!std::is_sorted(target.rows.begin(), target.rows.end(), byId))
        std::sort(target.rows.begin(), target.rows.end(), byId);
    target.unreadable = tellableLocked(access, unreadable);
    return std::nullopt;
}

quint64 Engine::attach(std::unique_ptr<Target> target, const RowSink* firstRows)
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
        } else if (target->isRows) {
            error = streamRowsLocked(*target, *firstRows);
        } else {
            QStringList unreadable;
            auto matched = matchLocked(target->query, &unreadable);
            if (matched.ok()) {
                target->unreadable = tellableLocked(target->client->access(), unreadable);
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

void Engine::failTargetLocked(Target& target, const Error& error)
{
    auto flag = target.flag;
    if (target.isDocument) {
        postToClient(*target.client, [flag, callback = target.onDocument, error] {
            if (flag->active.exchange(false))
                callback(error);
        });
    } else if (target.isRows) {
        postToClient(*target.client, [flag, callback = target.onRows, error] {
            if (flag->active.exchange(false))
                callback(error);
        });
    } else {
        postToClient(*target.client, [flag, callback = target.onQuery, error] {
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

} // namespace mk::docdb
