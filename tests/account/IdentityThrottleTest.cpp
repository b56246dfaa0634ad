/*
 * Drives the identity throttle through its request budget, circuit breaker, retries, cancellation
 * and sharing of GETs, without a network and mostly without real waiting. The fixture hands the
 * throttle a fake clock, a recording logger and a sleep callback that notes each wait and moves
 * the clock on by it. Tests script the outcomes of the sends, run a request, then compare the
 * answer with the number of sends that really went out. A refusal made by the throttle itself
 * shows as an answer with no new send.
 */
#include "AccountTestKit.h"

#include "account/CorvaneError.h"
#include "account/IdentityThrottle.h"
#include "account/TaskCancelled.h"
#include "platform/Clock.h"
#include "testkit/platform/FakeClock.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

#include <deque>
#include <variant>

using mk::HttpResponse;
using mk::IdentityThrottle;
using mk::test::run;

namespace {

const QUrl kUrl(QStringLiteral("https://id.test/api/x"));

// Sends wait here until the test opens it. Awaits a public signal: awaiting
// a signal that carries Qt's private tag (QTimer::timeout) binds a null
// reference inside the coroutine library, which the sanitizers refuse.
class OpenedGate {
public:
    // The buffer has to be open before open() writes to it, or the write fails and no signal
    // comes.
    OpenedGate() { m_buffer.open(QIODevice::ReadWrite); }
    // Waits for the next signal only, so a send that starts waiting after the gate was opened
    // would miss it. Tests start their requests first and open the gate afterwards.
    QCoro::Task<> opened() { co_await qCoro(&m_buffer, &QIODevice::readyRead); }
    // The buffer announces what was written on the next turn of the loop.
    void open() { m_buffer.write("x"); }

private:
    QBuffer m_buffer;
};

// One scripted outcome of a send: an answer or a transport failure.
using Outcome = std::variant<HttpResponse, mk::CorvaneError>;

class IdentityThrottleTest : public ::testing::Test {
protected:
    // Has to be called before call(), which uses m_throttle. A second call replaces the throttle,
    // and with it the budget and the circuit state.
    IdentityThrottle& throttle(mk::IdentityThrottleOptions options = {})
    {
        m_throttle = std::make_unique<IdentityThrottle>(
            options, log.logger(), clock, [this](double seconds, std::stop_token stop) -> QCoro::Task<void> {
                waits.append(seconds);
                // Asks for the stop in the middle of the wait, so the check just below sees it and
                // ends the sleep as a cancelled one.
                if (stopDuringWait)
                    stopSource.request_stop();
                if (stop.stop_requested())
                    throw mk::TaskCancelled();
                // The wait passes on the fake clock only: 1.5 s moves it by 1,500,000
                // microseconds, so the throttle sees time go by while the test does not wait.
                clock.advanceMicros(qint64(seconds * 1e6));
                co_return;
            });
        return *m_throttle;
    }

    // Makes a send that plays the outcomes in order and repeats the last one for as long as it is
    // called. The list must not be empty, since front() is read without a check.
    IdentityThrottle::Send script(std::deque<Outcome> outcomes)
    {
        // Held by a shared pointer so that copies of the returned lambda go on through one queue
        // instead of each starting from the first outcome.
        auto queue = std::make_shared<std::deque<Outcome>>(std::move(outcomes));
        return [this, queue]() -> QCoro::Task<HttpResponse> {
            ++sends;
            Outcome next = queue->front();
            if (queue->size() > 1)
                queue->pop_front();
            // Thrown inside a coroutine, so the error is stored in the task and reaches whoever
            // awaits it, as a real transport failure would.
            if (auto* error = std::get_if<mk::CorvaneError>(&next))
                throw *error;
            co_return std::get<HttpResponse>(next);
        };
    }

    HttpResponse call(const char* method, std::deque<Outcome> outcomes)
    {
        // Passes the fixture's stop token. A stop source cannot be reset, so after a test has
        // requested the stop, further calls here would start out stopped.
        auto done = run(m_throttle->run(kUrl, method, script(std::move(outcomes)), stopSource.get_token()));
        // Records a failure but lets the helper go on, which is why the next line falls back to an
        // empty response instead of reading an empty optional.
        EXPECT_TRUE(done.value().has_value());
        return done.value().value_or(HttpResponse{});
    }

    static HttpResponse status(int code, mk::HttpHeaders headers = {})
    {
        return HttpResponse::reply(code, {}, std::move(headers));
    }

