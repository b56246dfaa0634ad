#pragma once

#include "cloud/docdb/DatabaseBackend.h"

#include <QHash>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mk::docdb {

// What a remote client shows: the server's last word on each listened
// document and query, with the writes the server has not answered yet laid
// over it in the order they were made. A write shows at once, as the engine
// in this process would show it; once the server answers, the overlay goes
// and the server's state stays (a refused write falls back to it).
// Thread-safe: the client's thread adds writes and listeners, the
// connection's thread hands in what the server says. Deliveries are posted to
// each listener's client thread in the order they were worked out.
class RemoteCache {
public:
    using Settled = std::function<void(const Status&)>;
    // A refused write whose maker is gone (made before the app restarted),
    // with what it asked for.
    using Refused = std::function<void(const Error&, const std::vector<Mutation>&)>;

    struct Listener {
        std::shared_ptr<const ClientLink> client;
        std::shared_ptr<ListenerFlag> flag;
        // A document listener's document; else the query's.
        std::optional<ResourcePath> document;
        QueryDefinition query;
        DatabaseBackend::DocumentCallback onDocument;
        DatabaseBackend::QueryCallback onQuery;
        // The server's last full answer (a document listener's holds one
        // snapshot, missing or not); none before the first.
        std::optional<std::vector<DocumentSnapshot>> server;
        // What the client was last given; none before the first delivery.
        std::optional<std::vector<DocumentSnapshot>> delivered;
        // The documents the server could not decode for the query, passed on.
        QStringList unreadable;
        QStringList deliveredUnreadable;
    };

    // Refusals that came before a handler was set are handed to it at once.
    void setRefused(Refused refused);

    // A write as it was made, `at` resolving its server timestamps here.
    // `done` hears the server's answer; none for a write of an earlier run.
    void addPending(qint64 sequence, const QString& uid, std::vector<Mutation> mutations, Timestamp at, Settled done);
    // The server's answer to a pending write: done (`status` empty), or
    // refused. Either way its overlay goes.
    void settle(qint64 sequence, const Status& status);
    size_t pendingCount() const;

    void addListener(quint64 target, Listener listener);
    void removeListener(quint64 target);
    // The listeners of a client that goes away.
    std::vector<quint64> detachClient(const ClientLink* client);
    void serverDocument(quint64 target, const DocumentSnapshot& doc);
    void serverQuery(quint64 target, std::vector<DocumentSnapshot> docs, QStringList unreadable = {});
    // The server ended the listener.
    void listenFailed(quint64 target, const Error& error);
    // Every listener hears once that the connection went; they stay.
    void connectionLost(const Error& error);

    // One-shot reads: the server's answer with the pending writes of `uid`
    // laid over it.
    DocumentSnapshot overlayDocument(const QString& uid, const DocumentSnapshot& server);
    QuerySnapshot overlayQuery(const QString& uid, const QueryDefinition& query,
                               const std::vector<DocumentSnapshot>& server);
    // Without the server: what is known here, or none when nothing is.
    std::optional<DocumentSnapshot> cachedDocument(const QString& uid, const ResourcePath& path);
    std::optional<QuerySnapshot> cachedQuery(const QString& uid, const QueryDefinition& query);

private:
    struct Pending {
        qint64 sequence = 0;
        QString uid;
        std::vector<Mutation> mutations;
        Timestamp at;
        Settled done;
    };
    using Records = std::map<QString, std::shared_ptr<const DocumentRecord>>;

    // Notes the server's state of the documents a listener or read of `uid` brought.
    void noteKnownLocked(const QString& uid, const std::vector<DocumentSnapshot>& docs);
    // Lays the pending writes of `uid` on the documents of `working` that
    // `applies` selects; bases not in `working` come from the known states.
    void overlayLocked(const QString& uid, Records& working,
                       const std::function<bool(const ResourcePath&)>& applies) const;
    std::vector<DocumentSnapshot> viewLocked(const Listener& listener) const;
    // The query's result once the pending writes lie on the documents of `working`.
    std::vector<DocumentSnapshot> queryViewLocked(const QString& uid, const QueryDefinition& query,
                                                  Records& working) const;
    // Works out the listener's view and posts it when it changed.
    void refreshLocked(Listener& listener);
    // Refreshes the listeners a write to these paths may change.
    void refreshTouchedLocked(const std::vector<Mutation>& mutations);

    mutable std::mutex m_mutex;
    std::deque<Pending> m_pending;
    std::map<quint64, Listener> m_listeners;
    // The server's last known state by user and path: null when it said missing.
    QHash<QString, std::shared_ptr<const DocumentRecord>> m_known;
    Refused m_refused;
    std::vector<std::pair<Error, std::vector<Mutation>>> m_unreported;
};

} // namespace mk::docdb
