#pragma once

#include "platform/SecureStorage.h"

#include <QHash>
#include <QList>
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
//
// A keyring that is slow or shows its unlock prompt must not stop this
// thread's event loop at launch, so the launch reads what it needs ahead
// (readAhead()) and later reads of those items are answered from memory.
// Invariant: what is read ahead is never older than the last write or
// removal of that item in this process: an answer that arrives after the
// item was written or removed is dropped, every later write or removal
// through this storage replaces what is held, and the files' newer copies
// and removal marks still come first. A failed read ahead is answered once
// and then asked of the keyring again; none is held after the keyring is
// given up.
//
// A keyring that stays locked (its unlock prompt dismissed) is the user's
// answer for this launch. Invariant: once a keyring call fails as declined,
// or the probe finds the keyring locked, no further keyring call is made in
// this process, so at most one unlock prompt is shown per launch; the files
// serve until it ends, the user is told once (keyringDeclined()), and the
// remembered answer is left for the next launch to try the keyring again.
class SessionSecureStorage final : public QObject, public SecureStorage {
    Q_OBJECT
public:
    enum class Backend { undecided, keyring, files };
    // (service, account)
    using Item = std::pair<QString, QString>;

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
    // Whether the user declined to unlock the keyring in this launch.
    bool wasKeyringDeclined() const { return m_declined; }

    SecretResult get(const QString& service, const QString& account) override;
    SecretResult set(const QString& service, const QString& account, const QByteArray& secret) override;
    SecretResult remove(const QString& service, const QString& account) override;
    std::optional<QStringList> accounts(const QString& service) override;

    // In keyring mode, reads `items` from the keyring one after another
    // without holding this thread, and keeps the answers for get(); `done`
    // runs once, when all have answered or the keyring was given up (then
    // at once, whatever is still outstanding). Outside keyring mode it runs
    // at once.
    void readAhead(const QList<Item>& items, std::function<void()> done);

    // The user chose not to wait for the keyring any longer: as a dismissed
    // unlock prompt, the files serve for this launch, and a read ahead in
    // flight ends.
    void goOnWithoutKeyring();

signals:
    void backendDecided(mk::SessionSecureStorage::Backend backend);
    // Once, when the keyring stayed locked and the files took over for this
    // launch; before the backendDecided() that says so.
    void keyringDeclined();

private:
    void decide(bool keyringAnswers);
    // The probe found the keyring locked: the files for this launch.
    void declineBeforeDecided();
    // Says once that the files serve for this launch.
    void announceDeclined();
    // After a keyring call that failed as unreachable or declined: the files
    // from now on.
    void giveUpKeyring(const SecretResult& failure);
    void moveWaitingItemsToKeyring();
    void remember(Backend backend) const;
    void forget() const;
    void readNextAhead(QList<Item> items, quint64 round);
    // Ends the read ahead in flight, if any: its `done` runs now.
    void finishReadAhead();
    // Before a write or removal of item; whether it was read ahead.
    bool dropReadAhead(const Item& item);

    Parts m_parts;
    Backend m_backend = Backend::undecided;
    bool m_declined = false;
    std::unique_ptr<SecureStorage> m_keyring;
    // Touched while undecided: written ones live in the files for now,
    // removed ones may still be in the keyring.
    QSet<Item> m_written;
    QSet<Item> m_removed;
    // What was read ahead, and what is still being read.
    QHash<Item, SecretResult> m_readAhead;
    QSet<Item> m_readingAhead;
    std::function<void()> m_readAheadDone;
    // Which read ahead an answer belongs to; a finished one's are dropped.
    quint64 m_readAheadRound = 0;
};

} // namespace mk
