#pragma once

#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/Mutation.h"
#include "cloud/docdb/QueryDefinition.h"

#include <memory>

namespace mk::docdb {

// What a database client asks of whatever holds the data: the engine in this
// process, or a server across the network. Every call hands its answer to a
// function instead of returning it, so a caller never waits on the network:
// the engine answers before the call returns, a remote backend when the
// server (or its local cache) does, on a thread of its own. Listener
// deliveries arrive on the client's thread through its link.
class DatabaseBackend {
public:
    using DocumentCallback = Engine::DocumentCallback;
    using QueryCallback = Engine::QueryCallback;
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
                        std::optional<std::vector<Engine::ReadVersion>> reads, CommitDone done) = 0;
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

    void get(const Access& access, const ResourcePath& path, GetDone done) override
    {
        done(m_engine->get(access, path));
    }
    void runQuery(const Access& access, const QueryDefinition& query, QueryDone done) override
    {
        done(m_engine->runQuery(access, query));
    }
    void commit(const Access& access, std::vector<Mutation> mutations,
                std::optional<std::vector<Engine::ReadVersion>> reads, CommitDone done) override
    {
        bool conflict = false;
        const Status status = reads ? m_engine->commit(access, std::move(mutations), *reads, &conflict)
                                    : m_engine->commit(access, std::move(mutations));
        done(status, conflict);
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
