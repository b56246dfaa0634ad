#pragma once

#include "platform/SecureStorage.h"

#include <chrono>
#include <memory>

namespace mk {

// Secrets in the desktop keyring (Secret Service or KWallet) through
// QtKeychain. Its jobs run on a thread of their own, so the calling thread
// never spins an event loop of its own to wait for them: a nested loop on the
// GUI thread would run deletes and timers queued by whatever the caller is in
// the middle of (a window being shown, say). The caller waits for the answer
// at most the timeout, then has a failure; a keyring that is slow to answer
// costs that much once, since the app's storage stops asking it (see
// SessionSecureStorage). Listing accounts is not offered: the keyring API has
// no cheap way to do it.
class KeychainSecureStorage final : public SecureStorage {
public:
    // Short: the wait blocks its caller, and a keyring that answers at all
    // answers within it.
    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

    explicit KeychainSecureStorage(std::chrono::milliseconds timeout = kDefaultTimeout);
    ~KeychainSecureStorage() override;

    SecretResult get(const QString& service, const QString& account) override;
    SecretResult set(const QString& service, const QString& account, const QByteArray& secret) override;
    SecretResult remove(const QString& service, const QString& account) override;
    std::optional<QStringList> accounts(const QString& service) override;

    class Worker;

private:
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<Worker> m_worker;
};

} // namespace mk
