#include "ui/tasks/TaskEditorStore.h"

#include "store/FirestoreService.h"
#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/TaskLists.h"
#include "store/TaskWrites.h"

namespace mk {

FirestoreTaskEditorStore::FirestoreTaskEditorStore(FirestoreService& store, QObject* parent)
    : TaskEditorStore(parent), m_parts(store.parts())
{
    // The facade's signal, which repeats the part's: the editor hears the
    // store in the order it did when it listened to it.
    connect(&store, &FirestoreService::projectsChanged, this, &TaskEditorStore::projectsChanged);
}

const QList<Project>& FirestoreTaskEditorStore::projects() const
{
    return m_parts.projects.projects();
}

std::optional<QString> FirestoreTaskEditorStore::effectiveUid() const
{
    return m_parts.context.effectiveUid();
}

std::optional<MKTask> FirestoreTaskEditorStore::currentTask(const QString& taskId) const
{
    return m_parts.taskLists.heldTask(taskId);
}

void FirestoreTaskEditorStore::addTask(const MKTask& task)
{
    m_parts.taskWrites.addTask(task, false);
}

void FirestoreTaskEditorStore::updateTask(const MKTask& task)
{
    m_parts.taskWrites.updateTask(task, false);
}

void FirestoreTaskEditorStore::deleteTask(const MKTask& task)
{
    m_parts.taskWrites.deleteTask(task);
}

} // namespace mk
