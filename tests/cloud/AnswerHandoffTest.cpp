// What the hand-off takes from each thread at each step of a client's going:
// a call from another thread is queued on the live client and dropped once
// it has begun to go; its own thread's calls are taken until it has ended.
#include "cloud/docdb/AnswerHandoff.h"
#include "support/ParamNames.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using mk::docdb::AnswerHandoff;

namespace {

enum class Step { live, closed, released };
enum class From { ownThread, otherThread };

struct Case {
    const char* name;
    Step step;
    From from;
    bool taken;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class AnswerHandoffTest : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerHandoffTest, TakesACallOnlyWhileItsClientMayRunIt)
{
    const Case c = GetParam();
    QObject client;
    int handed = 0;
    int ran = 0;
    bool onClientsThread = true;
    AnswerHandoff handoff(&client, [&](std::function<void()> fn) {
        ++handed;
        onClientsThread = onClientsThread && QThread::currentThread() == client.thread();
        fn();
    });
    if (c.step != Step::live)
        handoff.close();
    if (c.step == Step::released)
        handoff.release();
    const auto call = [&] { handoff.post([&] { ++ran; }); };
    if (c.from == From::otherThread)
        std::thread(call).join();
    else
        call();
    // Whatever was queued on the client runs now, on its thread.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(&client);
    EXPECT_EQ(ran, c.taken ? 1 : 0);
    EXPECT_EQ(handed, ran);
    EXPECT_TRUE(onClientsThread);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AnswerHandoffTest,
    ::testing::Values(Case{"live, from another thread", Step::live, From::otherThread, true},
                      Case{"live, from its own thread", Step::live, From::ownThread, true},
                      Case{"closed, from another thread", Step::closed, From::otherThread, false},
                      Case{"closed, from its own thread", Step::closed, From::ownThread, true},
                      Case{"released, from another thread", Step::released, From::otherThread, false},
                      Case{"released, from its own thread", Step::released, From::ownThread, false}),
    [](const auto& row) { return mk::test::paramName(row.index, QString::fromUtf8(row.param.name)); });

} // namespace
