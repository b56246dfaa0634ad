#pragma once

#include "platform/SecureStorage.h"

#include <chrono>

namespace mk {

// Secrets in the desktop keyring (Secret Service or KWallet) through
// QtKeychain. QtKeychain answers asynchronously; each call here waits for its
// answer in a local event loop that leaves user input queued, so the caller
// keeps the simple call-and-return shape of the keychain API while the
// keyring may show its own unlock prompt. Listing accounts is not offered:
// the keyring API has no cheap way to do it.
class KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    SecretResult get(const QString& service, const QString& account) override;
    SecretResult set(const QString& service, const QString& account, const QByteArray& secret) override;
    SecretResult remove(const QString& service, const QString& account) override;
    std::optional<QStringList> accounts(const QString& service) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace mk
