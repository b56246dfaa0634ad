#include "store/ReminderRestore.h"

#include "platform/Settings.h"
#include "store/NotificationService.h"
#include "store/StoreContext.h"
#include "store/TaskLists.h"

namespace mk {

ReminderRestore::ReminderRestore(StoreContext& context, TaskLists& lists, QObject* parent)
    : QObject(parent), m_context(context), m_lists(lists)
{
    connect(&m_lists, &TaskLists::hasLoadedInitialDataChanged, this, &ReminderRestore::loadedChanged);
    connect(&m_lists, &TaskLists::sharedProjectTasksChanged, this, &ReminderRestore::sharedTasksChanged);
}

void ReminderRestore::loadedChanged()
{
    if (!m_lists.hasLoadedInitialData()) {
        // Listening stopped: the next start restores afresh.
        m_restored = false;
        m_sharedRestored.clear();
        return;
    }
    if (m_restored)
        return;
    m_restored = true;
    // Turning notifications off withdrew everything: nothing to restore.
    if (!m_context.settings.get(NotificationService::kEnabledKey))
        return;
    // The service skips completed tasks and past moments itself.
    m_context.notifications.rescheduleAll(m_lists.allTasksIncludingShared());
    m_context.notifications.scheduleDailyDigests();
    const QMap<QString, QList<MKTask>>& shared = m_lists.sharedProjectTasks();
    m_sharedRestored = QSet<QString>(shared.keyBegin(), shared.keyEnd());
}

void ReminderRestore::sharedTasksChanged()
{
    if (!m_restored)
        return;
    const QMap<QString, QList<MKTask>>& shared = m_lists.sharedProjectTasks();
    // A project that left and comes back is restored again.
    m_sharedRestored.removeIf([&](const QString& id) { return !shared.contains(id); });
    for (auto it = shared.cbegin(); it != shared.cend(); ++it) {
        if (m_sharedRestored.contains(it.key()))
            continue;
        m_sharedRestored.insert(it.key());
        for (const MKTask& task : it.value())
            if (!task.isCompleted && task.dueDate)
                m_context.notifications.scheduleNotification(task);
    }
}

} // namespace mk
