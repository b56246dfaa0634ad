/*
 * Keeps one-shot callbacks under numeric handles, in two forms. The Qt form gives each callback
 * its own QTimer and lets the event loop fire it. The manual form records due times against a
 * virtual clock that moves only in advance. Both forget a timer before running its callback, so a
 * callback may start or cancel timers freely, and cancelling a handle that has fired or was never
 * given out does nothing.
 */
#include "store/UndoDismissalTimers.h"

#include <QTimer>

namespace mk {

QtUndoDismissalTimers::QtUndoDismissalTimers() = default;

QtUndoDismissalTimers::~QtUndoDismissalTimers()
{
    // Only timers that have not fired are in the map. One that has fired and awaits deleteLater is
    // still a child of m_context, which deletes it.
    for (auto& [handle, timer] : m_timers)
        delete timer;
}

UndoDismissalTimers::Handle QtUndoDismissalTimers::start(std::chrono::milliseconds delay, std::function<void()> fire)
{
    const Handle handle = m_next++;
    auto* timer = new QTimer(&m_context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, handle, fire = std::move(fire)] {
        // Forget the timer before firing: the callback may start new ones.
        if (auto it = m_timers.find(handle); it != m_timers.end()) {
            // The timer is still emitting timeout here, so it must not be deleted on the spot.
            it->second->deleteLater();
            m_timers.erase(it);
        }
        fire();
    });
    m_timers.emplace(handle, timer);
    // Even a zero delay fires from the event loop, so the caller has the handle before the
    // callback runs.
    timer->start(delay);
    return handle;
}

void QtUndoDismissalTimers::cancel(Handle handle)
{
    if (auto it = m_timers.find(handle); it != m_timers.end()) {
        delete it->second;
        m_timers.erase(it);
    }
}

UndoDismissalTimers::Handle ManualUndoDismissalTimers::start(std::chrono::milliseconds delay,
                                                             std::function<void()> fire)
{
    const Handle handle = m_next++;
    m_pending.emplace(handle, Pending{m_now + delay, std::move(fire)});
    return handle;
}

void ManualUndoDismissalTimers::cancel(Handle handle)
{
    m_pending.erase(handle);
}

void ManualUndoDismissalTimers::advance(std::chrono::milliseconds by)
{
    // With timers due at 100 and 300 and the time at 0, advance(250) fires the first at 100 and
    // ends at 250. If that callback starts a timer of 100, it is due at 200 and fires in the same
    // call.
    const auto target = m_now + by;
    for (;;) {
        auto next = m_pending.end();
        // The search starts over after each firing because the callback may have changed the map.
        // The strict comparison lets the lowest handle, the one started first, win a tie.
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->second.due <= target && (next == m_pending.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_pending.end())
            break;
        m_now = next->second.due;
        auto fire = std::move(next->second.fire);
        m_pending.erase(next);
        fire();
    }
    m_now = target;
}

} // namespace mk
