#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace mk::server {

// glibc keeps the memory a burst of clients took in its heaps after they go,
// so a server that once held 10,000 connections, or a few hundred megabytes
// of answers for clients that never read them, would hold that memory for
// good. This looks every second at what the server holds memory for (its
// connections, the answers on their way out) and, once any of them fell
// well below the most seen since the last trim (and every half minute in
// any case), hands the free memory back to the system (malloc_trim). A session lets its outbox go on its own thread after its
// connection is counted gone, so a fall is followed by one more trim at
// the next look: what the going sessions freed meanwhile is handed back
// too, not kept until the next fall.
//
// Invariant: what the server had freed of the memory a fall of any one
// measure let go (however few connections held it) is back with the system
// by the look after the fall, not kept until the next fall or the
// half-minute trim.
class MemoryGiveBack : public QObject {
    Q_OBJECT
public:
    // One thing the server holds memory for: how much of it there is now,
    // and how far it must fall from its most since the last trim before
    // memory is handed back.
    struct Measure {
        std::function<qint64()> now;
        qint64 fall = 0;
    };

    static constexpr int kIntervalMs = 1'000;
    // How far the connections must fall before memory is handed back.
    static constexpr qint64 kConnectionsFall = 64;
    // How far the bytes of answers on their way out must fall.
    static constexpr qint64 kBytesFall = 32 * 1024 * 1024;
    // Looks after which memory is handed back whatever the measures did.
    static constexpr int kLooksBetweenTrims = 30;

    explicit MemoryGiveBack(std::vector<Measure> measures, QObject* parent = nullptr);

    // Fewer heaps for the server's threads to keep memory in; called once,
    // before any thread starts.
    static void limitHeaps();

private:
    void look();

    struct Watched {
        Measure measure;
        qint64 peak = 0;
        // What the last look read.
        qint64 last = 0;
    };
    std::vector<Watched> m_watched;
    QTimer m_timer;
    int m_quietLooks = 0;
    // The last look trimmed after a fall: the next one trims once more.
    bool m_settling = false;
};

} // namespace mk::server
