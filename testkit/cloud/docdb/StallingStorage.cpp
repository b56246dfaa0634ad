/*
 * Parks matching document reads on a condition variable until release() or the time limit, then
 * forwards them to the wrapped storage; the counters are atomic so that a test can poll them
 * without the mutex.
 */
#include "testkit/cloud/docdb/StallingStorage.h"

#include <chrono>

namespace mk::docdb::testkit {

void StallingStorage::stallReadsIn(const QString& collection)
{
    std::lock_guard lock(m_mutex);
    m_collection = collection;
    m_stalling = true;
}

void StallingStorage::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_stalling = false;
    }
    m_released.notify_all();
}

Result<std::optional<DocumentStorage::Row>> StallingStorage::load(QStringView collection, QStringView id)
{
    ++m_loads;
    {
        std::unique_lock lock(m_mutex);
        if (m_stalling && collection == m_collection) {
            ++m_stalled;
            // Waiting gives up the mutex, so release() and other reads can get in. A read that
            // times out goes on as usual.
            m_released.wait_for(lock, std::chrono::milliseconds(m_maxStallMs), [this] { return !m_stalling; });
            --m_stalled;
        }
    }
    return ForwardingStorage::load(collection, id);
}

} // namespace mk::docdb::testkit
