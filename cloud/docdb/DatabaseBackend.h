#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/Mutation.h"
#include "cloud/docdb/QueryDefinition.h"

#include <memory>

namespace mk::docdb {

// What a database client asks of whatever holds the data: the engine in this
// process, or a server across the network. Calls answer synchronously, as
// the engine does (a remote backend waits for the server's answer); listener
// deliveries arrive on the client's thread through its link.
class DatabaseBackend {
public:
    using DocumentCallback = Engine::DocumentCallback;
    using QueryCallback = Engine::QueryCallback;

    virtual ~DatabaseBackend() = default;

    virtual Result<DocumentSnapshot> get(const Access& access, const ResourcePath& path) = 0;
    virtual Result<QuerySnapshot> runQuery(const Access& access, const QueryDefinition& query) = 0;
    // See Engine::commit. A remote write whose outcome is unknown (the
    // connection dropped before the answer) fails with `unavailable`.
    virtual Status commit(const Access& access, std::vector<Mutation> mutations,
                          const std::vector<Engine::ReadVersion>& reads = {}, bool* conflict = nullptr) = 0;
    virtual quint64 listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                                   std::shared_ptr<ListenerFlag> flag, DocumentCallback callback) = 0;
    virtual quint64 listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                                std::shared_ptr<ListenerFlag> flag, QueryCallback callback) = 0;
    virtual void removeListener(quint64 id) = 0;
    virtual void detachClient(const ClientLink* client) = 0;
    // A test's fault injector, when the backend has one.
    virtual FaultHooks* faultHooks() const { return nullptr; }
};

// The engine in this process.
class EngineBackend final : public DatabaseBackend {
public:
    explicit EngineBackend(std::shared_ptr<Engine> engine) : m_engine(std::move(engine)) {}

    Result<DocumentSnapshot> get(const Access& access, const ResourcePath& path) override
    {
        return m_engine->get(access, path);
    }
    Result<QuerySnapshot> runQuery(const Access& access, const QueryDefinition& query) override
    {
        return m_engine->runQuery(access, query);
    }
    Status commit(const Access& access, std::vector<Mutation> mutations, const std::vector<Engine::ReadVersion>& reads,
                  bool* conflict) override
    {
        return m_engine->commit(access, std::move(mutations), reads, conflict);
    }
    quint64 listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                           std::shared_ptr<ListenerFlag> flag, DocumentCallback callback) override
    {
        return m_engine->listenDocument(std::move(client), path, std::move(flag), std::move(callback));
    }
    quint64 listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                        std::shared_ptr<ListenerFlag> flag, QueryCallback callback) override
    {
        return m_engine->listenQuery(std::move(client), query, std::move(flag), std::move(callback));
    }
    void removeListener(quint64 id) override { m_engine->removeListener(id); }
    void detachClient(const ClientLink* client) override { m_engine->detachClient(client); }
    FaultHooks* faultHooks() const override { return m_engine->faultHooks(); }

    const std::shared_ptr<Engine>& engine() const { return m_engine; }

private:
    std::shared_ptr<Engine> m_engine;
};

} // namespace mk::docdb
