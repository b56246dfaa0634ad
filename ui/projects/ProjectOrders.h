#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "models/RawEnum.h"
#include "platform/Timestamp.h"
#include "ui/projects/ManualOrder.h"

#include <QList>
#include <QString>

namespace mk {

class CollationKeys;
class ProjectsStore;

// How the open tasks of a project are sorted; offered in this order.
enum class TaskSortMode { manual, dueDate, priority, title, created };

template <>
struct RawEnum<TaskSortMode> {
    static constexpr std::array cases{TaskSortMode::manual, TaskSortMode::dueDate, TaskSortMode::priority,
                                      TaskSortMode::title, TaskSortMode::created};
    static constexpr std::array raws{"Manual", "Due Date", "Priority", "Title", "Created"};
};

// The orders of a project's lists and of the projects themselves. Every
// sort is stable: ties keep the order of the given list. Tasks are sorted
// as pointers into the store's list, so a sort of thousands moves no
// records.
class ProjectOrders {
public:
    ProjectOrders() = delete;

    // Open tasks in the chosen mode. Title order compares collation keys
    // made once per title.
    static void sort(QList<const MKTask*>& tasks, TaskSortMode mode, CollationKeys& keys);
    // Newest first.
    static void byCreation(QList<const MKTask*>& tasks);
    // Most recently completed first; a task without a completion time counts
    // as completed at `now`.
    static void byCompletion(QList<const MKTask*>& tasks, Timestamp now);
    // By name in code-point order of the NFC forms (upper case first).
    static void byName(QList<Project>& projects);

    // The projects by sortOrder, ties in the given order.
    static QList<Project> movingOrder(QList<Project> projects);
    // Where the project stands in the moving order; 0 when it is not listed.
    static qsizetype currentIndex(const QList<Project>& projects, const QString& id);
    // The records a step up or down must write: the list is first numbered
    // 0, 1, 2, ... in moving order (so tied numbers cannot make the exchange
    // a no-op), then the project and its neighbour trade places. The project
    // comes first, its neighbour second, then any other renumbered record.
    // Empty when the project is not listed or has no neighbour that way.
    static QList<Project> moveWrites(const QList<Project>& projects, const QString& id, ProjectMoveDirection direction);
    // Writes moveWrites over the store's published projects.
    static void moveProject(ProjectsStore& store, const QString& id, ProjectMoveDirection direction);
};

} // namespace mk
