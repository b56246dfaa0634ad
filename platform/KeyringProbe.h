#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QDBusServiceWatcher;

namespace mk {

// The names a desktop keyring takes on the session bus.
QStringList keyringServiceNames();

// Whether a keyring service is on the session bus or can be started by it.
// Asks the bus daemon only, which answers at once, and runs no event loop
// of the caller's while it waits.
bool keyringServiceOnBus();

// Whether the Secret Service's default collection is locked, asked of the
// keyring itself (a property read: it never shows a prompt), on the calling
// thread without running its event loop. False when it cannot tell (no
// Secret Service, or one that does not answer at once).
bool keyringLocked();

// Whether a keyring call's failure is only the bus's time running out: the
// keyring did not answer, which says nothing of whether it is there.
bool keyringTimedOut(const QString& errorString);

// Whether a keyring call's failure says there is no keyring at all: its
// service is not on the bus, or the bus says no such service exists. Any
// other failure (slow, refused, a prompt dismissed) is the keyring's answer.
bool keyringFailureMeansAbsent(const QString& errorString,
                               const std::function<bool()>& keyringOnBus = keyringServiceOnBus);

// Finds out, without blocking its caller, whether a desktop keyring takes
// secrets. start() returns at once; finished() follows exactly once, possibly
// before start() returns.
class KeyringProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;

signals:
    void finished(bool answers);
    // Instead of finished(): the keyring is there but stayed locked (its
    // unlock prompt dismissed); the user's choice for this launch.
    void declined();
};

// The real probe: a keyring service must be on the session bus and take a
// write and a delete through QtKeychain. However long that takes (a keyring
// asking the user to unlock it waits for the user), it is waited for while
// the keyring stays on the bus; only a keyring that is not there, leaves the
// bus, or is told by the bus not to exist counts as no keyring, and one that
// failed the write while it is still locked was declined by the user. A call that
// runs out of the bus's own time while the keyring is still there is asked
// again, up to kMaxTries times.
class KeychainKeyringProbe final : public KeyringProbe {
    Q_OBJECT
public:
    static constexpr int kMaxTries = 20;

    explicit KeychainKeyringProbe(QObject* parent = nullptr);
    void start() override;

private:
    void tryOnce();
    // What the probe's jobs came to (a QKeychain::Error).
    void answered(int error, const QString& why);
    void finish(bool answers, const QString& why = {});

    QDBusServiceWatcher* m_watcher = nullptr;
    int m_tries = 0;
    bool m_done = false;
};

} // namespace mk
