// A session's answers are encoded on a pool shared by every session: each
// session's arrive in the order they were made, a small answer does not wait
// behind another session's run of large ones, and nothing arrives once the
// encoder is stopped.
#include "server/AnswerEncoder.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

using mk::server::AnswerEncoder;
using nlohmann::json;

json answer(int id, int bytes)
{
    return json{{"id", id}, {"text", std::string(size_t(bytes), 'x')}};
}

int idOf(const QString& text)
{
    return json::parse(text.toStdString())["id"].get<int>();
}

TEST(AnswerEncoderTest, EachSessionsAnswersArriveInTheOrderTheyWereMade)
{
    auto pool = std::make_shared<QThreadPool>();
    pool->setMaxThreadCount(4);
    // Many sessions, answers of mixed sizes, made from two threads at once.
    constexpr int kSessions = 6;
    constexpr int kAnswers = 150;
    std::mutex mutex;
    std::vector<std::vector<int>> heard(kSessions);
    std::vector<std::unique_ptr<AnswerEncoder>> encoders;
    for (int s = 0; s < kSessions; ++s)
        encoders.push_back(std::make_unique<AnswerEncoder>(pool, [&, s](QString text, qint64) {
            std::lock_guard lock(mutex);
            heard[s].push_back(idOf(text));
        }));
    const auto make = [&](int from) {
        for (int i = 0; i < kAnswers; ++i)
            for (int s = from; s < kSessions; s += 2) {
                const json a = answer(i, i % 7 == 0 ? 64 * 1024 : 16);
                encoders[s]->encode(a, AnswerEncoder::estimatedBytes(a));
            }
    };
    std::thread other(make, 1);
    make(0);
    other.join();
    pool->waitForDone();
    for (int s = 0; s < kSessions; ++s) {
        ASSERT_EQ(int(heard[s].size()), kAnswers) << "session " << s;
        for (int i = 0; i < kAnswers; ++i)
            ASSERT_EQ(heard[s][i], i) << "session " << s;
    }
}

TEST(AnswerEncoderTest, ASmallAnswerGoesAheadOfAnotherSessionsLargeOnes)
{
    // One thread, so who goes first is the pool's order alone.
    auto pool = std::make_shared<QThreadPool>();
    pool->setMaxThreadCount(1);
    std::atomic<int> largeDone{0};
    std::atomic<int> largeDoneWhenSmallArrived{-1};
    AnswerEncoder large(pool, [&](QString, qint64) { ++largeDone; });
    AnswerEncoder small(pool, [&](QString, qint64) { largeDoneWhenSmallArrived = largeDone.load(); });
    for (const int count : {2, 20, 60}) {
        SCOPED_TRACE(count);
        largeDone = 0;
        largeDoneWhenSmallArrived = -1;
        // The pool's one thread is held while the answers are made, so
        // none is encoded before the small one is asked for, however long
        // making a megabyte of text takes on a busy machine.
        std::promise<void> open;
        pool->start([held = open.get_future().share()] { held.wait(); });
        for (int i = 0; i < count; ++i) {
            const json a = answer(i, 1024 * 1024);
            large.encode(a, AnswerEncoder::estimatedBytes(a));
        }
        const json a = answer(0, 16);
        small.encode(a, AnswerEncoder::estimatedBytes(a));
        open.set_value();
        pool->waitForDone();
        EXPECT_EQ(largeDone, count);
        // At most the one being encoded when it came, and the one its task
        // had been given the thread for.
        EXPECT_LE(largeDoneWhenSmallArrived, 2);
        EXPECT_GE(largeDoneWhenSmallArrived, 0);
    }
}

TEST(AnswerEncoderTest, NothingArrivesOnceStopped)
{
    auto pool = std::make_shared<QThreadPool>();
    pool->setMaxThreadCount(2);
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> stopped{false};
        std::atomic<int> late{0};
        std::atomic<qint64> handedOn{0};
        auto encoder = std::make_unique<AnswerEncoder>(pool, [&](QString, qint64 estimate) {
            if (stopped)
                ++late;
            handedOn += estimate;
        });
        qint64 made = 0;
        for (int i = 0; i < 50; ++i) {
            const json a = answer(i, 64 * 1024 + round * 97);
            made += AnswerEncoder::estimatedBytes(a);
            encoder->encode(a, AnswerEncoder::estimatedBytes(a));
        }
        const qint64 dropped = encoder->stop();
        stopped = true;
        encoder.reset();
        pool->waitForDone();
        EXPECT_EQ(late, 0) << "round " << round;
        // Every answer is either handed on or said to be dropped, once:
        // what the server counts as waiting for the encoders comes back.
        EXPECT_EQ(handedOn + dropped, made) << "round " << round;
    }
}

TEST(AnswerEncoderTest, TheEstimateIsAboutTheTextsSize)
{
    const json cases[] = {
        json::object(),
        json{{"id", 1}, {"ok", true}},
        answer(3, 900 * 1024),
        json{{"snapshot", {{"docs", json::array({answer(1, 100), answer(2, 5000), answer(3, 0)})}}}},
    };
    for (const json& c : cases) {
        const qint64 text = qint64(QString::fromStdString(c.dump()).size()) * 2;
        const qint64 estimate = AnswerEncoder::estimatedBytes(c);
        EXPECT_GE(estimate, text / 2) << c.dump().substr(0, 80);
        EXPECT_LE(estimate, text * 2 + 64) << c.dump().substr(0, 80);
    }
    // Deep nesting is walked without recursion.
    json deep = json::array();
    for (int i = 0; i < 10'000; ++i)
        deep = json::array({std::move(deep)});
    EXPECT_GT(AnswerEncoder::estimatedBytes(deep), 10'000);
}

} // namespace
