/*
 * Passes the rows' reads and writes straight to the FirestoreService behind a reference and relays
 * its projectsChanged signal. The adapter caches nothing, so the service must outlive every call
 * made through it.
 */
#include "ui/components/TaskRowStore.h"

#include "store/FirestoreService.h"

namespace mk {

FirestoreTaskRowStore::FirestoreTaskRowStore(FirestoreService& store, QObject* parent)
    : TaskRowStore(parent), m_store(store)
{
    // Heard through the facade, as the rows heard it before they had a door.
    connect(&m_store, &FirestoreService::projectsChanged, this, &TaskRowStore::projectsChanged);
}

std::shared_ptr<TaskRowStore> FirestoreTaskRowStore::over(FirestoreService* store)
{
    // The constructor needs a real service to bind its reference to, so callers test the returned
    // pointer instead.
    if (!store)
        return nullptr;
    return std::make_shared<FirestoreTaskRowStore>(*store);
}

const QList<Project>& FirestoreTaskRowStore::projects() const
{
    return m_store.projects();
}

std::optional<QString> FirestoreTaskRowStore::effectiveUid() const
{
    return m_store.effectiveUid();
}

void FirestoreTaskRowStore::updateTask(const MKTask& task)
{
    m_store.updateTask(task, false);
}

void FirestoreTaskRowStore::addTask(const MKTask& task)
{
    m_store.addTask(task, false);
}

void FirestoreTaskRowStore::deleteTaskWithUndo(const MKTask& task)
{
    m_store.deleteTaskWithUndo(task);
}

TaskRights taskRightsOf(const MKTask& task, const FirestoreService* store)
{
    if (!store)
        return {};
    // Computed from the projects and uid of this moment; ask again after projectsChanged.
    return TaskRights::of(task.projectId, store->projects(), store->effectiveUid());
}

} // namespace mk
