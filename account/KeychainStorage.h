#pragma once

#include "account/CorvaneAccountDataStorage.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace mk {

class SecureStorage;

// The account client's secret items of one app: one item per key, all under
// the service "com.corvane.account." + the app slug in the secure storage
// (the keyring, else owner-only files).
class KeychainStorage final : public CorvaneAccountDataStorage {
public:
    static inline const QString kServicePrefix = QStringLiteral("com.corvane.account.");
    // Where earlier builds kept the items.
    static inline const QString kLegacyServicePrefix = QStringLiteral("dev.corvane.account.");

    struct Keys {
        static inline const QString session = QStringLiteral("corvane_session");
    };

    // The access group has no counterpart in the Linux secret stores; it is
    // kept so callers state the same intent on every platform.
    KeychainStorage(const QString& appSlug, const std::optional<QString>& accessGroup, SecureStorage& storage);

    const QString& service() const { return m_service; }

    Read read(const QString& key) override;
    void setData(const QByteArray& data, const QString& key) override;
    void deleteData(const QString& key) override;

    // Moves the item under key from the legacy service into this one when
    // only the legacy one has it; the legacy item is removed once the copy
    // is stored. Anything else leaves both as they are.
    void adoptLegacyItem(const QString& key);

private:
    QString m_appSlug;
    QString m_service;
    std::optional<QString> m_accessGroup;
    SecureStorage& m_storage;
};

} // namespace mk
