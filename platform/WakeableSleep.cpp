/*
 * Suspends coroutines on single-shot timers kept in a list, and resumes each when its timer fires
 * or when wakeAll() drains the list. Both paths take the entry out before resuming, since the
 * resumed coroutine may sleep again and change the list.
 */
#include "platform/WakeableSleep.h"

#include <QTimer>

namespace mk {

struct WakeableSleep::Awaiter {
    WakeableSleep& owner;
    std::chrono::milliseconds duration;

    // While wakeAll() runs the coroutine goes on without suspending, so its loop is not fed new
    // entries; a zero or negative duration does the same.
    bool await_ready() const noexcept { return owner.m_waking || duration.count() <= 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto it = owner.m_sleepers.insert(owner.m_sleepers.end(), Sleeper{handle, std::make_unique<QTimer>()});
        QTimer& timer = *it->timer;
        timer.setSingleShot(true);
        WakeableSleep* sleep = &owner;
        // List iterators stay valid while other sleepers come and go, so the timer can keep its
        // own entry's.
        QObject::connect(&timer, &QTimer::timeout, [sleep, it] { sleep->wake(it); });
        timer.start(duration);
    }
    void await_resume() const noexcept {}
};

WakeableSleep::~WakeableSleep()
{
    wakeAll();
}

QCoro::Task<> WakeableSleep::sleep(std::chrono::milliseconds duration)
{
    co_await Awaiter{*this, duration};
}

void WakeableSleep::wake(std::list<Sleeper>::iterator it)
{
    const std::coroutine_handle<> handle = it->handle;
    // The timer may be the one whose signal is running: let it go later.
    it->timer.release()->deleteLater();
    m_sleepers.erase(it);
    handle.resume();
}

void WakeableSleep::wakeAll()
{
    m_waking = true;
    while (!m_sleepers.empty()) {
        auto it = m_sleepers.begin();
        const std::coroutine_handle<> handle = it->handle;
        m_sleepers.erase(it); // deletes its timer, which is not running
        handle.resume();
    }
    m_waking = false;
}

} // namespace mk
