/*
 * Maps the account storage calls onto the secure storage, under a service name built from the app
 * slug. Reads report a failure by status and writes throw, while deletes drop the outcome.
 */
#include "account/KeychainStorage.h"

#include "account/CorvaneError.h"
#include "platform/SecureStorage.h"

namespace mk {

KeychainStorage::KeychainStorage(const QString& appSlug, const std::optional<QString>& accessGroup,
                                 SecureStorage& storage)
    : m_appSlug(appSlug), m_service(kServicePrefix + appSlug), m_accessGroup(accessGroup), m_storage(storage)
{
}

CorvaneAccountDataStorage::Read KeychainStorage::read(const QString& key)
{
    SecretResult result = m_storage.get(m_service, key);
    if (result.isOk())
        return Read{std::move(result.value), 0};
    // An absent item and a store that failed get different statuses, so callers can tell the two
    // apart.
    return Read{std::nullopt, result.isNotFound() ? kStatusItemNotFound : kStatusNotAvailable};
}

void KeychainStorage::setData(const QByteArray& data, const QString& key)
{
    const SecretResult result = m_storage.set(m_service, key, data);
    if (!result.isOk())
        throw CorvaneError::keychainFailure(kStatusNotAvailable);
}

void KeychainStorage::deleteData(const QString& key)
{
    m_storage.remove(m_service, key);
}

void KeychainStorage::adoptLegacyItem(const QString& key)
{
    if (!read(key).isMissing())
        return;
    const QString legacyService = kLegacyServicePrefix + m_appSlug;
    const SecretResult legacy = m_storage.get(legacyService, key);
    if (!legacy.isOk())
        return;
    // A failed write is not reported; the legacy item is still there, so a later call can try
    // again.
    if (m_storage.set(m_service, key, legacy.value).isOk())
        m_storage.remove(legacyService, key);
}

} // namespace mk
