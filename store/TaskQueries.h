#pragma once

#include "models/MKTask.h"
#include "store/FoldedTexts.h"

#include <QSet>
#include <optional>

namespace mk {

class ProjectStore;
class StoreContext;
class TaskLists;

// What the screens ask of the task lists: a project's tasks, Today, the
// coming days, search, and the badge. Holds no state of its own.
class TaskQueries {
public:
    TaskQueries(StoreContext& context, const TaskLists& lists, const ProjectStore& projects);

    QList<MKTask> tasksForProject(const std::optional<QString>& projectId) const;
    int taskCount(const std::optional<QString>& projectId) const;
    QList<MKTask> todayTasks() const;
    QList<MKTask> upcomingTasks(int days) const;
    QList<MKTask> searchTasks(const QString& query) const;
    void updateBadgeCount() const;

private:
    StoreContext& m_context;
    const TaskLists& m_lists;
    const ProjectStore& m_projects;
    // Searching is a read, but it keeps the folded texts for the next one.
    mutable FoldedTexts m_folded;
};

} // namespace mk
