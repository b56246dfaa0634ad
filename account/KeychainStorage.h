#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace mk {

class SecureStorage;

// The account client's secret items of one app: one item per key, all under
// the service "dev.corvane.account." + the app slug in the secure storage.
class KeychainStorage {
public:
    static inline const QString kServicePrefix = QStringLiteral("dev.corvane.account.");

    // The access group has no counterpart in the Linux secret stores; it is
    // kept so callers state the same intent on every platform.
    KeychainStorage(const QString& appSlug, const std::optional<QString>& accessGroup, SecureStorage& storage);

    const QString& service() const { return m_service; }

    // Nothing when there is no item or the storage refuses.
    std::optional<QByteArray> getData(const QString& key) const;
    // Replaces or adds the item; throws CorvaneError::keychainFailure when
    // the storage refuses.
    void setData(const QByteArray& data, const QString& key);

private:
    QString m_service;
    std::optional<QString> m_accessGroup;
    SecureStorage& m_storage;
};

} // namespace mk
