// The health check's probe logs each change in whether the database
// answers, once: never a "does not answer" for a database that answered
// every caller in time, however many ask one after another.
#include "server/DatabaseProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex g_linesMutex;
QStringList g_lines;

void keepLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard lock(g_linesMutex);
    g_lines << text;
}

// What the probe logged while it lived, counted by what it said.
struct Logged {
    Logged()
    {
        std::lock_guard lock(g_linesMutex);
        g_lines.clear();
        m_before = qInstallMessageHandler(keepLine);
    }
    ~Logged() { qInstallMessageHandler(m_before); }
    int count(const QString& part) const
    {
        std::lock_guard lock(g_linesMutex);
        return int(g_lines.filter(part).size());
    }
    QtMessageHandler m_before = nullptr;
};

constexpr int kWithinMs = 100;

// Runs `checks` health checks one after another, each once the one before
// was answered, and then long enough for every deadline to pass; the
// answers heard, in order.
std::vector<bool> checkInTurn(mk::server::DatabaseProbe& probe, int checks)
{
    std::vector<bool> heard;
    for (int i = 0; i < checks; ++i) {
        const size_t before = heard.size();
        probe.check([&heard](bool answers) { heard.push_back(answers); });
        if (!QTest::qWaitFor([&] { return heard.size() > before; }, 5'000))
            break;
    }
    (void)QTest::qWaitFor([] { return false; }, 3 * kWithinMs);
    return heard;
}

} // namespace

TEST(DatabaseProbeTest, ADatabaseThatAnswersInTimeIsNeverLoggedAsNotAnswering)
{
    Logged logged;
    mk::server::DatabaseProbe probe([] { return true; }, kWithinMs);
    const auto heard = checkInTurn(probe, 5);
    EXPECT_EQ(heard, std::vector<bool>(5, true));
    EXPECT_EQ(logged.count(QStringLiteral("does not answer")), 0);
    EXPECT_EQ(logged.count(QStringLiteral("answers again")), 0);
}

TEST(DatabaseProbeTest, ADatabaseThatHangsAndComesBackIsLoggedOnceEachWay)
{
    Logged logged;
    std::atomic<bool> hangs{true};
    mk::server::DatabaseProbe probe(
        [&hangs] {
            if (hangs)
                std::this_thread::sleep_for(std::chrono::milliseconds(3 * kWithinMs));
            return true;
        },
        kWithinMs);
    EXPECT_EQ(checkInTurn(probe, 2), std::vector<bool>(2, false));
    hangs = false;
    // The question on its way when it came back answers the next caller.
    EXPECT_EQ(checkInTurn(probe, 3), std::vector<bool>(3, true));
    EXPECT_EQ(logged.count(QStringLiteral("does not answer")), 1);
    EXPECT_EQ(logged.count(QStringLiteral("answers again")), 1);
}

// What the probe's question keeps between checks (its connection) lasts:
// each check asks the same function, which opens nothing anew.
TEST(DatabaseProbeTest, EveryCheckAsksTheSameConnection)
{
    auto opened = std::make_shared<std::atomic<int>>(0);
    mk::server::DatabaseProbe probe(
        [opened, connection = std::shared_ptr<int>()]() mutable {
            if (!connection) {
                connection = std::make_shared<int>(0);
                ++*opened;
            }
            return true;
        },
        kWithinMs);
    EXPECT_EQ(checkInTurn(probe, 4), std::vector<bool>(4, true));
    EXPECT_EQ(opened->load(), 1);
}
