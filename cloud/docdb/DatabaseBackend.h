#pragma once

#include "cloud/docdb/BackendTypes.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/Mutation.h"
#include "cloud/docdb/QueryDefinition.h"

#include <memory>

namespace mk::docdb {

class FaultHooks;

// What a database client asks of whatever holds the data: the engine in this
// process, or a server across the network. Every call hands its answer to a
// function instead of returning it, so a caller never waits on the network:
// the engine answers before the call returns, a remote backend when the
// server (or its local cache) does, on a thread of its own. Listener
// deliveries arrive on the client's thread through its link.
class DatabaseBackend {
public:
    using DocumentCallback = docdb::DocumentCallback;
    using QueryCallback = docdb::QueryCallback;
    // Each runs once, on any thread.
    using GetDone = std::function<void(Result<DocumentSnapshot>)>;
    using QueryDone = std::function<void(Result<QuerySnapshot>)>;
    using CommitDone = std::function<void(Status status, bool conflict)>;

    virtual ~DatabaseBackend() = default;

    virtual void get(const Access& access, const ResourcePath& path, GetDone done) = 0;
    virtual void runQuery(const Access& access, const QueryDefinition& query, QueryDone done) = 0;
    // See Engine::commit. Without `reads` a write; with them a transaction's
    // commit, which checks them first and sets `conflict` when one changed.
    virtual void commit(const Access& access, std::vector<Mutation> mutations,
                        std::optional<std::vector<ReadVersion>> reads, CommitDone done) = 0;
    virtual quint64 listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                                   std::shared_ptr<ListenerFlag> flag, DocumentCallback callback) = 0;
    virtual quint64 listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                                std::shared_ptr<ListenerFlag> flag, QueryCallback callback) = 0;
    // A listener of a whole collection whose first state goes to
    // `firstRows` run by run ahead of the first delivery, and
    // whose deliveries carry only what changed (Engine::listenRows). This
    // one builds it over listenQuery, so a backend that holds the documents
    // anyway (a server's, with its cache) keeps working unchanged: the rows
    // go to the sink when the first snapshot arrives, right before the
    // callback hears of it.
    virtual quint64 listenRows(std::shared_ptr<const ClientLink> client, const ResourcePath& collection,
                               std::shared_ptr<ListenerFlag> flag, const RowSink& firstRows, RowCallback callback);
    virtual void removeListener(quint64 id) = 0;
    virtual void detachClient(const ClientLink* client) = 0;
    // A test's fault injector, when the backend has one.
    virtual FaultHooks* faultHooks() const { return nullptr; }
};

} // namespace mk::docdb
