#pragma once

#include "support/PrivateBus.h"

#include <QProcess>
#include <QStringList>
#include <QVariantList>

namespace mk::test {

// A private session bus made this process's own, with the test kit's Secret
// Service (a program of its own) on it once start() is called: the desktop
// keyring, as slow or as prompting as its options say. QtKeychain reaches it
// through libsecret, as on a desktop it does not know.
class TestKeyring {
public:
    // Call before anything in the process opened the session bus (each
    // test runs in a process of its own); false skips the test, with why.
    bool openBus(QString* why);
    // Starts the keyring with `options` (see SecretServiceStandInMain) and
    // waits until it owns its name.
    bool start(const QString& program, const QStringList& options);
    // Calls a method of the keyring's control object ("Sleep", "Lock");
    // whether it answered.
    bool control(const QString& method, const QVariantList& arguments = {});
    // How many prompts the keyring has shown; -1 when it did not say.
    int promptsShown();
    // Gone at once, as a keyring that crashed.
    void kill();
    // Stops the keyring and the bus.
    void close();
    qint64 processId() const { return m_keyring.processId(); }
    QProcess& process() { return m_keyring; }

private:
    PrivateBus m_bus;
    QProcess m_keyring;
};

} // namespace mk::test
