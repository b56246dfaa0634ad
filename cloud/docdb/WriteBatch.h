#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Mutation.h"

#include <QCoro/QCoroTask>
#include <vector>

namespace mk::docdb {

class Database;

// Writes that commit together or not at all. A refused or failing write
// fails the whole batch with its error.
class WriteBatch {
public:
    explicit WriteBatch(Database* database) : m_db(database) {}

    WriteBatch& set(const DocumentReference& ref, const Map& data, SetOptions options = {});
    WriteBatch& update(const DocumentReference& ref, const Map& fields);
    WriteBatch& deleteDocument(const DocumentReference& ref);
    size_t size() const { return m_mutations.size(); }

    void commit(WriteCallback done);
    QCoro::Task<Status> commit();

private:
    Database* m_db;
    std::vector<Mutation> m_mutations;
};

} // namespace mk::docdb
