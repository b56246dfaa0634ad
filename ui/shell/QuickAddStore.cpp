/*
 * Passes the quick add's reads and writes straight to the FirestoreService and keeps no copy of
 * tasks or projects. The service is held by reference and must outlive this object.
 */
#include "ui/shell/QuickAddStore.h"

#include "store/FirestoreService.h"

namespace mk {

FirestoreQuickAddStore::FirestoreQuickAddStore(FirestoreService& store, QObject* parent)
    : QuickAddStore(parent), m_store(store)
{
    // Both signals are forwarded as tasksChanged, because a count over own and shared tasks can
    // change through either.
    connect(&store, &FirestoreService::tasksChanged, this, &QuickAddStore::tasksChanged);
    connect(&store, &FirestoreService::sharedProjectTasksChanged, this, &QuickAddStore::tasksChanged);
}

QList<MKTask> FirestoreQuickAddStore::tasks() const
{
    return m_store.tasks();
}

QList<MKTask> FirestoreQuickAddStore::allTasksIncludingShared() const
{
    return m_store.allTasksIncludingShared();
}

QList<Project> FirestoreQuickAddStore::projects() const
{
    return m_store.projects();
}

void FirestoreQuickAddStore::addProject(const Project& project)
{
    m_store.addProject(project);
}

bool FirestoreQuickAddStore::addTask(const MKTask& task, bool skipStatsIncrement)
{
    return m_store.addTask(task, skipStatsIncrement);
}

} // namespace mk
