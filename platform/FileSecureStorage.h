#pragma once

#include "platform/SecureStorage.h"

namespace mk {

// Secrets kept as one file per item, readable by the owner only (0600) in a
// folder only the owner may enter (0700). The file name is a hash of service
// and account, so no account text can name a path outside the folder. Used
// when no keyring answers: the secret is as safe as the user's account.
class FileSecureStorage final : public SecureStorage {
public:
    explicit FileSecureStorage(QString folder = defaultFolder());

    // $XDG_DATA_HOME/Marrowick/secrets (~/.local/share when unset).
    static QString defaultFolder();
    QString folder() const { return m_folder; }
    // Where the item for (service, account) lives.
    QString itemPath(const QString& service, const QString& account) const;

    SecretResult get(const QString& service, const QString& account) override;
    SecretResult set(const QString& service, const QString& account, const QByteArray& secret) override;
    SecretResult remove(const QString& service, const QString& account) override;
    std::optional<QStringList> accounts(const QString& service) override;

private:
    bool ensureFolder(QString* error) const;

    QString m_folder;
};

} // namespace mk
