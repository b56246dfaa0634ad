/*
 * Turns a shared project's sharing permissions into what the user may do with a task, and into
 * whether they may add one. Both lookups first search the project list for a shared project with
 * the given id; when there is none, the task counts as the user's own and everything is allowed.
 * Otherwise the resolver's answer decides, and no answer grants nothing.
 */
#include "store/TaskRights.h"

#include "store/SharedPermissionsResolver.h"

namespace mk {

namespace {

const Project* sharedNamed(const std::optional<QString>& id, const QList<Project>& projects)
{
    if (!id)
        return nullptr;
    for (const Project& p : projects)
        if (p.id == *id && p.isShared)
            return &p;
    return nullptr;
}

} // namespace

const QString TaskRights::addRefused = QStringLiteral("You don't have permission to add tasks to this project.");
const QString TaskRights::editRefused = QStringLiteral("You don't have permission to edit tasks in this project.");
const QString TaskRights::deleteRefused = QStringLiteral("You don't have permission to delete tasks in this project.");
const QString TaskRights::completeRefused = QStringLiteral(
    "You don't have permission to complete tasks in this project.");

TaskRights TaskRights::from(const std::optional<SharingPermissions>& granted)
{
    if (!granted)
        return {false, false, false, false};
    // The order is edit, complete, remove, move. A member with canComplete alone gets {true, true,
    // false, false}: they may change fields and tick, but neither delete nor move.
    return {granted->canEdit || granted->canComplete, granted->canComplete, granted->canEdit, granted->canEdit};
}

TaskRights TaskRights::of(const std::optional<QString>& projectId, const QList<Project>& projects,
                          const std::optional<QString>& userId)
{
    const Project* shared = sharedNamed(projectId, projects);
    if (!shared)
        return {};
    return from(SharedPermissionsResolver::resolve(*shared, userId));
}

bool TaskRights::mayAdd(const std::optional<QString>& projectId, const QList<Project>& projects,
                        const std::optional<QString>& userId)
{
    const Project* shared = sharedNamed(projectId, projects);
    if (!shared)
        return true;
    const std::optional<SharingPermissions> granted = SharedPermissionsResolver::resolve(*shared, userId);
    return granted && granted->canAdd;
}

} // namespace mk
