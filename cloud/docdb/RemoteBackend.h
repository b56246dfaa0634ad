#pragma once

#include "cloud/docdb/DatabaseBackend.h"

#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

namespace mk::docdb {

class RemoteConnection;
class TokenRefreshHandoff;

// The document database of a marrowick-server, for a client on another
// machine: every read, query and commit goes over one WebSocket and is judged
// by the server's rules as the user of the ID token given; listeners are
// attached on the server and their deliveries posted to the client's thread.
//
// The socket lives on a thread of its own, so a call made on the client's
// thread simply waits for its answer, as it would wait for the embedded
// engine. A dropped connection is reopened with backoff; listeners are
// attached again and their next delivery carries the changes since the last
// one, never a gap. A request in flight when the connection drops fails with
// `unavailable`: a write may or may not have happened, so it is never
// reported done.
class RemoteBackend final : public DatabaseBackend {
public:
    struct Options {
        // ws://host:port/v1/docdb or wss://…
        QUrl url;
        // For wss: whom to trust (the system's CAs by default).
        std::optional<QSslConfiguration> tls;
        int requestTimeoutMs = 30'000;
    };

    explicit RemoteBackend(Options options);
    ~RemoteBackend() override;

    // The ID token the server knows the caller by (empty: signed out). Calls
    // made after this act for the new caller.
    void setIdToken(const QString& idToken);
    // Run on every (re)connect while signed in, before the listeners are
    // attached again: makes the ID token current, handing a new one to
    // setIdToken() before it returns. It runs on `context`'s thread, from its
    // event loop or inside a call of that thread waiting on this backend.
    // None (or a null context): no refresh; clear it before the context goes.
    void setTokenRefresher(QObject* context, std::function<void()> refresh);
    // Whether the socket is open right now.
    bool isConnected() const;
    // Waits until the socket is open (or the time is up).
    bool waitConnected(int timeoutMs);

    Result<DocumentSnapshot> get(const Access& access, const ResourcePath& path) override;
    Result<QuerySnapshot> runQuery(const Access& access, const QueryDefinition& query) override;
    Status commit(const Access& access, std::vector<Mutation> mutations, const std::vector<Engine::ReadVersion>& reads,
                  bool* conflict) override;
    quint64 listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                           std::shared_ptr<ListenerFlag> flag, DocumentCallback callback) override;
    quint64 listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                        std::shared_ptr<ListenerFlag> flag, QueryCallback callback) override;
    void removeListener(quint64 id) override;
    void detachClient(const ClientLink* client) override;

private:
    Options m_options;
    QThread m_thread;
    RemoteConnection* m_connection = nullptr; // lives on m_thread
    std::shared_ptr<TokenRefreshHandoff> m_refresh;
};

} // namespace mk::docdb
