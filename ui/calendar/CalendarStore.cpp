/*
 * Hands the calendar's reads and ticks on to the parts of the app's store, and merges the change
 * signals of two of those parts into the two that the calendar listens to.
 */
#include "ui/calendar/CalendarStore.h"

#include "store/FirestoreService.h"
#include "store/ProjectStore.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"
#include "store/TaskListsPublisher.h"
#include "store/TaskQueries.h"

namespace mk {

// Holds only a reference to the store's parts, so the store must outlive this object. The signals
// are joined directly to this object's own, so listeners are told without any work or state here.
FirestoreCalendarStore::FirestoreCalendarStore(FirestoreService& store, QObject* parent)
    : CalendarStore(parent), m_parts(store.parts())
{
    const TaskListsPublisher* tasks = &m_parts.taskPublisher;
    connect(tasks, &TaskListsPublisher::tasksChanged, this, &CalendarStore::tasksChanged);
    connect(tasks, &TaskListsPublisher::sharedProjectTasksChanged, this, &CalendarStore::sharedProjectTasksChanged);
    // The lists across projects are held while a project's tasks move.
    connect(&m_parts.projects, &ProjectStore::tasksWholeChanged, this, &CalendarStore::sharedProjectTasksChanged);
}

QList<MKTask> FirestoreCalendarStore::allTasksIncludingShared() const
{
    return m_parts.queries.allTasksIncludingShared();
}

TaskRefs FirestoreCalendarStore::allTaskRefsIncludingShared() const
{
    return m_parts.queries.allTaskRefsIncludingShared();
}

void FirestoreCalendarStore::uncompleteTask(const MKTask& task)
{
    m_parts.completion.uncompleteTask(task);
}

void FirestoreCalendarStore::completeTaskWithUndo(const MKTask& task)
{
    // The undo entry spans two parts; the facade keeps that rule.
    m_parts.facade.completeTaskWithUndo(task);
}

} // namespace mk
