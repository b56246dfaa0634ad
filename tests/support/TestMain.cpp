#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

// Every test program runs with a real QApplication on the offscreen platform,
// so widgets, timers and the event loop behave as in the app.
int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test reaches the machine's login session: its bus may carry a
    // keyring or start a notification daemon, and its runtime folder
    // remembers answers from earlier launches. A test that needs a bus starts
    // one of its own (PrivateBus).
    QTemporaryDir session;
    if (session.isValid()) {
        QFile::setPermissions(session.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", session.path().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + session.filePath(QStringLiteral("no-bus")).toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MarrowickTests"));
    return RUN_ALL_TESTS();
}
