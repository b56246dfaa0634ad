/*
 * Copies parsed input into a new task; each call draws another random id, so two builds give two
 * separate tasks.
 */
#include "models/NewTask.h"

#include "platform/Uuid.h"

namespace mk {

MKTask NewTask::build(Timestamp now) const
{
    MKTask task;
    task.id = Uuid::randomString();
    task.title = title;
    task.dueDate = dueDate;
    task.dueTime = dueTime;
    task.priority = priority;
    task.projectId = projectId;
    task.isCompleted = false;
    task.createdAt = now;
    task.updatedAt = now;
    task.recurringRule = recurringRule;
    task.sortOrder = sortOrder;
    // Without a project, kanbanColumn keeps the value MKTask starts with.
    if (projectId)
        task.kanbanColumn = QStringLiteral("todo");
    task.isDeleted = false;
    return task;
}

} // namespace mk
