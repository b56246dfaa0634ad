#include "server/MemoryGiveBack.h"

#include <malloc.h>

namespace mk::server {

namespace {

// Heaps (glibc arenas) at most: enough that the socket, engine and password
// threads seldom wait for one another's allocations.
constexpr int kMaxHeaps = 4;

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
}

void MemoryGiveBack::look()
{
    const int now = m_connections();
    m_peak = std::max(m_peak, now);
    if (m_peak - now < kDrop)
        return;
    malloc_trim(0);
    m_peak = now;
}

} // namespace mk::server
