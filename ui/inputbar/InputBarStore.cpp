/*
 * Passes the input bar's reads and writes straight to FirestoreService and keeps no copies, so
 * each call asks the service afresh. The service's change and failure signals are forwarded under
 * the same names.
 */
#include "ui/inputbar/InputBarStore.h"

#include "store/FirestoreService.h"

namespace mk {

// The service is held by reference and not owned, so it must outlive this object.
FirestoreInputBarStore::FirestoreInputBarStore(FirestoreService& store, QObject* parent)
    : InputBarStore(parent), m_store(store)
{
    connect(&m_store, &FirestoreService::projectsChanged, this, &InputBarStore::projectsChanged);
    connect(&m_store, &FirestoreService::taskNotStored, this, &InputBarStore::taskNotStored);
}

QList<Project> FirestoreInputBarStore::projects() const
{
    return m_store.projects();
}

qsizetype FirestoreInputBarStore::taskCount() const
{
    return m_store.tasks().size();
}

std::optional<SharingPermissions> FirestoreInputBarStore::permissions(const Project& project) const
{
    return m_store.resolvedSharedPermissions(project);
}

bool FirestoreInputBarStore::addTask(const MKTask& task)
{
    return m_store.addTask(task, false);
}

void FirestoreInputBarStore::addProject(const Project& project)
{
    m_store.addProject(project);
}

std::optional<QString> FirestoreInputBarStore::myUid() const
{
    return m_store.effectiveUid();
}

} // namespace mk
