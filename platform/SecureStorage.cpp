/*
 * Builds the app's secret storage out of its backends: the keyring client, the owner-only files,
 * or a session storage that is given both. It also holds the default getLater, for backends that
 * answer at once.
 */
#include "platform/SecureStorage.h"

#include "platform/FileSecureStorage.h"
#include "platform/KeychainSecureStorage.h"
#include "platform/KeyringProbe.h"
#include "platform/SessionSecureStorage.h"

#include <QLoggingCategory>
#include <mutex>

namespace mk {

Q_LOGGING_CATEGORY(lcSecureStorage, "mk.securestorage")

void SecureStorage::getLater(const QString& service, const QString& account, QObject*,
                             std::function<void(SecretResult)> done)
{
    // done runs before getLater returns, on the caller's thread, so the context is not needed.
    done(get(service, account));
}

std::unique_ptr<SecureStorage> SecureStorage::create()
{
    SessionSecureStorage::Parts parts;
    parts.probe = std::make_unique<KeychainKeyringProbe>();
    // A factory rather than an object, so no keyring client is made here.
    parts.makeKeyring = [] { return std::make_unique<KeychainSecureStorage>(); };
    parts.files = std::make_unique<FileSecureStorage>();
    parts.rememberedAnswerPath = SessionSecureStorage::defaultRememberedAnswerPath();
    parts.keyringOnBus = [] { return keyringServiceOnBus(); };
    return std::make_unique<SessionSecureStorage>(std::move(parts));
}

std::unique_ptr<SecureStorage> SecureStorage::create(bool keyringAvailable)
{
    if (keyringAvailable)
        return std::make_unique<KeychainSecureStorage>();
    auto storage = std::make_unique<FileSecureStorage>();
    static std::once_flag warned;
    // Once per process, so later calls return their file storage silently.
    std::call_once(warned, [&] {
        qCInfo(lcSecureStorage).noquote()
            << "No desktop keyring is available; sign-in secrets are kept in owner-only files under"
            << storage->folder() << "instead.";
    });
    return storage;
}

} // namespace mk
