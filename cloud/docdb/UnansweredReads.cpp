/*
 * Gives the right to answer each held read to one caller: the entry leaves the map under the lock,
 * through take or takeAll, whichever comes first.
 */
#include "cloud/docdb/UnansweredReads.h"

namespace mk::docdb {

quint64 UnansweredReads::hold(std::function<void()> close)
{
    std::lock_guard lock(m_mutex);
    const quint64 id = ++m_next;
    m_held.emplace(id, std::move(close));
    return id;
}

bool UnansweredReads::take(quint64 id)
{
    std::lock_guard lock(m_mutex);
    return m_held.erase(id) > 0;
}

std::vector<std::function<void()>> UnansweredReads::takeAll()
{
    // The closers are handed back rather than called, so none runs under this lock.
    std::lock_guard lock(m_mutex);
    std::vector<std::function<void()>> closers;
    closers.reserve(m_held.size());
    for (auto& [id, close] : m_held)
        closers.push_back(std::move(close));
    m_held.clear();
    return closers;
}

} // namespace mk::docdb
