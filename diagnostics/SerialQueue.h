#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace mk {

// One worker thread that runs blocks in the order they were queued, so work
// handed over from many threads needs no lock of its own.
class SerialQueue {
public:
    // How long a lazily queued block may wait for company before it runs.
    static constexpr std::chrono::milliseconds kLazyDelay{100};

    explicit SerialQueue(std::string label);
    // Runs what is still queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }

    // Runs the block as soon as the worker gets to it.
    void async(std::function<void()> block);
    // Runs the block within about kLazyDelay, together with whatever else
    // came in meanwhile. Waking a sleeping thread is a system call, so a
    // burst of lazy blocks pays for at most one.
    void asyncLazily(std::function<void()> block);

private:
    void run();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_blocks;
    bool m_urgent = false;
    bool m_idle = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace mk
