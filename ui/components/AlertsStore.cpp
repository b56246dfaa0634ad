/*
 * Stands AlertsStore on the document store: getters and setters pass straight through to it, and
 * its three change signals are passed on as this object's own. Nothing is kept here but a
 * reference, so the store must outlive any use of this object.
 */
#include "ui/components/AlertsStore.h"

#include "store/FirestoreService.h"

namespace mk {

FirestoreAlertsStore::FirestoreAlertsStore(FirestoreService& store, QObject* parent)
    : AlertsStore(parent), m_store(store)
{
    // The sentences live on the facade, which publishes them itself.
    connect(&m_store, &FirestoreService::permissionErrorChanged, this, &AlertsStore::permissionErrorChanged);
    connect(&m_store, &FirestoreService::storageErrorChanged, this, &AlertsStore::storageErrorChanged);
    connect(&m_store, &FirestoreService::unreadableErrorChanged, this, &AlertsStore::unreadableErrorChanged);
}

std::optional<QString> FirestoreAlertsStore::permissionError() const
{
    return m_store.permissionError();
}

void FirestoreAlertsStore::setPermissionError(std::optional<QString> sentence)
{
    // Emits nothing here: the change is announced by the store's own signal, passed on through the
    // constructor's connections.
    m_store.setPermissionError(std::move(sentence));
}

std::optional<QString> FirestoreAlertsStore::storageError() const
{
    return m_store.storageError();
}

QString FirestoreAlertsStore::storageErrorTyped() const
{
    // Has no change signal of its own: read it along with storageError().
    return m_store.storageErrorTyped();
}

void FirestoreAlertsStore::setStorageError(std::optional<QString> sentence)
{
    m_store.setStorageError(std::move(sentence));
}

std::optional<QString> FirestoreAlertsStore::unreadableError() const
{
    return m_store.unreadableError();
}

void FirestoreAlertsStore::setUnreadableError(std::optional<QString> sentence)
{
    m_store.setUnreadableError(std::move(sentence));
}

} // namespace mk