    mk::FakeClock clock;
    mk::test::RecordingLogger log;
    QList<double> waits;
    int sends = 0;
    bool stopDuringWait = false;
    std::stop_source stopSource;
    // Declared last so that it is destroyed first, while the members its sleep callback uses are
    // still there.
    std::unique_ptr<IdentityThrottle> m_throttle;
};

// The clock stands still, so all 31 requests fall into one window. The send count stays at 30,
// which shows the 429 was made by the throttle and not taken from the script.
TEST_F(IdentityThrottleTest, TheBudgetRefusesThe31stRequestOfAMinute)
{
    throttle();
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(call("POST", {status(200)}).statusCode, 200);
    const HttpResponse refused = call("POST", {status(200)});
    EXPECT_EQ(sends, 30);
    EXPECT_EQ(refused.statusCode, 429);
    EXPECT_EQ(refused.header("Retry-After"), QByteArray("5"));
    EXPECT_EQ(refused.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(refused.body, QByteArray(R"({"error":"client_throttled","reason":"budget_exhausted"})"));
    ASSERT_TRUE(log.find("identity_throttle_budget_exhausted"));
    EXPECT_EQ(log.find("identity_throttle_budget_exhausted")->fields.value("limit_per_min"), "30");
}

TEST_F(IdentityThrottleTest, TheWindowKeepsASendOfExactly60SecondsAgo)
{
    throttle({.maxRequestsPerMinute = 1});
    EXPECT_EQ(call("POST", {status(200)}).statusCode, 200);
    // At exactly 60 s the first send still counts; one more millisecond takes it out of the
    // window. The refused request in between must not count, or the last one would be refused too.
    clock.advanceSeconds(60);
    EXPECT_EQ(call("POST", {status(200)}).statusCode, 429);
    clock.advanceMicros(1000);
    EXPECT_EQ(call("POST", {status(200)}).statusCode, 200);
}

// Five failures of any kind, with no 2xx between, open the circuit for 300 s;
// afterwards one request goes through, and one failure reopens it at once.
TEST_F(IdentityThrottleTest, CircuitOpensHalfOpensAndCloses)
{
    throttle({.maxRetries = 0});
    // Gives 429, 500, 429, 500: four failures, one short of opening the circuit.
    for (int i = 0; i < 4; ++i)
        call("POST", {status(i % 2 ? 500 : 429)});
    // A 404 neither adds to the run of failures nor ends it. Had it counted, the circuit would be
    // open on the next line; had it reset the run, the network error below would be the first
    // failure and not the fifth.
    EXPECT_EQ(call("POST", {status(404)}).statusCode, 404);
    EXPECT_FALSE(m_throttle->circuitOpenUntil().has_value());
    EXPECT_THROW(
        {
            auto done = run(m_throttle->run(kUrl, "POST", script({mk::CorvaneError::networkUnavailable()})));
            if (done.error())
                std::rethrow_exception(done.error());
        },
        mk::CorvaneError);
    ASSERT_TRUE(m_throttle->circuitOpenUntil().has_value());
    EXPECT_TRUE(log.find("identity_throttle_circuit_tripped"));

    const int sent = sends;
    // Of the 300 s, 299.4 are left: the Retry-After header rounds up to 300, while the log field
    // says 299.
    clock.advanceMicros(600'000); // 299.4 s left
    const HttpResponse refused = call("POST", {status(200)});
    EXPECT_EQ(sends, sent);
    EXPECT_EQ(refused.statusCode, 503);
    EXPECT_EQ(refused.header("Retry-After"), QByteArray("300"));
    EXPECT_EQ(log.find("identity_throttle_circuit_open")->fields.value("retry_after_s"), "299");
    EXPECT_TRUE(refused.body.contains("circuit_open"));

    // Now 300.6 s after the circuit opened, so one trial request may go out.
    clock.advanceSeconds(300);
    EXPECT_EQ(call("POST", {status(500)}).statusCode, 500); // half open: one failure reopens
    EXPECT_EQ(call("POST", {status(200)}).statusCode, 503);
    clock.advanceSeconds(301);
    EXPECT_EQ(call("POST", {status(200)}).statusCode, 200);
    EXPECT_EQ(m_throttle->consecutiveFailures(), 0);
}

TEST_F(IdentityThrottleTest, OnlyGetIsRetriedAtMostThreeTimes)
{
    throttle();
    EXPECT_EQ(call("POST", {status(500), status(200)}).statusCode, 500);
    EXPECT_EQ(sends, 1);
    sends = 0;
    // One first send and three retries make four sends, and the last answer, the 503, goes back to
    // the caller.
    EXPECT_EQ(call("GET", {status(502), status(502), status(502), status(503)}).statusCode, 503);
    EXPECT_EQ(sends, 4);
    ASSERT_EQ(waits.size(), 3);
    // The waits start from 1, 2 and 4 s, each with up to half as much again on top, so the test
    // checks ranges and not exact values.
    EXPECT_TRUE(waits[0] >= 1 && waits[0] <= 1.5);
    EXPECT_TRUE(waits[1] >= 2 && waits[1] <= 3);
    EXPECT_TRUE(waits[2] >= 4 && waits[2] <= 6);
}

struct RetryAfterCase {
    const char* name;
    QByteArray header;
    std::optional<double> wait; // nullopt: falls back to the backoff
};

void PrintTo(const RetryAfterCase& c, std::ostream* os)
{
    *os << c.name;
}

class IdentityThrottleRetryAfter : public IdentityThrottleTest, public ::testing::WithParamInterface<RetryAfterCase> {};

TEST_P(IdentityThrottleRetryAfter, WaitsAsTheServerAsks)
{
    throttle();
    // Fixes the present so that the dates in the table have known distances: 08:51:37 is 120 s
    // ahead, and 08:00:00 is already past and gives a wait of 0.
    clock.set(mk::Timestamp::fromSeconds(784'111'777)); // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(call("GET", {status(503, {{"Retry-After", GetParam().header}}), status(200)}).statusCode, 200);
    ASSERT_EQ(waits.size(), 1);
    if (GetParam().wait)
        EXPECT_DOUBLE_EQ(waits[0], *GetParam().wait);
    else
        EXPECT_TRUE(waits[0] >= 1 && waits[0] <= 1.5) << waits[0];
}

// A wait of 900 s is cut to 300. The obsolete date names the very time the clock shows, so reading
// it as a date would give 0; the row expects the backoff instead.
INSTANTIATE_TEST_SUITE_P(
    Table, IdentityThrottleRetryAfter,
    ::testing::Values(RetryAfterCase{"seconds", "120", 120.0}, RetryAfterCase{"fraction", " 1.5 ", 1.5},
                      RetryAfterCase{"zero", "0", 0.0}, RetryAfterCase{"capped", "900", 300.0},
                      RetryAfterCase{"futureDate", "Sun, 06 Nov 1994 08:51:37 GMT", 120.0},
                      RetryAfterCase{"pastDate", "Sun, 06 Nov 1994 08:00:00 GMT", 0.0},
                      RetryAfterCase{"obsoleteDate", "Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
                      RetryAfterCase{"garbage", "soon", std::nullopt}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The first send uses up the budget of one, and the backoff is far shorter than the window. The
// retry cannot go out, and the caller gets the server's 503 rather than the throttle's own 429.
TEST_F(IdentityThrottleTest, ARetryWhoseBudgetIsGoneReturnsTheServersAnswer)
{
    throttle({.maxRequestsPerMinute = 1});
    const HttpResponse answer = call("GET", {status(503), status(200)});
    EXPECT_EQ(answer.statusCode, 503);
    EXPECT_EQ(sends, 1);
}

TEST_F(IdentityThrottleTest, ARetryAfterATransportErrorTakesNoBudget)
{
    // With the same limit of one, a retry after a 503 is held back, as the test before shows;
    // after a transport error it goes out.
    throttle({.maxRequestsPerMinute = 1});
    EXPECT_EQ(call("GET", {mk::CorvaneError::networkUnavailable(), status(200)}).statusCode, 200);
    EXPECT_EQ(sends, 2);
}

TEST_F(IdentityThrottleTest, AStopDuringAWaitEndsWithCancellationAndIsNoFailure)
{
    throttle();
    stopDuringWait = true;
    auto done = run(m_throttle->run(kUrl, "GET", script({status(503), status(200)}), stopSource.get_token()));
    ASSERT_TRUE(done.error());
    EXPECT_THROW(std::rethrow_exception(done.error()), mk::TaskCancelled);
    EXPECT_EQ(sends, 1);

    // Runs without a token because the fixture's source is already stopped. The co_return after
    // the throw is never reached but makes the lambda a coroutine, so the exception travels in the
    // task instead of leaving the call itself.
    auto cancelledSend = run(m_throttle->run(kUrl, "POST", []() -> QCoro::Task<HttpResponse> {
        throw mk::TaskCancelled();
        co_return HttpResponse{};
    }));
    EXPECT_THROW(std::rethrow_exception(cancelledSend.error()), mk::TaskCancelled);
    // The one failure is the 503 from the first run; neither cancellation was added to it.
    EXPECT_EQ(m_throttle->consecutiveFailures(), 1);
}

TEST_F(IdentityThrottleTest, TheDefaultSleepEndsWhenStopped)
{
    std::stop_source source;
    // Uses the real sleep with an hour to go, so only the stop can end it within the test.
    mk::test::Started<mk::test::Unit> sleeping(mk::test::asUnit(mk::StoppableSleep::sleep(3600, source.get_token())));
    EXPECT_FALSE(sleeping.done());
    source.request_stop();
    sleeping.wait(2000);
    EXPECT_THROW(std::rethrow_exception(sleeping.error()), mk::TaskCancelled);
    EXPECT_FALSE(run(mk::StoppableSleep::sleep(0.001, {})).error());
}

} // namespace

// The replay after a session refresh was admitted once already: an empty
// budget neither refuses it nor is charged for it.
TEST_F(IdentityThrottleTest, ARequestExemptFromTheFloorPassesAnEmptyBudget)
{
    throttle({.maxRequestsPerMinute = 1});
    EXPECT_EQ(call("GET", {status(200)}).statusCode, 200);
    EXPECT_EQ(call("GET", {status(200)}).statusCode, 429);
    // The true marks the request as exempt from the budget, which the 429 just before shows to be
    // empty.
    auto replay = run(m_throttle->run(kUrl, "POST", true, script({status(200)})));
    ASSERT_TRUE(replay.value().has_value());
    EXPECT_EQ(replay.value()->statusCode, 200);
    EXPECT_EQ(sends, 2);
    clock.advanceSeconds(61);
    EXPECT_EQ(call("POST", {status(200)}).statusCode, 200);
}

// GETs to one URL while one is on its way share that one's send and its
// answer; another URL, another method or a replay goes out on its own.
TEST_F(IdentityThrottleTest, InFlightGetsToOneUrlShareOneSend)
{
    // Three is just enough: the first GET, the other URL and the POST take one each, the two
    // joined GETs take none, and the replay is exempt.
    throttle({.maxRequestsPerMinute = 3});
    OpenedGate gate;
    auto gated = [&](int code) -> IdentityThrottle::Send {
        // The code is captured by value because the parameter is gone by the time the send runs;
        // the gate and the counter outlive it and are taken by reference.
        return [&, code]() -> QCoro::Task<HttpResponse> {
            ++sends;
            co_await gate.opened();
            co_return status(code);
        };
    };
    const QUrl other(QStringLiteral("https://id.test/api/y"));
    mk::test::Started<HttpResponse> first(m_throttle->run(kUrl, "GET", gated(200)));
    // The method is matched without regard to case. The scripted 500 would show up in the answer
    // if this request had been sent on its own.
    mk::test::Started<HttpResponse> second(m_throttle->run(kUrl, "get", gated(500)));
    mk::test::Started<HttpResponse> third(m_throttle->run(kUrl, "GET", gated(500)));
    mk::test::Started<HttpResponse> elsewhere(m_throttle->run(other, "GET", gated(201)));
    mk::test::Started<HttpResponse> posted(m_throttle->run(kUrl, "POST", gated(202)));
    mk::test::Started<HttpResponse> replay(m_throttle->run(kUrl, "GET", true, gated(203)));
    // Checked while the gate is still shut, so the requests are in flight together: one shared
    // GET, the other URL, the POST and the replay.
    EXPECT_EQ(sends, 4);
    gate.open();
    for (auto* started : {&first, &second, &third, &elsewhere, &posted, &replay})
        started->wait();
    EXPECT_EQ(first.value()->statusCode, 200);
    EXPECT_EQ(second.value()->statusCode, 200);
    EXPECT_EQ(third.value()->statusCode, 200);
    EXPECT_EQ(elsewhere.value()->statusCode, 201);
    EXPECT_EQ(posted.value()->statusCode, 202);
    EXPECT_EQ(replay.value()->statusCode, 203);
    EXPECT_EQ(sends, 4);

    // Once the answer is in, the next GET sends again.
    EXPECT_EQ(call("GET", {status(204)}).statusCode, 429); // the budget of three is spent
    clock.advanceSeconds(61);
    EXPECT_EQ(call("GET", {status(204)}).statusCode, 204);
    EXPECT_EQ(sends, 5);
}

// A transport failure reaches every caller that shared the send.
TEST_F(IdentityThrottleTest, ASharedSendsFailureReachesEveryCaller)
{
    // Without retries the failure goes straight to the callers.
    throttle({.maxRetries = 0});
    OpenedGate gate;
    IdentityThrottle::Send failing = [&]() -> QCoro::Task<HttpResponse> {
        ++sends;
        co_await gate.opened();
        throw mk::CorvaneError::networkUnavailable();
    };
    mk::test::Started<HttpResponse> first(m_throttle->run(kUrl, "GET", failing));
    mk::test::Started<HttpResponse> second(m_throttle->run(kUrl, "GET", failing));
    gate.open();
    first.wait();
    second.wait();
    EXPECT_EQ(first.corvaneError(), mk::CorvaneError::networkUnavailable());
    EXPECT_EQ(second.corvaneError(), mk::CorvaneError::networkUnavailable());
    EXPECT_EQ(sends, 1);
    // Two callers saw the error, but the circuit counts the one send behind them once.
    EXPECT_EQ(m_throttle->consecutiveFailures(), 1);
}
