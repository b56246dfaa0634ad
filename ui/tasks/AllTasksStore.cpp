#include "ui/tasks/AllTasksStore.h"

#include "store/FirestoreService.h"
#include "store/ProjectStore.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"
#include "store/TaskQueries.h"

namespace mk {

FirestoreAllTasksStore::FirestoreAllTasksStore(FirestoreService& store, QObject* parent)
    : AllTasksStore(parent), m_parts(store.parts())
{
    // The facade's signals, which repeat the parts': the screens hear the
    // store in the order they did when they listened to it, before anything
    // connected to it later reads them (a count, a list, whether it loads).
    const FirestoreService* s = &store;
    connect(s, &FirestoreService::tasksChanged, this, &AllTasksStore::tasksChanged);
    connect(s, &FirestoreService::sharedProjectTasksChanged, this, &AllTasksStore::sharedProjectTasksChanged);
    connect(s, &FirestoreService::projectsChanged, this, &AllTasksStore::projectsChanged);
    // Whole needs both (the lists loaded, nothing on its way); the facade
    // tells either.
    connect(s, &FirestoreService::tasksWholeChanged, this, &AllTasksStore::tasksWholeChanged);
}

const QList<Project>& FirestoreAllTasksStore::projects() const
{
    return m_parts.projects.projects();
}

const QList<MKTask>& FirestoreAllTasksStore::tasks() const
{
    return m_parts.taskLists.tasks();
}

TaskRefs FirestoreAllTasksStore::allTaskRefsIncludingShared() const
{
    return m_parts.queries.allTaskRefsIncludingShared();
}

QList<MKTask> FirestoreAllTasksStore::allTasksIncludingShared() const
{
    return m_parts.taskLists.allTasksIncludingShared();
}

bool FirestoreAllTasksStore::tasksWhole() const
{
    return m_parts.taskLists.hasLoadedInitialData() && m_parts.projects.tasksWhole();
}

quint64 FirestoreAllTasksStore::tasksGeneration() const
{
    return m_parts.taskLists.generation();
}

const QObject* FirestoreAllTasksStore::tasksHolder() const
{
    return &m_parts.taskLists;
}

void FirestoreAllTasksStore::completeTaskWithUndo(const MKTask& task)
{
    // The undo entries and the bulk actions span parts: the facade's.
    m_parts.facade.completeTaskWithUndo(task);
}

void FirestoreAllTasksStore::completeTasksWithUndo(const QList<MKTask>& tasks)
{
    m_parts.facade.completeTasksWithUndo(tasks);
}

void FirestoreAllTasksStore::bulkDeleteWithUndo(const QList<MKTask>& tasks)
{
    m_parts.facade.bulkDeleteWithUndo(tasks);
}

void FirestoreAllTasksStore::moveTasks(const QList<MKTask>& tasks, const std::optional<QString>& projectId)
{
    m_parts.facade.moveTasks(tasks, projectId);
}

void FirestoreAllTasksStore::uncompleteTask(const MKTask& task)
{
    m_parts.completion.uncompleteTask(task);
}

} // namespace mk
