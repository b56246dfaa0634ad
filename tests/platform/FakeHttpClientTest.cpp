/*
 * Pins down the behaviour other tests rely on when they use FakeHttpClient in place of a network.
 * Queued answers are used up first, in order, and then the handler is asked; with neither, the
 * request ends in an error. Answers come through the event loop, so a test has to wait for them,
 * and they can be held back until released.
 */
#include "testkit/platform/FakeHttpClient.h"

#include "support/Await.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace mk;

namespace {

HttpRequest get(const char* url)
{
    HttpRequest request;
    request.url = QUrl(QString::fromLatin1(url));
    return request;
}

} // namespace

TEST(FakeHttpClient, RecordsRequestsAndAnswersFromTheQueueThenTheHandler)
{
    FakeHttpClient client;
    client.enqueueReply(201, "first", {{"X-A", "1"}});
    client.enqueueError(HttpErrorKind::ConnectionRefused);
    client.setHandler([](const HttpRequest& r) { return HttpResponse::reply(200, r.url.path().toUtf8()); });

    const HttpResponse first = QCoro::waitFor(client.send(get("https://example.test/one")));
    const HttpResponse second = QCoro::waitFor(client.send(get("https://example.test/two")));
    // Both queued answers are spent by now, so the handler replies, echoing the path as the body.
    const HttpResponse third = QCoro::waitFor(client.send(get("https://example.test/three")));

    EXPECT_EQ(first.statusCode, 201);
    // Set as "X-A" and found as "x-a": header names ignore case, as HTTP requires.
    EXPECT_EQ(first.header("x-a"), QByteArray("1"));
    ASSERT_TRUE(second.isError());
    EXPECT_EQ(second.error->kind, HttpErrorKind::ConnectionRefused);
    EXPECT_EQ(third.body, "/three");
    ASSERT_EQ(client.requests().size(), 3);
    EXPECT_EQ(client.lastRequest().url.path(), QStringLiteral("/three"));
}

TEST(FakeHttpClient, UnansweredRequestsFailAndAnswersNeverArriveInsideTheCall)
{
    FakeHttpClient client;
    bool called = false;
    client.start(get("https://example.test/"), [&](HttpResponse r) {
        called = true;
        EXPECT_TRUE(r.isError());
    });
    // The callback must not run inside start(), so callers may finish their own setup after the
    // call.
    EXPECT_FALSE(called);
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 1000));
}

TEST(FakeHttpClient, HeldRequestsWaitForRelease)
{
    FakeHttpClient client;
    client.setHoldAnswers(true);
    client.enqueueReply(200, "late");
    std::optional<HttpResponse> answer;
    client.start(get("https://example.test/"), [&](HttpResponse r) { answer = std::move(r); });
    // Runs for a while to show that nothing arrives, then the request is still counted as held.
    EXPECT_TRUE(mk::test::neverWithin([&] { return answer.has_value(); }));
    EXPECT_EQ(client.heldCount(), 1);

    client.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 1000));
    EXPECT_EQ(answer->body, "late");
}
