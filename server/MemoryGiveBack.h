#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace mk::server {

// glibc keeps the memory a burst of clients took in its heaps after they go,
// so a server that once held 10,000 connections would hold their memory
// for good. This looks now and then at how many connections are open and,
// once they fell well below the most seen since the last look (and every
// half minute in any case), hands the free memory back to the system
// (malloc_trim). A session lets its outbox go on its own thread after its
// connection is counted gone, so a fall is followed by one more trim at
// the next look: what the going sessions freed meanwhile is handed back
// too, not kept until the next fall.
//
// Invariant: what the sessions of a crowd that went had freed by the look
// after the fall is back with the system then, not kept until the next
// fall or the half-minute trim.
class MemoryGiveBack : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1'000;
    // How far the connections must fall before memory is handed back.
    static constexpr int kDrop = 64;
    // Looks after which memory is handed back whatever the connections did.
    static constexpr int kLooksBetweenTrims = 30;

    explicit MemoryGiveBack(std::function<int()> connections, QObject* parent = nullptr);

    // Fewer heaps for the server's threads to keep memory in; called once,
    // before any thread starts.
    static void limitHeaps();

private:
    void look();

    std::function<int()> m_connections;
    QTimer m_timer;
    int m_peak = 0;
    int m_quietLooks = 0;
    // The last look trimmed after a fall: the next one trims once more.
    bool m_settling = false;
};

} // namespace mk::server
