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

MemoryGiveBack::MemoryGiveBack(std::vector<Measure> measures, QObject* parent) : QObject(parent)
{
    for (Measure& measure : measures)
        m_watched.push_back({std::move(measure)});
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
    bool fell = false;
    for (Watched& watched : m_watched) {
        watched.last = watched.measure.now();
        watched.peak = std::max(watched.peak, watched.last);
        fell = fell || watched.peak - watched.last >= watched.measure.fall;
    }
    // Also now and then without a fall: memory freed by other work (large
    // answers, password checks) is given back too.
    if (!fell && !m_settling && ++m_quietLooks < kLooksBetweenTrims)
        return;
    malloc_trim(0);
    m_settling = fell;
    for (Watched& watched : m_watched)
        watched.peak = watched.last;
    m_quietLooks = 0;
}

} // namespace mk::server
