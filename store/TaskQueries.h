#pragma once

#include "models/MKTask.h"
#include "store/BadgeCounts.h"
#include "store/DueIndex.h"
#include "store/FoldedTexts.h"
#include "store/ProjectIndex.h"
#include "store/SearchCorpus.h"
#include "store/TaskRefs.h"

#include <QSet>
#include <optional>
#include <vector>

namespace mk {

class ProjectStore;
class StoreContext;
class TaskLists;

// What the screens ask of the task lists: a project's tasks, Today, the
// coming days, search, and the badge. Holds no state of its own.
//
// Invariant: no answer is made from a part of a project's tasks. While a
// project's (or the Inbox's) tasks are on their way between the user's own
// tree and its shared tree (ProjectStore::movingNow decides), that project's
// own list and count are empty, every list and count across projects is
// empty, and the badge keeps its number; the screens show "Loading tasks..."
// from the same answer (FirestoreService::tasksWhole, Project::tasksMoving).
class TaskQueries {
public:
    using TaskRefs = mk::TaskRefs;

    TaskQueries(StoreContext& context, const TaskLists& lists, const ProjectStore& projects);

    QList<MKTask> tasksForProject(const std::optional<QString>& projectId) const;
    int taskCount(const std::optional<QString>& projectId) const;
    QList<MKTask> todayTasks() const;
    QList<MKTask> upcomingTasks(int days) const;
    QList<MKTask> searchTasks(const QString& query) const;
    // The same lists without copies (see TaskRefs).
    TaskRefs allTaskRefsIncludingShared() const;
    QList<MKTask> allTasksIncludingShared() const;
    TaskRefs todayTaskRefs() const;
    // todayTaskRefs().size(), without ordering the list.
    qsizetype todayTaskCount() const;
    TaskRefs upcomingTaskRefs(int days) const;
    TaskRefs searchTaskRefs(const QString& query) const;
    void updateBadgeCount() const;

private:
    template <typename Visit>
    void forEachTodayTask(Visit visit) const;

    StoreContext& m_context;
    const TaskLists& m_lists;
    const ProjectStore& m_projects;
    // Searching is a read, but it keeps the lower-cased texts for the next
    // one: all of them in one buffer, and the folded forms of the few texts
    // the buffer cannot hold.
    mutable SearchCorpus m_corpus;
    mutable BadgeCounts m_badge;
    mutable FoldedTexts m_folded;
    mutable DueIndex m_due;
    mutable ProjectIndex m_projectIndex;
};

} // namespace mk
