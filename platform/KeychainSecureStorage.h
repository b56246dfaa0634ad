#pragma once

#include "platform/SecureStorage.h"

#include <chrono>
#include <functional>
#include <memory>

namespace mk {

// Secrets in the desktop keyring (Secret Service or KWallet) through
// QtKeychain. Its jobs run on a thread of their own, so the calling thread
// never spins an event loop of its own to wait for them: a nested loop on the
// GUI thread would run deletes and timers queued by whatever the caller is in
// the middle of (a window being shown, say). Listing accounts is not
// offered: the keyring API has no cheap way to do it.
//
// Invariant: an answer is waited for as long as the keyring is on the bus,
// however slow it is or however long its unlock prompt stays up; a call
// fails as unreachable only when the keyring is not on the bus (asked of the
// bus daemon while waiting) or the bus says there is no such service. Every
// other failure is the keyring's own answer for that item, unless the
// keyring is still locked once it answered: then the user declined to
// unlock it (its prompt dismissed), and the call fails as declined, a read
// of an item it did not show included.
class KeychainSecureStorage final : public SecureStorage {
public:
    // How often a wait asks the bus daemon whether the keyring is still
    // there.
    static constexpr std::chrono::milliseconds kDefaultPresenceCheck{1000};

    // `keyringOnBus` answers whether the keyring is still there, and
    // `keyringLocked` whether it is locked, on the calling thread and
    // without running its event loop; empty asks the session bus.
    explicit KeychainSecureStorage(std::function<bool()> keyringOnBus = {},
                                   std::chrono::milliseconds presenceCheck = kDefaultPresenceCheck,
                                   std::function<bool()> keyringLocked = {});
    ~KeychainSecureStorage() override;

    SecretResult get(const QString& service, const QString& account) override;
    SecretResult set(const QString& service, const QString& account, const QByteArray& secret) override;
    SecretResult remove(const QString& service, const QString& account) override;
    std::optional<QStringList> accounts(const QString& service) override;
    // The same wait, without holding the calling thread: the bus daemon is
    // asked on `context`'s thread, as often, whether the keyring is still
    // there. `context` lives on the application's main thread.
    void getLater(const QString& service, const QString& account, QObject* context,
                  std::function<void(SecretResult)> done) override;

    class Worker;

private:
    std::function<bool()> m_keyringOnBus;
    std::function<bool()> m_keyringLocked;
    std::chrono::milliseconds m_presenceCheck;
    std::unique_ptr<Worker> m_worker;
};

} // namespace mk
