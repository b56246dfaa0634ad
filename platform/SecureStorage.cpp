#include "platform/SecureStorage.h"

#include "platform/FileSecureStorage.h"
#include "platform/KeychainSecureStorage.h"

#include <QLoggingCategory>
#include <mutex>

namespace mk {

Q_LOGGING_CATEGORY(lcSecureStorage, "mk.securestorage")

std::unique_ptr<SecureStorage> SecureStorage::create()
{
    return create(keyringAnswers());
}

std::unique_ptr<SecureStorage> SecureStorage::create(bool keyringAvailable)
{
    if (keyringAvailable)
        return std::make_unique<KeychainSecureStorage>();
    auto storage = std::make_unique<FileSecureStorage>();
    static std::once_flag warned;
    std::call_once(warned, [&] {
        qCWarning(lcSecureStorage) << "no keyring answered; secrets are kept in owner-only files under"
                                   << storage->folder();
    });
    return storage;
}

bool SecureStorage::keyringAnswers()
{
    static const bool answers = KeychainSecureStorage::probe();
    return answers;
}

} // namespace mk
