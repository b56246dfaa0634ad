#pragma once

#include "account/KeychainStorage.h"
#include "diagnostics/InstallMetrics.h"

#include <QString>

namespace mk {

class SecureStorage;

// The install id and the first-open flag, kept in the account client's
// secure storage so they outlive the settings file. All operations of all
// instances serialise on one process-wide lock.
class CorvaneInstallMetrics final : public InstallMetrics {
public:
    struct Keys {
        static inline const QString installID = QStringLiteral("corvane_install_id");
        static inline const QString firstOpenFired = QStringLiteral("corvane_first_open_fired");
    };

    CorvaneInstallMetrics(const QString& appSlug, SecureStorage& storage);

    // The stored id; else a new lower-case UUID, stored (a failed store is
    // ignored) and returned.
    QString installID() override;
    bool shouldFireFirstOpen() override;
    bool markFirstOpenFired() override;

    std::optional<QString> storedInstallID() override;
    void storeInstallID(const QString& id) override;

private:
    std::optional<QString> readInstallIDLocked() const;

    KeychainStorage m_storage;
};

} // namespace mk
