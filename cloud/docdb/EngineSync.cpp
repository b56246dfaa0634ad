// Syncing with other processes on a shared storage: their commits read back
// from the change log and announced in commit order, or, when the log no
// longer reaches back far enough, every listened document read afresh.
#include "cloud/docdb/EngineInternal.h"

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/ValueCodec.h"

#include <set>

namespace mk::docdb {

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
                if (!data.ok()) {
                    // Another process's write that cannot be read here stops
                    // nothing else: it is left out, as a first read leaves it
                    // out, and the commits after it are still heard. Failing
                    // instead would fail every commit of this process from
                    // then on, for every user, and hear nobody's writes again.
                    skipUnreadableLocked(path, data.error(), nullptr);
                    change.removes = true;
                    changes.push_back(std::move(change));
                    continue;
                }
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
    const auto versionOf = [](const std::shared_ptr<const DocumentRecord>& r) { return r ? r->version : 0; };
    const auto note = [&](const ResourcePath& path, std::shared_ptr<const DocumentRecord> now, qint64 hadVersion) {
        if (versionOf(now) == hadVersion || changes.contains(path.toString()))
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
            note(target->path, *now, versionOf(target->document));
            continue;
        }
        if (target->isRows) {
            // Only ids and versions are held: every document is read, and
            // those whose version differs are announced.
            QStringList unreadable;
            auto matched = matchLocked(target->query, &unreadable);
            if (!matched.ok())
                return finish(matched.error());
            target->unreadable = tellableLocked(target->client->access(), unreadable);
            std::set<QString> present;
            for (const auto& record : *matched) {
                const QString docId = record->path.lastSegment();
                present.insert(docId);
                bool found = false;
                const auto at = target->rowAt(docId, found);
                note(record->path, record, found ? at->version : 0);
            }
            const ResourcePath::Children paths(target->path);
            for (const Target::Row& row : target->rows)
                if (!present.contains(row.id))
                    note(paths.child(row.id), nullptr, row.version);
            continue;
        }
        QueryDefinition unlimited = target->query;
        unlimited.limit.reset();
        QStringList unreadable;
        auto matched = matchLocked(unlimited, &unreadable);
        if (!matched.ok())
            return finish(matched.error());
        target->unreadable = tellableLocked(target->client->access(), unreadable);
        std::set<QString> present;
        for (const auto& record : *matched) {
            present.insert(record->path.lastSegment());
            note(record->path, record, versionOf(target->held(record->path.lastSegment())));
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
            note(record->path, *now, record->version);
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

} // namespace mk::docdb
