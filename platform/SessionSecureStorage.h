#pragma once

#include "platform/SecureStorage.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <utility>

namespace mk {

class KeyringProbe;

// The app's secure storage: the desktop keyring when it answers, otherwise
// owner-only files. Whether the keyring answers is found out in the
// background, so nothing is blocked while a keyring is locked or still asks
// the user for a password; the app's start-up waits for the answer (see
// isDecided()) before it reads its sign-in. Until the answer comes, secrets
// are kept in the files; if the keyring then answers, what was written
// meanwhile moves into it. The answer is remembered for the login session,
// so later launches do not ask again; a remembered "keyring" is trusted only
// while a keyring service is on the bus, and a keyring that is gone (not on
// the bus, or no such service) is given up for the files at its first
// failure, and the remembered answer with it. A keyring that is merely slow
// is waited for (see KeychainSecureStorage).
//
// Invariant: a read never returns a value older than the last one written
// or removed, whichever store served each: in keyring mode a file copy is
// always the newer one (every keyring write removes it) and moves into the
// keyring when read, and a removal while the files serve leaves a mark that
// keeps the keyring's older copy from coming back.
//
// In keyring mode a secret the keyring lacks is still read from the files,
// where a session without a keyring may have left it. GUI thread only, like
// the keyring client itself.
class SessionSecureStorage final : public QObject, public SecureStorage {
    Q_OBJECT
public:
    enum class Backend { undecided, keyring, files };

    struct Parts {
        std::unique_ptr<KeyringProbe> probe;
        // Makes the keyring client once the keyring is known to answer.
        std::function<std::unique_ptr<SecureStorage>()> makeKeyring;
        std::unique_ptr<SecureStorage> files;
        // Where the answer is kept for the login session (a file under
        // $XDG_RUNTIME_DIR); empty keeps it for this process only.
        QString rememberedAnswerPath;
        // Whether a keyring service is on the bus or can be started by it;
        // asked of the bus daemon only. Empty trusts the remembered answer.
        std::function<bool()> keyringOnBus;
    };

    explicit SessionSecureStorage(Parts parts, QObject* parent = nullptr);
    ~SessionSecureStorage() override;

    // $XDG_RUNTIME_DIR/Marrowick/keyring, or empty without a runtime folder.
    static QString defaultRememberedAnswerPath();

    Backend backend() const { return m_backend; }
    // Whether the backend is known; backendDecided() says when it becomes so.
    bool isDecided() const { return m_backend != Backend::undecided; }

    SecretResult get(const QString& service, const QString& account) override;
    SecretResult set(const QString& service, const QString& account, const QByteArray& secret) override;
    SecretResult remove(const QString& service, const QString& account) override;
    std::optional<QStringList> accounts(const QString& service) override;

signals:
    void backendDecided(mk::SessionSecureStorage::Backend backend);

private:
    using Item = std::pair<QString, QString>;

    void decide(bool keyringAnswers);
    // After a keyring call that failed as unreachable: the files from now on.
    void giveUpKeyring(const SecretResult& failure);
    void moveWaitingItemsToKeyring();
    void remember(Backend backend) const;
    void forget() const;

    Parts m_parts;
    Backend m_backend = Backend::undecided;
    std::unique_ptr<SecureStorage> m_keyring;
    // Touched while undecided: written ones live in the files for now,
    // removed ones may still be in the keyring.
    QSet<Item> m_written;
    QSet<Item> m_removed;
};

} // namespace mk
