#pragma once

#include "account/CorvaneAccountDataStorage.h"
#include "diagnostics/InstallMetrics.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace mk {

class SecureStorage;

// The install id and the first-open flag, kept in the account client's
// secure storage so they outlive the settings file. The install id is read
// once and then kept in memory; no lock is held while the storage is asked.
class CorvaneInstallMetrics final : public InstallMetrics {
public:
    struct Keys {
        static inline const QString installID = QStringLiteral("corvane_install_id");
        static inline const QString firstOpenFired = QStringLiteral("corvane_first_open_fired");
    };

    // Over the app's KeychainStorage (no access group). An install id that
    // earlier builds kept under the old service is moved over once.
    CorvaneInstallMetrics(const QString& appSlug, SecureStorage& storage);
    explicit CorvaneInstallMetrics(std::shared_ptr<CorvaneAccountDataStorage> storage);

    // The stored id; when the item is missing or holds no text, a new
    // lower-case UUID, stored (a failed store is ignored). When the storage
    // cannot be read, a new id that is not stored: overwriting would lose
    // the id the storage still keeps.
    QString installID() override;
    bool shouldFireFirstOpen() override;
    bool markFirstOpenFired() override;
    QString seedInstallID(const std::function<QString()>& candidate) override;

private:
    enum class Stored { Text, Replaceable, Unreadable };
    Stored readInstallID(QString* text) const;

    std::shared_ptr<CorvaneAccountDataStorage> m_storage;
    std::mutex m_lock;
    std::optional<QString> m_installID;
};

} // namespace mk
