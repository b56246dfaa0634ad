// Sessions on one thread write their encoded answers in turns. Readers that
// never read have large answers waiting; another client's small answers must
// each be written after at most one large one, in the order they came.
#include "server/SendTurns.h"
#include "support/ParamNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <deque>

namespace {

using mk::server::SendTaker;
using mk::server::SendTurns;

// Answers waiting, by size; each write is noted in `log` as the taker's name
// and the answer's number.
struct Taker : SendTaker {
    SendTurns* turns = nullptr;
    char name = '?';
    std::deque<std::pair<qint64, int>> waiting;
    std::string* log = nullptr;

    void add(qint64 bytes, int n)
    {
        waiting.emplace_back(bytes, n);
        turns->ready(this);
    }
    qint64 nextBytes() const override { return waiting.empty() ? 0 : waiting.front().first; }
    void sendNext() override
    {
        *log += name + std::to_string(waiting.front().second) + ' ';
        waiting.pop_front();
        if (!waiting.empty())
            turns->ready(this);
    }
};

struct Shape {
    const char* what;
    int readers;
    int largeEach;
    qint64 largeBytes;
};

MK_PRINT_ROW_AS(Shape, what)

class SendTurnsTest : public ::testing::TestWithParam<Shape> {};

} // namespace

TEST_P(SendTurnsTest, ASmallAnswerWaitsForAtMostOneLargeOneAndEachSessionKeepsItsOrder)
{
    const Shape shape = GetParam();
    SendTurns turns;
    std::string log;
    std::vector<std::unique_ptr<Taker>> readers;
    for (int r = 0; r < shape.readers; ++r) {
        auto t = std::make_unique<Taker>();
        t->turns = &turns;
        t->name = 'r';
        t->log = &log;
        for (int i = 0; i < shape.largeEach; ++i)
            t->add(shape.largeBytes, i);
        readers.push_back(std::move(t));
    }
    // The other client's answers come after all of the readers' are queued,
    // a small one, then a large one of its own, then small ones again.
    Taker good;
    good.turns = &turns;
    good.name = 'g';
    good.log = &log;
    good.add(200, 0);
    good.add(shape.largeBytes, 1);
    good.add(200, 2);
    good.add(200, 3);
    // The thread turns as fast as it can: one large answer a turn.
    QElapsedTimer waited;
    waited.start();
    while (!good.waiting.empty() && waited.elapsed() < 20'000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(good.waiting.empty()) << log;
    // Large answers of others written before each of its own.
    std::vector<int> before;
    int large = 0;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find(' ', at);
        const std::string entry = log.substr(at, end - at);
        at = end + 1;
        if (entry[0] == 'g')
            before.push_back(std::exchange(large, 0));
        else
            ++large;
    }
    ASSERT_EQ(before.size(), 4u) << log;
    EXPECT_LE(before[0], 1) << shape.what << ": " << log;
    // Its own large answer takes its turn among the others', and its small
    // answers behind it then wait for it alone.
    EXPECT_LE(before[2], 1) << shape.what << ": " << log;
    EXPECT_LE(before[3], 1) << shape.what << ": " << log;
    EXPECT_NE(log.find("g0 "), std::string::npos);
    EXPECT_LT(log.find("g0 "), log.find("g1 "));
    EXPECT_LT(log.find("g1 "), log.find("g2 "));
    EXPECT_LT(log.find("g2 "), log.find("g3 "));
    for (auto& r : readers)
        turns.forget(r.get());
}

INSTANTIATE_TEST_SUITE_P(Shapes, SendTurnsTest,
                         ::testing::Values(Shape{"a thousand readers", 1000, 2, 1'800'000},
                                           Shape{"a few readers asking much", 10, 200, 1'800'000},
                                           Shape{"answers just over small", 100, 5, SendTurns::kSmallBytes}),
                         [](const auto& row) {
                             return mk::test::paramName(row.index, QString::fromUtf8(row.param.what));
                         });
