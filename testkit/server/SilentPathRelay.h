#pragma once

#include <QThread>
#include <QUrl>
#include <atomic>

namespace mk::server::testkit {

// A loopback TCP relay in front of one or more server processes, as a load
// balancer or a network path is, on a thread of its own. It passes bytes
// both ways until told to go silent: then every connection open at that
// moment stays open, and whatever either side sends is taken and dropped, as
// on a path that died without a reset (no close, no answer, no pong). New
// connections go to the process it points at when they come.
class SilentPathRelay {
public:
    explicit SilentPathRelay(quint16 serverPort);
    ~SilentPathRelay();

    // ws://127.0.0.1:<the relay's port>/v1/docdb
    QUrl webSocketUrl() const;
    // Connections taken so far.
    int accepted() const { return m_accepted; }
    // From any thread; done when it returns.
    void silenceOpenConnections();
    void pointAt(quint16 serverPort);

private:
    class Worker;

    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    quint16 m_port = 0;
    std::atomic<int> m_accepted{0};
};

} // namespace mk::server::testkit
