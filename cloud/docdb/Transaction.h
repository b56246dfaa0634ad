#pragma once

#include <map>

#include "cloud/docdb/BackendTypes.h"
#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Mutation.h"

#include <functional>
#include <vector>

namespace mk::docdb {

class Database;

// The reads and writes of one attempt of a transaction body. Reads come
// first: a read after a write fails the transaction.
class Transaction {
public:
    Result<DocumentSnapshot> get(const DocumentReference& ref);
    // As get, but a read the rules refuse gives nullopt instead of failing
    // the transaction; the attempt conflicts when the document becomes
    // readable before it commits.
    Result<std::optional<DocumentSnapshot>> getIfReadable(const DocumentReference& ref);
    Transaction& set(const DocumentReference& ref, const Map& data, SetOptions options = {});
    Transaction& update(const DocumentReference& ref, const Map& fields);
    Transaction& deleteDocument(const DocumentReference& ref);

private:
    friend class Database;
    Result<DocumentSnapshot> read(const DocumentReference& ref);
    void noteRead(const ResourcePath& path, qint64 version);
    explicit Transaction(Database* database) : m_db(database) {}

    Database* m_db;
    std::vector<Mutation> m_mutations;
    std::vector<ReadVersion> m_reads;
    std::optional<Error> m_error;
    // On a backend across the network: the documents read before this
    // attempt, by path, and those the body asked for that were not among them.
    const std::map<QString, Result<DocumentSnapshot>>* m_prefetched = nullptr;
    std::vector<ResourcePath> m_missing;
};

// The body of a transaction; returning an error aborts it with that error.
using TransactionBody = std::function<Status(Transaction&)>;

} // namespace mk::docdb
