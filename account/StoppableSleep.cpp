#include "account/StoppableSleep.h"

#include "account/TaskCancelled.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <limits>
#include <memory>
#include <optional>

namespace mk {

namespace {

// Resumes the coroutine once: when the timer fires or when the stop token
// is triggered, whichever comes first. The stop callback may run on any
// thread, so it only queues the resumption onto the timer's thread.
class SleepAwaiter {
public:
    SleepAwaiter(double seconds, std::stop_token stop) : m_seconds(seconds), m_stop(std::move(stop)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { finish(false); });
        const double ms = std::min(m_seconds * 1000.0, double(std::numeric_limits<int>::max()));
        m_timer->start(int(std::ceil(ms)));
        m_callback = std::make_unique<std::stop_callback<std::function<void()>>>(
            m_stop, [this, timer = QPointer<QTimer>(m_timer.get())] {
                if (timer)
                    QMetaObject::invokeMethod(
                        timer, [this] { finish(true); }, Qt::QueuedConnection);
            });
    }

    void await_resume()
    {
        if (m_cancelled)
            throw TaskCancelled();
    }

private:
    void finish(bool cancelled)
    {
        if (m_done)
            return;
        m_done = true;
        m_cancelled = cancelled;
        // Resuming may end this awaiter while the timer is still emitting.
        QTimer* timer = m_timer.release();
        timer->stop();
        timer->deleteLater();
        m_handle.resume();
    }

    double m_seconds;
    std::stop_token m_stop;
    std::coroutine_handle<> m_handle;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<std::stop_callback<std::function<void()>>> m_callback;
    bool m_done = false;
    bool m_cancelled = false;
};

} // namespace

QCoro::Task<void> StoppableSleep::sleep(double seconds, std::stop_token stop)
{
    if (stop.stop_requested())
        throw TaskCancelled();
    if (!(seconds > 0))
        co_return;
    co_await SleepAwaiter(seconds, std::move(stop));
}

} // namespace mk
