#include "server/MemoryGiveBack.h"

#include <malloc.h>

namespace mk::server {

namespace {

// Heaps (glibc arenas) at most: enough that the socket, engine and password
// threads seldom wait for one another's allocations.
constexpr int kMaxHeaps = 4;
// Blocks from this size on are mapped on their own and unmapped when freed.
// Fixed, since glibc would otherwise raise it to the largest block freed so
// far, and a password check's tens of MiB would stay in the heap.
constexpr int kMapFromBytes = 1024 * 1024;

} // namespace

MemoryGiveBack::MemoryGiveBack(std::function<int()> connections, QObject* parent)
    : QObject(parent), m_connections(std::move(connections))
{
    connect(&m_timer, &QTimer::timeout, this, &MemoryGiveBack::look);
    m_timer.start(kIntervalMs);
}

void MemoryGiveBack::limitHeaps()
{
    mallopt(M_ARENA_MAX, kMaxHeaps);
    mallopt(M_MMAP_THRESHOLD, kMapFromBytes);
}

void MemoryGiveBack::look()
{
    const int now = m_connections();
    m_peak = std::max(m_peak, now);
    // Also now and then without a fall: memory freed by other work (large
    // answers, password checks) is given back too.
    const bool fell = m_peak - now >= kDrop;
    if (!fell && !m_settling && ++m_quietLooks < kLooksBetweenTrims)
        return;
    malloc_trim(0);
    m_settling = fell;
    m_peak = now;
    m_quietLooks = 0;
}

} // namespace mk::server
