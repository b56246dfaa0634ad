/*
 * Passes the shell's calls straight to the FirestoreService and the service's change signals back
 * to the shell. It keeps no copy of the data, so each answer is the service's state at the moment
 * of the call.
 */
#include "app/FirestoreShellStore.h"

#include "store/FirestoreService.h"

#include <algorithm>

namespace mk {

FirestoreShellStore::FirestoreShellStore(FirestoreService& store, QObject* parent) : ShellStore(parent), m_store(store)
{
    // The shell's signal carries the new value, so it is read from the service when the change is
    // announced.
    connect(&m_store, &FirestoreService::hasLoadedInitialDataChanged, this,
            [this] { emit hasLoadedInitialDataChanged(m_store.hasLoadedInitialData()); });
    connect(&m_store, &FirestoreService::pendingFriendRequestsChanged, this, &ShellStore::pendingFriendRequestsChanged);
}

bool FirestoreShellStore::hasLoadedInitialData() const
{
    return m_store.hasLoadedInitialData();
}

QList<FriendRequest> FirestoreShellStore::pendingFriendRequests() const
{
    return m_store.pendingFriendRequests();
}

void FirestoreShellStore::startListening()
{
    m_store.startListening();
}

void FirestoreShellStore::stopListening()
{
    m_store.stopListening();
}

void FirestoreShellStore::checkStreakOnOpen()
{
    m_store.checkStreakOnOpen();
}

void FirestoreShellStore::migrateStatsIfNeeded()
{
    m_store.migrateStatsIfNeeded();
}

void FirestoreShellStore::cleanupOldItems()
{
    m_store.cleanupOldItems();
}

qint64 FirestoreShellStore::taskCount() const
{
    return m_store.tasks().size();
}

qint64 FirestoreShellStore::sharedProjectCount() const
{
    const QList<Project>& projects = m_store.projects();
    // Counted afresh on each call: three projects with one shared give 1, and no projects give 0.
    return std::count_if(projects.cbegin(), projects.cend(), [](const Project& p) { return p.isShared; });
}

} // namespace mk
