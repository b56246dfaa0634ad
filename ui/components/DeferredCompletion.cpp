/*
 * Holds completion steps in a list until their pause ends or completeAllNow() runs them early.
 * Both ways go through finish(), which removes an entry before running it, so no step runs twice.
 */
#include "ui/components/DeferredCompletion.h"

#include "ui/components/DelayScheduler.h"

#include <algorithm>

namespace mk {

DeferredCompletion::DeferredCompletion(DelayScheduler* scheduler, QObject* parent)
    : QObject(parent), m_scheduler(DelayScheduler::orEventLoop(scheduler))
{
}

bool DeferredCompletion::isPending(const QString& taskId) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.taskId == taskId; });
}

QSet<QString> DeferredCompletion::pendingIds() const
{
    QSet<QString> ids;
    for (const Pending& p : m_pending)
        ids.insert(p.taskId);
    return ids;
}

bool DeferredCompletion::begin(const QString& taskId, std::function<void()> step)
{
    if (isPending(taskId))
        return false;
    const quint64 serial = ++m_lastSerial;
    m_pending.push_back({taskId, serial, std::move(step)});
    emit pendingChanged(taskId, true);
    // With `this` as context, destroying the object drops the pauses unrun; call completeAllNow()
    // first.
    m_scheduler.after(kDelayMilliseconds, this, [this, serial] { finish(serial); });
    return true;
}

void DeferredCompletion::completeAllNow()
{
    // Serials are gathered first because a step may change m_pending during the loop.
    std::vector<quint64> serials;
    for (const Pending& p : m_pending)
        serials.push_back(p.serial);
    for (quint64 serial : serials)
        finish(serial);
}

// Serials, not ids, tell rounds apart: if "a" ran early as 1 and was begun again as 2, the old
// pause finds no 1 and leaves 2 alone.
void DeferredCompletion::finish(quint64 serial)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [&](const Pending& p) { return p.serial == serial; });
    if (it == m_pending.end())
        return;
    const QString taskId = it->taskId;
    const std::function<void()> step = std::move(it->step);
    m_pending.erase(it);
    emit pendingChanged(taskId, false);
    if (step)
        step();
}

} // namespace mk
