#include "ui/components/DeferredCompletion.h"

#include "ui/components/DelayScheduler.h"

namespace mk {

DeferredCompletion::DeferredCompletion(DelayScheduler* scheduler, QObject* parent)
    : QObject(parent), m_scheduler(DelayScheduler::orEventLoop(scheduler))
{
}

bool DeferredCompletion::begin(const QString& taskId, std::function<void()> step)
{
    if (m_pending.contains(taskId))
        return false;
    m_pending.insert(taskId);
    emit pendingChanged(taskId, true);
    m_scheduler.after(kDelayMilliseconds, this, [this, taskId, step = std::move(step)] {
        m_pending.remove(taskId);
        emit pendingChanged(taskId, false);
        if (step)
            step();
    });
    return true;
}

} // namespace mk
