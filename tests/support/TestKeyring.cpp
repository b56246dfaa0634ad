#include "support/TestKeyring.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcessEnvironment>

#include <csignal>

namespace mk::test {

bool TestKeyring::openBus(QString* why)
{
    if (!m_bus.start(why))
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("KDE_SESSION_VERSION");
    qunsetenv("DESKTOP_SESSION");
    return true;
}

bool TestKeyring::start(const QString& program, const QStringList& options)
{
    m_keyring.setProgram(program);
    m_keyring.setArguments(options);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    m_keyring.setProcessEnvironment(env);
    // Its complaints go to the test's log.
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start();
    if (!m_keyring.waitForStarted(5000))
        return false;
    // "ready" once it owns its name; a blocking read runs no event loop.
    while (!m_keyring.canReadLine() && m_keyring.waitForReadyRead(10000)) {}
    return m_keyring.readLine().trimmed() == "ready";
}

bool TestKeyring::control(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets/control"),
                                                       QStringLiteral("org.marrowick.TestKeyring"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

int TestKeyring::promptsShown()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/control"),
        QStringLiteral("org.marrowick.TestKeyring"), QStringLiteral("Prompts"));
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return answer.type() == QDBusMessage::ReplyMessage ? answer.arguments().value(0).toInt() : -1;
}

void TestKeyring::kill()
{
    if (m_keyring.state() == QProcess::NotRunning)
        return;
    m_keyring.kill();
    m_keyring.waitForFinished(5000);
}

void TestKeyring::close()
{
    kill();
    // The keyring library's bus connection ends the process (SIGTERM) when
    // its bus goes, as a desktop app should at logout; this bus goes with
    // the test.
    std::signal(SIGTERM, SIG_IGN);
    m_bus.stop();
}

} // namespace mk::test
