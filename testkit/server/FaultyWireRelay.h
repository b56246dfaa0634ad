#pragma once

#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>

namespace mk::server::testkit {

// A loopback WebSocket relay in front of a server's docdb endpoint that
// injects the faults of a real network on the wire protocol's messages: it
// can let a request through and lose its answer while cutting the
// connection, answer a request itself as `unavailable` without passing it
// on, and cut every connection at once. It runs on a thread of its own, so it
// keeps relaying while the test's thread waits.
class FaultyWireRelay {
public:
    enum class Fault {
        none,
        // The request reaches the server; its answer is lost and the
        // connection cut before it arrives.
        loseAnswerAndCut,
        // The relay answers the request as unavailable; the server never sees it.
        refuseUnavailable,
    };
    // Asked for every message a client sends, on the relay's thread.
    using Policy = std::function<Fault(const nlohmann::json& request)>;

    // `server`: the server's ws://…/v1/docdb.
    explicit FaultyWireRelay(QUrl server);
    ~FaultyWireRelay();

    // ws://127.0.0.1:<the relay's port>/v1/docdb
    QUrl url() const;
    void setPolicy(Policy policy);
    // Points the relay at another server for connections made from now on.
    void setServer(QUrl server);
    // Cuts every open connection (from any thread).
    void cutAll();
    // Faults injected so far.
    int faults() const { return m_faults; }

private:
    class Worker;

    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    quint16 m_port = 0;
    std::atomic<int> m_faults{0};
};

} // namespace mk::server::testkit
