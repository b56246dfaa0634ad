#pragma once

#include <QString>

#include <functional>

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

    // The stored install id when the item holds one. Otherwise `candidate()`:
    // stored only when the item is truly missing (or holds no text), and
    // handed back unstored when the storage could not be read, so a locked
    // keyring never loses the id it keeps.
    virtual QString seedInstallID(const std::function<QString()>& candidate) = 0;
};

} // namespace mk
