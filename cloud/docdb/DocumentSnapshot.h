#pragma once

#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/Value.h"
#include "platform/Timestamp.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace mk::docdb {

// A stored document as the engine hands it out: immutable and shared between
// snapshots, so a listener's snapshot of a large collection costs one pointer
// per document.
struct DocumentRecord {
    ResourcePath path;
    Map data;
    // The engine's commit sequence at the document's last write; transactions
    // compare it to detect a concurrent change.
    qint64 version = 0;
    Timestamp createTime;
    Timestamp updateTime;
};

// A document as read at one moment: its path and, when it exists, its data.
// It is one shared pointer, so a listener's snapshot of a large collection
// costs one pointer copy per document.
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    // A snapshot of the record, or of a missing document when it is null.
    DocumentSnapshot(const ResourcePath& path, std::shared_ptr<const DocumentRecord> record);
    explicit DocumentSnapshot(std::shared_ptr<const DocumentRecord> record)
        : m_record(std::move(record)), m_exists(true)
    {
    }

    const ResourcePath& path() const;
    QString id() const { return path().lastSegment(); }
    bool exists() const { return m_exists; }
    // The fields; empty when the document does not exist.
    const Map& data() const;
    const Value* value(const QString& field) const { return data().value(field); }
    qint64 version() const { return m_exists ? m_record->version : 0; }
    Timestamp createTime() const { return m_exists ? m_record->createTime : Timestamp{}; }
    Timestamp updateTime() const { return m_exists ? m_record->updateTime : Timestamp{}; }
    // The stored record, or null when the document does not exist.
    std::shared_ptr<const DocumentRecord> record() const { return m_exists ? m_record : nullptr; }

private:
    std::shared_ptr<const DocumentRecord> m_record;
    bool m_exists = false;
};

// How one document of a listened query changed since the listener's previous
// delivery. Applied in the order given, each change turns the previous list
// into the next: a removal takes the document at oldIndex out, an addition
// puts it in at newIndex, a modification does both (the indices counting the
// list as the earlier changes of the same delivery left it).
struct DocumentChange {
    enum class Type { added, modified, removed };
    Type type = Type::added;
    // The document after the change; for a removal, as it was.
    DocumentSnapshot document;
    qsizetype oldIndex = -1;
    qsizetype newIndex = -1;
};

// The documents of a query result, in the query's order. The list is shared
// between the snapshots that hold it, never copied. A listener's snapshot also
// says what changed since its previous delivery; its first delivery adds
// every document.
//
// A document stored in the query's collection that cannot be decoded is left
// out of the answer and named in unreadablePaths(): one damaged record never
// hides the others, and the caller can still tell the user that something
// is missing.
class QuerySnapshot {
public:
    QuerySnapshot() = default;
    explicit QuerySnapshot(std::vector<DocumentSnapshot> documents)
        : m_documents(std::make_shared<const std::vector<DocumentSnapshot>>(std::move(documents)))
    {
    }
    QuerySnapshot(std::shared_ptr<const std::vector<DocumentSnapshot>> documents, std::vector<DocumentChange> changes);
    // A listener's first delivery: every document added, in order. The
    // changes are listed only when someone asks for them, so a first load
    // that lays its documents out whole never pays a change per document.
    static QuerySnapshot allAdded(std::shared_ptr<const std::vector<DocumentSnapshot>> documents);

    const std::vector<DocumentSnapshot>& documents() const { return m_documents ? *m_documents : none(); }
    size_t size() const { return documents().size(); }
    bool empty() const { return documents().empty(); }
    auto begin() const { return documents().begin(); }
    auto end() const { return documents().end(); }
    const DocumentSnapshot& operator[](size_t i) const { return documents()[i]; }
    QStringList ids() const;

    // Whether the snapshot came from a listener and so carries its changes.
    bool hasChanges() const { return m_hasChanges; }
    const std::vector<DocumentChange>& documentChanges() const;

    // The paths of the collection's documents left out because their stored
    // bytes do not decode, in no particular order.
    const QStringList& unreadablePaths() const { return m_unreadable; }
    void setUnreadablePaths(QStringList paths) { m_unreadable = std::move(paths); }

private:
    static const std::vector<DocumentSnapshot>& none();

    // Shared by the copies of one snapshot, never changed once listed:
    // copying a delivery copies no change. Listed on first use (once, from
    // whichever thread asks first) when they add every document.
    struct Changes {
        std::once_flag listed;
        bool allAdded = false;
        std::vector<DocumentChange> list;
    };

    std::shared_ptr<const std::vector<DocumentSnapshot>> m_documents;
    std::shared_ptr<Changes> m_changes;
    bool m_hasChanges = false;
    QStringList m_unreadable;
};

} // namespace mk::docdb
