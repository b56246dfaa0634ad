#pragma once

#include <QString>

#include <optional>

namespace mk {

// What analytics and telemetry need of the account client's install metrics.
// The account client sits above this layer, so start-up hands its
// CorvaneInstallMetrics in through this interface.
class InstallMetrics {
public:
    virtual ~InstallMetrics() = default;

    // The install id; made and stored on first use. Never fails.
    virtual QString installID() = 0;
    // True until the first-open event has been recorded for this install.
    virtual bool shouldFireFirstOpen() = 0;
    // Records it; true when it was already recorded or is now.
    virtual bool markFirstOpenFired() = 0;

    // The stored install id item as it is (empty or unreadable: nothing),
    // and a plain write of it; a failed write is ignored. Analytics seeds the
    // id through these before anyone asks installID().
    virtual std::optional<QString> storedInstallID() = 0;
    virtual void storeInstallID(const QString& id) = 0;
};

} // namespace mk
