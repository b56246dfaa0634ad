#pragma once

#include <QtGlobal>
#include <atomic>

namespace mk::server {

// What the send budget holds at every stage together, and the most it has
// held: each stage's count (HeldPart) moves this one as it moves, in the same
// step, so the high-water mark is the budget's own record of its largest
// moment, not a sample someone took between two moves.
//
// Invariant: peak() is never below any value now() had since the count was
// made or last reset, however many threads move its parts at once.
class HeldCount {
public:
    qint64 now() const { return m_now; }
    qint64 peak() const { return m_peak; }
    // The mark starts again from what is held now.
    void resetPeak() { m_peak = m_now.load(); }
    void add(qint64 bytes)
    {
        const qint64 reached = m_now += bytes;
        qint64 seen = m_peak.load();
        while (reached > seen && !m_peak.compare_exchange_weak(seen, reached)) {}
    }

private:
    std::atomic<qint64> m_now = 0;
    std::atomic<qint64> m_peak = 0;
};

// One stage's count of what a send budget holds, read and moved as a number;
// every move is the whole count's as well.
class HeldPart {
public:
    explicit HeldPart(HeldCount& whole) : m_whole(whole) {}
    HeldPart(const HeldPart&) = delete;
    HeldPart& operator=(const HeldPart&) = delete;
    operator qint64() const { return m_bytes; }
    HeldPart& operator+=(qint64 bytes)
    {
        m_bytes += bytes;
        m_whole.add(bytes);
        return *this;
    }
    HeldPart& operator-=(qint64 bytes) { return *this += -bytes; }

private:
    std::atomic<qint64> m_bytes = 0;
    HeldCount& m_whole;
};

} // namespace mk::server
