// The program as a user starts it holds its secrets in its own memory only:
// from its first moments no core file would be written of it.
#include "support/ProcessSignals.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace mk::test {
namespace {

class NoCoreImageTest : public TempDirTest {};

TEST_F(NoCoreImageTest, TheRunningProgramWritesNoCoreFile)
{
    // The program gets a temporary home, needs no display with the offscreen platform, and is not
    // given the address of the user's session bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(MARROWICK_APP_PATH), {});
    ASSERT_TRUE(program.waitForStarted());
    // A handler for SIGTERM serves as the sign that start-up has come far enough. Signalled
    // earlier, the process would die from the signal instead of exiting with code 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catchesSignal(program.processId(), SIGTERM); }, 20'000));

    QFile limits(QStringLiteral("/proc/%1/limits").arg(program.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(limits.readAll());
    // Multiline mode lets ^ match at the start of the wanted row inside the table. The two
    // captures are the soft and the hard limit.
    static const QRegularExpression core(QStringLiteral("^Max core file size\\s+(\\S+)\\s+(\\S+)"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = core.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("0"));
    // With the hard limit at zero too, the process cannot raise the soft one again without extra
    // privileges.
    EXPECT_EQ(match.captured(2), QStringLiteral("0"));

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20'000));
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
} // namespace mk::test
