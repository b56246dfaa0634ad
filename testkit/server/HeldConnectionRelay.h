#pragma once

#include <QThread>
#include <QUrl>
#include <atomic>

namespace mk::server::testkit {

// A loopback TCP relay in front of a server, on a thread of its own so it
// keeps relaying while the test's thread is blocked. The first connection it
// takes is held (accepted, nothing passed either way) until release(): a test
// decides when that client's connection really opens. Every later connection
// is passed straight through.
class HeldConnectionRelay {
public:
    explicit HeldConnectionRelay(quint16 serverPort);
    ~HeldConnectionRelay();

    // http://127.0.0.1:<the relay's port>
    QUrl baseUrl() const;
    // Connections taken so far.
    int accepted() const { return m_accepted; }
    // Lets the held connection through (from any thread).
    void release();

private:
    class Worker;

    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    quint16 m_port = 0;
    std::atomic<int> m_accepted{0};
};

} // namespace mk::server::testkit
