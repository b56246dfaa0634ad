#pragma once

#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/Value.h"
#include "platform/Timestamp.h"

#include <memory>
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
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(ResourcePath path, std::shared_ptr<const DocumentRecord> record)
        : m_path(std::move(path)), m_record(std::move(record)) {}
    explicit DocumentSnapshot(std::shared_ptr<const DocumentRecord> record)
        : m_path(record->path), m_record(std::move(record)) {}

    const ResourcePath& path() const { return m_path; }
    QString id() const { return m_path.lastSegment(); }
    bool exists() const { return bool(m_record); }
    // The fields; empty when the document does not exist.
    const Map& data() const;
    const Value* value(const QString& field) const { return data().value(field); }
    qint64 version() const { return m_record ? m_record->version : 0; }
    Timestamp createTime() const { return m_record ? m_record->createTime : Timestamp{}; }
    Timestamp updateTime() const { return m_record ? m_record->updateTime : Timestamp{}; }
    const std::shared_ptr<const DocumentRecord>& record() const { return m_record; }

private:
    ResourcePath m_path;
    std::shared_ptr<const DocumentRecord> m_record;
};

// The documents of a query result, in the query's order.
class QuerySnapshot {
public:
    QuerySnapshot() = default;
    explicit QuerySnapshot(std::vector<DocumentSnapshot> documents) : m_documents(std::move(documents)) {}

    const std::vector<DocumentSnapshot>& documents() const { return m_documents; }
    size_t size() const { return m_documents.size(); }
    bool empty() const { return m_documents.empty(); }
    auto begin() const { return m_documents.begin(); }
    auto end() const { return m_documents.end(); }
    const DocumentSnapshot& operator[](size_t i) const { return m_documents[i]; }
    QStringList ids() const;

private:
    std::vector<DocumentSnapshot> m_documents;
};

} // namespace mk::docdb
