/*
 * Parks one callback at a time under the mutex and posts serve() to the context's thread to hand
 * it to the refresh function. Whichever of serve() and set() empties m_done calls what it took, so
 * a parked callback runs from here at most once.
 */
#include "cloud/docdb/TokenRefreshHandoff.h"

#include <QMetaObject>
#include <utility>

namespace mk::docdb {

void TokenRefreshHandoff::set(QObject* context, Refresh refresh)
{
    std::function<void()> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_context = refresh ? context : nullptr;
        m_refresh = m_context ? std::move(refresh) : Refresh();
        waiting = std::exchange(m_done, {});
    }
    // Called with the lock released, so a callback that calls request() does not lock the same
    // mutex twice.
    if (waiting)
        waiting();
}

void TokenRefreshHandoff::request(std::function<void()> done)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_refresh) {
            // A callback still parked here is dropped uncalled.
            m_done = std::move(done);
            // Posted under the lock: set() cannot clear the context in between.
            QMetaObject::invokeMethod(
                m_context, [self = shared_from_this()] { self->serve(); }, Qt::QueuedConnection);
            return;
        }
    }
    done();
}

void TokenRefreshHandoff::serve()
{
    std::function<void()> done;
    Refresh refresh;
    {
        std::lock_guard lock(m_mutex);
        done = std::exchange(m_done, {});
        refresh = m_refresh;
    }
    if (!done)
        return; // served already, or let go by set()
    if (refresh)
        refresh(std::move(done));
    else
        done();
}

} // namespace mk::docdb
