#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <list>
#include <memory>

#include <QTimer>

namespace mk {

// Sleeps a coroutine can await that can also be cut short all at once: at
// shutdown a loop waiting for its next tick must wake and finish, or its
// frame stays suspended for ever. Belongs to the thread that uses it.
class WakeableSleep {
public:
    WakeableSleep() = default;
    ~WakeableSleep();
    WakeableSleep(const WakeableSleep&) = delete;
    WakeableSleep& operator=(const WakeableSleep&) = delete;

    // Returns after `duration`, or at once when wakeAll() runs first.
    QCoro::Task<> sleep(std::chrono::milliseconds duration);
    // Resumes every sleeper now, before returning; sleeps they start while
    // being woken return at once too.
    void wakeAll();
    int sleepers() const { return int(m_sleepers.size()); }

private:
    struct Sleeper {
        std::coroutine_handle<> handle;
        std::unique_ptr<QTimer> timer;
    };
    struct Awaiter;
    void wake(std::list<Sleeper>::iterator it);

    std::list<Sleeper> m_sleepers;
    bool m_waking = false;
};

} // namespace mk
