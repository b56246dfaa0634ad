/*
 * Gives snapshots their answers for missing documents, empty results and changes, returning
 * references to shared records or to static empty values. A query's changes are either given at
 * construction or listed on first request.
 */
#include "cloud/docdb/DocumentSnapshot.h"

namespace mk::docdb {

// A null record is replaced by an empty one that only carries the path, so path() still works.
// m_exists is set before that, and so stays false. With a real record, its own path is used and
// the argument ignored.
DocumentSnapshot::DocumentSnapshot(const ResourcePath& path, std::shared_ptr<const DocumentRecord> record)
    : m_record(std::move(record)), m_exists(bool(m_record))
{
    if (!m_record) {
        auto missing = std::make_shared<DocumentRecord>();
        missing->path = path;
        m_record = std::move(missing);
    }
}

const ResourcePath& DocumentSnapshot::path() const
{
    static const ResourcePath none;
    return m_record ? m_record->path : none;
}

const Map& DocumentSnapshot::data() const
{
    static const Map empty;
    return m_exists ? m_record->data : empty;
}

const std::vector<DocumentSnapshot>& QuerySnapshot::none()
{
    static const std::vector<DocumentSnapshot> empty;
    return empty;
}

QuerySnapshot::QuerySnapshot(std::shared_ptr<const std::vector<DocumentSnapshot>> documents,
                             std::vector<DocumentChange> changes)
    : m_documents(std::move(documents)), m_changes(std::make_shared<Changes>()), m_hasChanges(true)
{
    m_changes->list = std::move(changes);
}

QuerySnapshot QuerySnapshot::allAdded(std::shared_ptr<const std::vector<DocumentSnapshot>> documents)
{
    QuerySnapshot out(std::move(documents), {});
    out.m_changes->allAdded = true;
    return out;
}

const std::vector<DocumentChange>& QuerySnapshot::documentChanges() const
{
    static const std::vector<DocumentChange> none;
    if (!m_changes)
        return none;
    Changes& changes = *m_changes;
    // A list given at construction is already complete. Otherwise the first caller builds it and
    // concurrent ones wait: three documents become additions with newIndex 0, 1 and 2 and oldIndex
    // -1.
    if (changes.allAdded)
        std::call_once(changes.listed, [&] {
            const std::vector<DocumentSnapshot>& docs = documents();
            changes.list.reserve(docs.size());
            for (size_t i = 0; i < docs.size(); ++i)
                changes.list.push_back({DocumentChange::Type::added, docs[i], -1, qsizetype(i)});
        });
    return changes.list;
}

QStringList QuerySnapshot::ids() const
{
    QStringList out;
    out.reserve(qsizetype(size()));
    for (const auto& d : documents())
        out << d.id();
    return out;
}

} // namespace mk::docdb
