/*
 * Adapts the document store to the narrow interface the kanban board works with. It holds no data:
 * reads and writes pass straight to the store part that owns the matter, and the constructor
 * passes the parts' change signals on as the board's own. Since `m_parts` is a reference, the
 * store behind it must outlive this object.
 */
#include "ui/projects/KanbanStore.h"

#include "store/FirestoreService.h"
#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/TaskCompletion.h"
#include "store/TaskListsPublisher.h"
#include "store/TaskQueries.h"
#include "store/TaskWrites.h"

namespace mk {

FirestoreKanbanStore::FirestoreKanbanStore(FirestoreService& store, QObject* parent)
    : KanbanStore(parent), m_parts(store.parts())
{
    const TaskListsPublisher* tasks = &m_parts.taskPublisher;
    // Signal to signal: within one thread a board slot runs inside the publisher's own emit,
    // before the publisher goes on.
    connect(tasks, &TaskListsPublisher::tasksChanged, this, &KanbanStore::tasksChanged);
    connect(tasks, &TaskListsPublisher::sharedProjectTasksChanged, this, &KanbanStore::sharedProjectTasksChanged);
    connect(&m_parts.projects, &ProjectStore::projectsChanged, this, &KanbanStore::projectsChanged);
}

const QList<Project>& FirestoreKanbanStore::projects() const
{
    return m_parts.projects.projects();
}

QList<MKTask> FirestoreKanbanStore::tasksForProject(const std::optional<QString>& projectId) const
{
    return m_parts.queries.tasksForProject(projectId);
}

const ListChange& FirestoreKanbanStore::tasksChange() const
{
    return m_parts.taskPublisher.tasksChange();
}

std::optional<QString> FirestoreKanbanStore::effectiveUid() const
{
    return m_parts.context.effectiveUid();
}

void FirestoreKanbanStore::completeTaskWithUndo(const MKTask& task)
{
    // Completing with an undo entry spans the completion and the undo stack.
    m_parts.facade.completeTaskWithUndo(task);
}

void FirestoreKanbanStore::uncompleteTask(const MKTask& task)
{
    m_parts.completion.uncompleteTask(task);
}

void FirestoreKanbanStore::updateTask(const MKTask& task)
{
    // The interface offers no choice for the second argument, so card writes from the board pass
    // false.
    m_parts.taskWrites.updateTask(task, false);
}

void FirestoreKanbanStore::updateProject(const Project& project)
{
    m_parts.projects.updateProject(project);
}

void FirestoreKanbanStore::setPermissionError(const QString& sentence)
{
    m_parts.facade.setPermissionError(sentence);
}

} // namespace mk
