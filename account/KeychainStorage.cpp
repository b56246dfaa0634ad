#include "account/KeychainStorage.h"

#include "account/CorvaneError.h"
#include "platform/SecureStorage.h"

namespace mk {

KeychainStorage::KeychainStorage(const QString& appSlug, const std::optional<QString>& accessGroup,
                                 SecureStorage& storage)
    : m_service(kServicePrefix + appSlug), m_accessGroup(accessGroup), m_storage(storage)
{
}

std::optional<QByteArray> KeychainStorage::getData(const QString& key) const
{
    SecretResult result = m_storage.get(m_service, key);
    if (!result.isOk())
        return std::nullopt;
    return std::move(result.value);
}

void KeychainStorage::setData(const QByteArray& data, const QString& key)
{
    const SecretResult result = m_storage.set(m_service, key, data);
    if (!result.isOk())
        throw CorvaneError::keychainFailure(result.error);
}

} // namespace mk
