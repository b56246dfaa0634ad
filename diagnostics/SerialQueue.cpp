/*
 * Callers append blocks under a mutex, and one worker swaps the whole list out and runs it
 * unlocked, in order. Urgent blocks cut the batching delay short; lazy ones ride along.
 */
#include "diagnostics/SerialQueue.h"

#include <pthread.h>

namespace mk {

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label))
{
    // Started last, because run() uses the other members at once.
    m_thread = std::thread([this] { run(); });
    // Thread names are cut at 15 bytes; keep the distinctive tail.
    const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(m_thread.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> block)
{
    {
        std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(block));
        m_urgent = true;
    }
    m_wake.notify_one();
}

void SerialQueue::asyncLazily(std::function<void()> block)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(block));
        wake = m_idle;
        // Cleared here so that later lazy blocks in the burst don't notify again before the worker
        // wakes.
        m_idle = false;
    }
    if (wake)
        m_wake.notify_one();
}

void SerialQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_blocks.empty() && !m_stopping) {
            m_idle = true;
            m_wake.wait(lock, [this] { return m_stopping || !m_blocks.empty(); });
            m_idle = false;
        }
        if (!m_urgent && !m_stopping)
            m_wake.wait_for(lock, kLazyDelay, [this] { return m_stopping || m_urgent; });
        // Stopping ends the loop only once the list is empty, so blocks queued by running blocks
        // still run.
        if (m_blocks.empty() && m_stopping)
            return;
        std::deque<std::function<void()>> batch;
        batch.swap(m_blocks);
        m_urgent = false;
        // Unlocked so that blocks can queue more work without deadlock.
        lock.unlock();
        for (auto& block : batch)
            block();
        batch.clear();
        lock.lock();
    }
}

} // namespace mk
