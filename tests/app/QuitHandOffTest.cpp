// A launch while the running program quits: the quitting one has let its
// window go and only finishes the day's copy of the database, so the new
// launch must not hand over to it but wait and become the program itself.
#include "platform/SingleInstance.h"
#include "support/ProcessSignals.h"
#include "support/TempDir.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mk::test {
namespace {

// Counts the opens of one file in a folder from now on.
class OpenCounter {
public:
    OpenCounter(const QString& folder, QString name) : m_name(std::move(name))
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~OpenCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return m_count;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QFile::decodeName(event->name) == m_name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    QString m_name;
    int m_fd = -1;
    int m_count = 0;
};

class QuitHandOffTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Nothing of the machine's desktop session is asked.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }

    void TearDown() override
    {
        for (QProcess* program : {&first, &second})
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished();
            }
        for (const int fd : held)
            ::close(fd);
        TempDirTest::TearDown();
    }

    void launch(QProcess& program)
    {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(MARROWICK_APP_PATH), {});
    }

    QString socketPath() const { return runtimeDir() + QStringLiteral("/marrowick.socket"); }

    QProcessEnvironment env;
    QProcess first;
    QProcess second;
    std::vector<int> held;
};

TEST_F(QuitHandOffTest, ALaunchWhileTheProgramQuitsBecomesTheProgramItself)
{
    // The day's copy at quit is held until released here: its unfinished
    // file is a pipe that nobody reads yet, so writing it waits (a copy
    // already made today keeps the launch's own copy from running). The
    // programs run where it is midday now, so the day does not change
    // under the test.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int hoursEast = 12 - now.time().hour();
    env.insert(QStringLiteral("TZ"),
               QStringLiteral("NOON%1%2").arg(hoursEast > 0 ? "-" : "+").arg(std::abs(hoursEast)));
    const QString backups = dataHome() + QStringLiteral("/Marrowick/backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    QFile made(backups + QStringLiteral("/marrowick-1-%1.docdb").arg(now.toString("yyyyMMdd'T'HHmmss'Z'")));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    const QStringList pipes{backups + QStringLiteral("/marrowick-next.docdb.partial")};
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipes.constLast()).constData(), 0600), 0);

    launch(first);
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mk::test::catchesSignal(first.processId(), SIGTERM); }, 20'000));
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(socketPath()); }, 5000))
        << "the quitting program still takes hand-offs";

    OpenCounter lockOpens(runtimeDir(), QStringLiteral("marrowick.socket.lock"));
    ASSERT_TRUE(lockOpens.valid());
    launch(second);
    ASSERT_TRUE(second.waitForStarted());
    // Handed off, the launch ends; otherwise it tries the lock again.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning || lockOpens.count() >= 2; }, 10'000));
    ASSERT_EQ(first.state(), QProcess::Running) << "the copy at quit was not held";
    EXPECT_EQ(second.state(), QProcess::Running) << "the launch handed over to the quitting program";

    for (const QString& pipe : pipes)
        held.push_back(::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(first.waitForFinished(20'000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    // The later launch runs the program now: it listens for launches of its
    // own and quits as the first one did.
    ASSERT_EQ(second.state(), QProcess::Running);
    // The socket's file appears when it is bound, a moment before it
    // listens (a busy machine can stretch that moment): a launch tries again,
    // and so does this one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SingleInstance(socketPath()).handOff({}); }, 20'000))
        << "the later launch never took a hand-off";
    ASSERT_TRUE(QTest::qWaitFor([&] { return mk::test::catchesSignal(second.processId(), SIGTERM); }, 20'000));
    ::kill(pid_t(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(20'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
}

} // namespace
} // namespace mk::test
