#pragma once

#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Query.h"

namespace mk::docdb {

// A collection's location; as a query it yields every document in id order.
class CollectionReference : public Query {
public:
    CollectionReference() = default;
    CollectionReference(Database* database, ResourcePath path);

    const ResourcePath& path() const { return m_def.collection; }
    QString id() const { return path().lastSegment(); }
    DocumentReference document(const QString& id) const;
    // A new document with a generated id.
    DocumentReference document() const;
    // Listens to every document without the database holding a copy of
    // each for this listener: the first state goes to `firstRows`, run by
    // run, before `listener` hears the first delivery; each
    // delivery then carries only the documents that changed since the one
    // before (DatabaseBackend::listenRows).
    ListenerRegistration addRowListener(RowSink firstRows, RowCallback listener) const;

    // Twenty random letters and digits from the system's CSPRNG, like the
    // hosted database's generated ids.
    static QString generateId();
};

} // namespace mk::docdb
