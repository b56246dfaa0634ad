#pragma once

#include "testkit/cloud/docdb/ForwardingStorage.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace mk::docdb::testkit {

// A storage whose document reads can be made to wait, as on a database that
// is slow to answer: for tests of what goes on meanwhile. A read waits at
// most `maxStallMs`, so code that waits for it on the wrong thread fails a
// test instead of hanging it.
class StallingStorage final : public ForwardingStorage {
public:
    explicit StallingStorage(std::unique_ptr<DocumentStorage> inner, int maxStallMs = 5'000)
        : ForwardingStorage(std::move(inner)), m_maxStallMs(maxStallMs)
    {
    }

    // From now on a read of a document in `collection` waits until release().
    void stallReadsIn(const QString& collection);
    void release();
    // Reads waiting now, and document reads so far.
    int stalled() const { return m_stalled; }
    int loads() const { return m_loads; }

    Result<std::optional<Row>> load(QStringView collection, QStringView id) override;

private:
    const int m_maxStallMs;
    std::mutex m_mutex;
    std::condition_variable m_released;
    QString m_collection;
    bool m_stalling = false;
    std::atomic<int> m_stalled{0};
    std::atomic<int> m_loads{0};
};

} // namespace mk::docdb::testkit
