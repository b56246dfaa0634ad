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
// It is one shared pointer, so a listener's snapshot of a large collection
// costs one pointer copy per document.
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    // A snapshot of the record, or of a missing document when it is null.
    DocumentSnapshot(const ResourcePath& path, std::shared_ptr<const DocumentRecord> record);
    explicit DocumentSnapshot(std::shared_ptr<const DocumentRecord> record) : m_record(std::move(record)), m_exists(true) {}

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
