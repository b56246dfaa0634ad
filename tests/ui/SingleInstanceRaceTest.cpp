// Launches racing for the single instance, as real processes.
#include "platform/SingleInstance.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using mk::SingleInstance;

namespace {

// Starts the probe program as separate processes on socket paths inside a temporary directory, and
// judges each one by the lines it prints and its exit code.
class SingleInstanceRaceTest : public mk::test::TempDirTest {
protected:
    // Returns without waiting for the process to start, so several launches can overlap. The
    // timeout is passed to the probe through its environment, the socket path as its argument.
    std::unique_ptr<QProcess> launch(const QString& socket, int timeoutMs = 5000)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MK_PROBE_TIMEOUT_MS"), QString::number(timeoutMs));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(MK_SINGLE_INSTANCE_PROBE), {socket});
        return process;
    }

    // The first line the launch prints: "running", "handed-off" or "failed".
    static QByteArray outcome(QProcess& process, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // Ends on a complete line, on the process's exit or at the deadline. The wait is at least
        // 1 ms, because QProcess takes a negative timeout as no limit. If nothing was printed the
        // result is empty, which matches none of the three words.
        while (!process.canReadLine() && process.state() != QProcess::NotRunning && !deadline.hasExpired())
            process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        return process.readLine().trimmed();
    }

    // Waits after the kill so that the process is really gone, and its lock released, before the
    // test goes on.
    static void kill(QProcess& process)
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

TEST_F(SingleInstanceRaceTest, NearSimultaneousLaunchesLeaveExactlyOneRunning)
{
    for (int trial = 0; trial < 10; ++trial) {
        const QString socket = path(QStringLiteral("trial%1.socket").arg(trial));
        // All three are started before any output is read; reading in between would let one launch
        // settle before the next begins.
        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < 3; ++i)
            launches.push_back(launch(socket));
        int running = 0;
        int handedOff = 0;
        QProcess* survivor = nullptr;
        // Sorts the launches by their first line. Which of them wins is left open; the counts must
        // come to one running and two handed off.
        for (auto& p : launches) {
            const QByteArray said = outcome(*p);
            if (said == "running") {
                ++running;
                survivor = p.get();
            } else if (said == "handed-off") {
                ++handedOff;
                EXPECT_TRUE(p->waitForFinished(5000));
                EXPECT_EQ(p->exitCode(), 0);
            } else {
                ADD_FAILURE() << "trial " << trial << ": a launch said \"" << said.toStdString() << '"';
            }
        }
        EXPECT_EQ(running, 1) << "trial " << trial;
        EXPECT_EQ(handedOff, 2) << "trial " << trial;
        if (survivor) {
            // Both later launches reached it.
            int got = 0;
            QDeadlineTimer deadline(5000);
            while (got < 2 && !deadline.hasExpired()) {
                // A line may already be buffered from an earlier read, so the wait is skipped when
                // one is there. Otherwise the loop could sit out its time with both messages at
                // hand.
                if (!survivor->canReadLine())
                    survivor->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
                while (survivor->canReadLine())
                    got += survivor->readLine().startsWith("got ") ? 1 : 0;
            }
            EXPECT_EQ(got, 2) << "trial " << trial;
        }
        for (auto& p : launches)
            kill(*p);
    }
}

TEST_F(SingleInstanceRaceTest, AKilledInstancesLeftoversAreTakenOver)
{
    const QString socket = path(QStringLiteral("app.socket"));
    auto first = launch(socket);
    ASSERT_EQ(outcome(*first), "running");
    kill(*first); // SIGKILL: no chance to clean up
    EXPECT_TRUE(QFile::exists(socket)) << "the dead instance's socket file is left";
    // The same path is used again, so this launch meets the dead instance's socket file and must
    // replace it. The third launch then proves that the second one really listens there.
    auto second = launch(socket);
    EXPECT_EQ(outcome(*second), "running");
    auto third = launch(socket);
    EXPECT_EQ(outcome(*third), "handed-off");
    kill(*second);
    kill(*third);
}

TEST_F(SingleInstanceRaceTest, AnInstanceHoldingTheLockIsNeverReplaced)
{
    // A live instance that holds the lock but does not answer yet (or any
    // more): a later launch must neither take over nor delete its socket.
    const QString socket = path(QStringLiteral("app.socket"));
    {
        // An ordinary empty file stands in for the socket: it exists, but nothing answers a
        // connection to it.
        QFile leftover(socket);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    // The test itself plays the live instance by holding the lock. O_CLOEXEC keeps the descriptor
    // out of the probes started below; a flock lock belongs to the open file, so an inherited copy
    // would keep it held after the close here.
    const int lock = ::open(QFile::encodeName(SingleInstance::lockPath(socket)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    // A short 600 ms timeout is given, since this launch is expected to give up.
    auto late = launch(socket, 600);
    EXPECT_EQ(outcome(*late), "failed");
    EXPECT_TRUE(late->waitForFinished(5000));
    EXPECT_EQ(late->exitCode(), 1);
    EXPECT_TRUE(QFile::exists(socket));

    ::close(lock); // the holder is gone
    // With the lock free, the same leftover file no longer stops a launch from running.
    auto next = launch(socket);
    EXPECT_EQ(outcome(*next), "running");
    kill(*next);
}

TEST_F(SingleInstanceRaceTest, IdleOrOverlongMessagesDoNotBlockLaterLaunches)
{
    const QString socket = path(QStringLiteral("app.socket"));
    auto running = launch(socket);
    ASSERT_EQ(outcome(*running), "running");
    // Connections that never finish their message, up to more than the cap.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // Goes four past the cap, so the instance meets both a full set of unfinished connections and
    // some beyond it.
    for (int i = 0; i < SingleInstance::kMaxConnections + 4; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(socket);
        ASSERT_TRUE(s->waitForConnected(2000));
        s->write("marrowick://half");
        s->flush();
        idle.push_back(std::move(s));
    }
    // The instance closes them after a few seconds...
    for (auto& s : idle)
        EXPECT_TRUE(s->state() == QLocalSocket::UnconnectedState || s->waitForDisconnected(10000));
    // ...and still takes the next launch's message.
    auto later = launch(socket);
    EXPECT_EQ(outcome(*later), "handed-off");
    // The next line of the running instance is this one, so the unfinished messages were not
    // reported before it. The later launch passed no URLs, hence 0.
    EXPECT_EQ(outcome(*running, 5000), "got 0 urls");
    kill(*later);
    kill(*running);
}

} // namespace
