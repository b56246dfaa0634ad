#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/ListenerRegistration.h"
#include "cloud/docdb/ResourcePath.h"

#include <QCoro/QCoroTask>

namespace mk::docdb {

class Database;
class CollectionReference;

// A document's location, bound to a client. Operations on a reference whose
// path is invalid fail with the path's error.
class DocumentReference {
public:
    DocumentReference() = default;
    DocumentReference(Database* database, ResourcePath path) : m_db(database), m_path(std::move(path)) {}

    Database* database() const { return m_db; }
    const ResourcePath& path() const { return m_path; }
    QString id() const { return m_path.lastSegment(); }
    bool isValid() const { return m_path.isDocument(); }
    CollectionReference parent() const;
    CollectionReference collection(const QString& id) const;

    void get(DocumentCallback done) const;
    QCoro::Task<Result<DocumentSnapshot>> get() const;

    void set(const Map& data, WriteCallback done) const;
    void set(const Map& data, SetOptions options, WriteCallback done) const;
    QCoro::Task<Status> set(const Map& data, SetOptions options = {}) const;

    // Keys are dotted field paths; fails with notFound when the document is
    // missing.
    void update(const Map& fields, WriteCallback done) const;
    QCoro::Task<Status> update(const Map& fields) const;

    // Succeeds on a missing document; subcollections are left as they are.
    void deleteDocument(WriteCallback done) const;
    QCoro::Task<Status> deleteDocument() const;

    ListenerRegistration addSnapshotListener(DocumentCallback listener) const;

    friend bool operator==(const DocumentReference& a, const DocumentReference& b)
    {
        return a.m_db == b.m_db && a.m_path == b.m_path;
    }

private:
    void write(int kind, const Map& data, bool merge, WriteCallback done) const;

    Database* m_db = nullptr;
    ResourcePath m_path;
};

} // namespace mk::docdb
