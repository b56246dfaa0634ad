/*
 * Answers the store's task queries without reading its state: lists and sets come back empty and
 * the count is 0, whatever the arguments. The badge update does nothing, so the call that
 * onSharedTasks makes after publishing has no effect.
 */
#include "store/FirestoreService.h"

#include "store/NotificationService.h"

namespace mk {

QList<MKTask> FirestoreService::tasksForProject(const std::optional<QString>& projectId) const
{
    Q_UNUSED(projectId);
    return {};
}

int FirestoreService::taskCount(const std::optional<QString>& projectId) const
{
    Q_UNUSED(projectId);
    return 0;
}

QSet<QString> FirestoreService::hiddenFromTodayProjectIds() const
{
    return {};
}

QSet<QString> FirestoreService::hiddenFromInboxProjectIds() const
{
    return {};
}

QList<MKTask> FirestoreService::todayTasks() const
{
    return {};
}

QList<MKTask> FirestoreService::upcomingTasks(int days) const
{
    Q_UNUSED(days);
    return {};
}

QList<MKTask> FirestoreService::searchTasks(const QString& query) const
{
    Q_UNUSED(query);
    return {};
}

void FirestoreService::updateBadgeCount() {}

} // namespace mk
