/*
 * Adapts the backend interface to an engine living in the same process by forwarding each call to
 * it. Reads, queries and commits run on the calling thread and answer through their callback
 * before returning, while listener deliveries are posted to the client's own thread.
 */
#pragma once

#include "cloud/docdb/DatabaseBackend.h"
#include "cloud/docdb/Engine.h"

namespace mk::docdb {

// The engine in this process.
class EngineBackend final : public DatabaseBackend {
public:
    // The engine must not be null: the methods dereference it unchecked.
    explicit EngineBackend(std::shared_ptr<Engine> engine) : m_engine(std::move(engine)) {}

    void get(const Access& access, const ResourcePath& path, GetDone done) override
    {
        done(m_engine->get(access, path));
    }
    void runQuery(const Access& access, const QueryDefinition& query, QueryDone done) override
    {
        done(m_engine->runQuery(access, query));
    }
    void commit(const Access& access, std::vector<Mutation> mutations, std::optional<std::vector<ReadVersion>> reads,
                CommitDone done) override
    {
        // Starts false because the engine only ever sets it to true.
        bool conflict = false;
        // Passing the conflict pointer is what marks the commit as a transaction, so a present but
        // empty read list still counts as one; without reads it stays a plain write.
        const Status status = reads ? m_engine->commit(access, std::move(mutations), *reads, &conflict)
                                    : m_engine->commit(access, std::move(mutations));
        // Runs after the engine has released its lock, so the callback may call the engine again.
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
    quint64 listenRows(std::shared_ptr<const ClientLink> client, const ResourcePath& collection,
                       std::shared_ptr<ListenerFlag> flag, const RowSink& firstRows, RowCallback callback) override
    {
        return m_engine->listenRows(std::move(client), collection, std::move(flag), firstRows, std::move(callback));
    }
    void removeListener(quint64 id) override { m_engine->removeListener(id); }
    void detachClient(const ClientLink* client) override { m_engine->detachClient(client); }
    FaultHooks* faultHooks() const override { return m_engine->faultHooks(); }

    const std::shared_ptr<Engine>& engine() const { return m_engine; }

private:
    // Queued deliveries hold the engine only weakly, so they do nothing once its last owner lets
    // go.
    std::shared_ptr<Engine> m_engine;
};

} // namespace mk::docdb
