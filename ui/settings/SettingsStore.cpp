/*
 * Forwards the settings screens' store calls to the parts of a FirestoreService: the listen cycle
 * and refused writes go to its facade, task queries to its task lists, and paths and notifications
 * come from its context. It keeps a reference to those parts and no state of its own, so the
 * service must outlive it.
 */
#include "ui/settings/SettingsStore.h"

#include "store/FirestoreService.h"
#include "store/StoreContext.h"
#include "store/StorePaths.h"
#include "store/TaskLists.h"

namespace mk {

FirestoreSettingsStore::FirestoreSettingsStore(FirestoreService& store) : m_parts(store.parts()) {}

bool FirestoreSettingsStore::hasLoadedInitialData() const
{
    return m_parts.taskLists.hasLoadedInitialData();
}

void FirestoreSettingsStore::startListening()
{
    m_parts.facade.startListening();
}

void FirestoreSettingsStore::stopListening()
{
    m_parts.facade.stopListening();
}

QList<MKTask> FirestoreSettingsStore::allTasksIncludingShared() const
{
    return m_parts.taskLists.allTasksIncludingShared();
}

NotificationService& FirestoreSettingsStore::notificationService() const
{
    return m_parts.context.notifications;
}

void FirestoreSettingsStore::mergeProfileSettings(const docdb::Map& fields, const QString& what)
{
    // No path means there is no profile to write to, and the preference is then dropped here
    // without a message.
    const auto doc = m_parts.context.paths.profileSettings();
    if (!doc)
        return;
    // Kept on this machine either way; the user hears when the database
    // refused the copy that follows the account.
    doc->set(fields, docdb::SetOptions::merge(), m_parts.facade.whenNotKept(what, QString()));
}

} // namespace mk
