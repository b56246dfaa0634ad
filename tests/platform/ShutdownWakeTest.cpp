// At shutdown nothing may stay suspended: sleepers wake and requests in
// flight end, each awaiting coroutine running to its end.
#include "platform/QtHttpClient.h"
#include "platform/WakeableSleep.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace mk;
using mk::test::LoopbackHttpServer;

namespace {

// Runs the event loop in 10 ms steps until the condition holds. The condition is tested before the
// deadline, so one that already holds succeeds even with a timeout of 0.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

TEST(WakeableSleep, WakeAllEndsEverySleepAtOnceAndOnlyThen)
{
    WakeableSleep sleep;
    int finished = 0;
    auto sleeper = [&](std::chrono::milliseconds d) -> QCoro::Task<> {
        co_await sleep.sleep(d);
        ++finished;
    };
    // Calling the lambda runs it up to its co_await, so both sleepers are counted before any event
    // is processed.
    sleeper(std::chrono::hours(1));
    sleeper(std::chrono::hours(2));
    EXPECT_EQ(sleep.sleepers(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    sleep.wakeAll();
    // No events are processed after wakeAll(), so both coroutines must have resumed inside that
    // call.
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(sleep.sleepers(), 0);

    // Sleeping works as before afterwards.
    sleeper(std::chrono::milliseconds(1));
    EXPECT_TRUE(waitUntil([&] { return finished == 3; }, 2000));
}

TEST(QtHttpClient, CancelAllEndsRequestsInFlightBeforeReturning)
{
    LoopbackHttpServer server;
    server.setResponder([](const LoopbackHttpServer::Received&) { return QByteArray(); }); // never answers
    QtHttpClient client;
    std::optional<HttpResponse> answer;
    auto request = [&]() -> QCoro::Task<> {
        HttpRequest r;
        r.method = "GET";
        r.url = server.url(QStringLiteral("/slow"));
        answer = co_await client.send(std::move(r));
    };
    request();
    // Waits until the server has the request, so that cancelAll() meets one really in flight
    // rather than one not yet sent.
    EXPECT_TRUE(waitUntil([&] { return server.received().size() == 1; }, 5000));
    EXPECT_FALSE(answer);
    client.cancelAll();
    // Checked without running the event loop: the coroutine must have stored its answer before
    // cancelAll() returned.
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->kind, HttpErrorKind::Cancelled);
}

} // namespace
