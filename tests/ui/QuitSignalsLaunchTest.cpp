// The real program quits cleanly, exit code 0, when the session ends it or
// the terminal interrupts it, instead of dying by the signal with whatever
// it had not written yet.
#include "support/ProcessSignals.h"
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class QuitSignalsLaunchTest : public testing::TestWithParam<int> {};

TEST_P(QuitSignalsLaunchTest, TheProgramQuitsCleanlyOnTheSignal)
{
    const int sig = GetParam();
    // The home, data, config and runtime directories all point into a temporary directory, so the
    // run neither reads nor changes the user's own. It is removed when the test returns.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing of the machine's desktop session is asked.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(MARROWICK_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted());
    const qint64 pid = app.processId();
    // A process that has started may not have its handler in place yet, and a signal sent that
    // early would take the default action and kill it. So the test polls for up to 10 seconds
    // before it sends anything.
    const bool ready = QTest::qWaitFor([&] { return mk::test::catchesSignal(pid, sig); }, 10'000);
    if (!ready)
        app.kill();
    ASSERT_TRUE(ready) << "the program never handles the signal";

    ::kill(pid_t(pid), sig);
    ASSERT_TRUE(app.waitForFinished(20'000));
    // QProcess reports CrashExit for a process that died by a signal, so this check tells a
    // handled signal from the default death. The exit code has a meaning only after a normal exit.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsLaunchTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& signal) {
                             // Becomes the end of the test's name, such as /SIGHUP, in place of an
                             // index.
                             return std::string(signal.param == SIGTERM  ? "SIGTERM"
                                                : signal.param == SIGINT ? "SIGINT"
                                                                         : "SIGHUP");
                         });

} // namespace
