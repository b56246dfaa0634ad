/*
 * Decides whether a request goes out and when it is tried again. run lets the first GET for a URL
 * do the sending while later ones wait on its shared flight; other methods and exempt requests go
 * straight to sendGuarded. That checks the breaker, then the budget, and loops over send, where
 * successes and failures move the count that closes or opens the breaker. The count, the window of
 * send times and the map of flights change without a lock, so calls must stay on one thread.
 */
#include "account/IdentityThrottle.h"

#include "account/IdentityThrottleShortCircuit.h"
#include "account/TaskCancelled.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/RetryAfter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

namespace mk {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;

double secondsBetween(Timestamp from, Timestamp to)
{
    return double(to.micros - from.micros) / double(kMicrosPerSecond);
}

Timestamp addSeconds(Timestamp t, double seconds)
{
    return t.addMicros(qint64(std::llround(seconds * double(kMicrosPerSecond))));
}

// A uniform draw from [0, 1] off the system generator.
double unitRandom()
{
    const std::optional<QByteArray> bytes = Crypto::randomBytes(8);
    // Without random bytes the jitter takes its midpoint, a quarter of the base delay.
    if (!bytes)
        return 0.5;
    quint64 value = 0;
    std::memcpy(&value, bytes->constData(), sizeof value);
    // The top 53 bits fit a double exactly, and dividing by 2^53 - 1 makes both 0 and 1 reachable.
    return double(value >> 11) / double((quint64(1) << 53) - 1);
}

} // namespace

IdentityThrottle::IdentityThrottle(IdentityThrottleOptions options, CorvaneLogger logger, Clock& clock,
                                   SleepFunction sleep)
    : m_options(options), m_logger(std::move(logger)), m_clock(clock), m_sleep(std::move(sleep))
{
}

void IdentityThrottle::log(CorvaneLogLevel level, const QString& message, const CorvaneLogFields& fields) const
{
    if (m_logger)
        m_logger(level, message, fields);
}

// Suspends a caller until the GET it joined has its outcome.
// Holds no owner of its own: the awaiting coroutine's local keeps the flight
// alive, and GCC 12 mishandles temporaries that own something in a co_await.
struct IdentityThrottle::Joined {
    // Suspends unconditionally, so join only a flight still in m_inFlight: a finished one has
    // already resumed its waiters and would leave this caller hanging.
    InFlight* flight;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<IdentityThrottle::SendResult> IdentityThrottle::run(QUrl url, QByteArray method, Send send,
                                                                std::stop_token stop)
{
    return run(std::move(url), std::move(method), false, std::move(send), std::move(stop));
}

QCoro::Task<IdentityThrottle::SendResult> IdentityThrottle::run(QUrl url, QByteArray method, bool exemptFromFloor,
                                                                Send send, std::stop_token stop)
{
    // Methods other than GET are sent at most once and never shared or retried.
    const bool idempotent = method.toUpper() == "GET";
    // A replay carries a fresh session, so it never rides on a request that
    // went out with the old one.
    if (!idempotent || exemptFromFloor) {
        QCoro::Task<SendResult> sending = sendGuarded(url, idempotent, exemptFromFloor, std::move(send), stop);
        co_return co_await std::move(sending);
    }

    const QString key = url.toString(QUrl::FullyEncoded);
    if (const auto existing = m_inFlight.constFind(key); existing != m_inFlight.cend()) {
        const std::shared_ptr<InFlight> joined = *existing;
        co_await Joined{joined.get()};
        if (joined->failure)
            std::rethrow_exception(joined->failure);
        co_return *joined->result;
    }
    const auto flight = std::make_shared<InFlight>();
    m_inFlight.insert(key, flight);
    try {
        QCoro::Task<SendResult> sending = sendGuarded(url, idempotent, false, std::move(send), stop);
        flight->result = co_await std::move(sending);
    } catch (...) {
        // Kept rather than thrown at once, so that the map entry is removed and the waiters are
        // resumed first.
        flight->failure = std::current_exception();
    }
    // Removed before anyone resumes: a waiter that asks for the same URL again must start a new
    // GET, not join this finished one.
    if (const auto mine = m_inFlight.constFind(key); mine != m_inFlight.cend() && *mine == flight)
        m_inFlight.erase(mine);
    // A waiter may run on to the end of its own caller, so nothing of this
    // throttle is touched after the hand-over.
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(flight->waiters, {});
    for (const std::coroutine_handle<> waiter : waiters)
        waiter.resume();
    if (flight->failure)
        std::rethrow_exception(flight->failure);
    co_return *flight->result;
}

QCoro::Task<IdentityThrottle::SendResult> IdentityThrottle::sendGuarded(QUrl url, bool idempotent, bool exemptFromFloor,
                                                                        Send send, std::stop_token stop)
{
    // The breaker is asked before the budget, so a refusal here uses up no slot. A breaker whose
    // time is over reports 0 and lets the request through.
    if (const std::optional<double> remaining = circuitOpenRemaining(); remaining && *remaining > 0) {
        log(CorvaneLogLevel::Warning, QStringLiteral("identity_throttle_circuit_open"),
            {{QStringLiteral("retry_after_s"), QString::number(qint64(*remaining))}});
        co_return IdentityThrottleShortCircuit::response(url, 503, QStringLiteral("circuit_open"), *remaining);
    }
    if (!exemptFromFloor && !tryConsumeBudget()) {
        log(CorvaneLogLevel::Warning, QStringLiteral("identity_throttle_budget_exhausted"),
            {{QStringLiteral("limit_per_min"), QString::number(m_options.maxRequestsPerMinute)}});
        co_return IdentityThrottleShortCircuit::response(url, 429, QStringLiteral("budget_exhausted"), 5);
    }
    if (stop.stop_requested())
        throw TaskCancelled();

    // attempt counts from 0, so a maxRetries of 2 allows three sends.
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr failure;
        std::optional<SendResult> result;
        try {
            result = co_await send();
        } catch (const TaskCancelled&) {
            throw;
        } catch (...) {
            // co_await is not allowed inside a catch block, so the error is carried out to the
            // backoff below.
            failure = std::current_exception();
        }

        if (result) {
            const int status = result->statusCode;
            if (status >= 200 && status <= 299) {
                m_consecutiveFailures = 0;
                m_circuitOpenUntil.reset();
                co_return std::move(*result);
            }
            // Answers such as 304 or 404 neither raise nor clear the failure count.
            if (status != 429 && status < 500)
                co_return std::move(*result);
            // Each failed attempt counts, retries included, so one GET can move the breaker
            // several steps.
            recordFailure();
            if (!idempotent || attempt >= m_options.maxRetries)
                co_return std::move(*result);
            const double delay = retryAfter(*result).value_or(backoff(attempt));
            log(status == 429 ? CorvaneLogLevel::Warning : CorvaneLogLevel::Info,
                QStringLiteral("identity_throttle_server_backoff"),
                {{QStringLiteral("status"), QString::number(status)},
                 {QStringLiteral("attempt"), QString::number(attempt)}});
            co_await m_sleep(delay, stop);
            // This retry needs a slot of its own; with none left the caller gets the server's last
            // answer, not a 429 made here.
            if (!exemptFromFloor && !tryConsumeBudget())
                co_return std::move(*result);
            if (stop.stop_requested())
                throw TaskCancelled();
            continue;
        }

        recordFailure();
        if (!idempotent || attempt >= m_options.maxRetries)
            std::rethrow_exception(failure);
        co_await m_sleep(backoff(attempt), stop);
        if (stop.stop_requested())
            throw TaskCancelled();
    }
}

bool IdentityThrottle::tryConsumeBudget()
{
    const Timestamp now = m_clock.now();
    const Timestamp cutoff = now.addSeconds(-60);
    // Times are appended in clock order, so the oldest stand at the front. With a limit of 3 and
    // sends at 0, 10 and 20 seconds, a request at 50 is refused; at 61 the first has dropped out
    // and one is admitted.
    while (!m_recentRequestTimes.empty() && m_recentRequestTimes.front() < cutoff)
        m_recentRequestTimes.pop_front();
    // A refused request is not recorded, so asking again does not prolong the refusal.
    if (qsizetype(m_recentRequestTimes.size()) >= m_options.maxRequestsPerMinute)
        return false;
    m_recentRequestTimes.push_back(now);
    return true;
}

void IdentityThrottle::recordFailure()
{
    ++m_consecutiveFailures;
    // Failures while the breaker is open do not push its end further out.
    if (m_consecutiveFailures >= m_options.circuitBreakerThreshold && !m_circuitOpenUntil) {
        m_circuitOpenUntil = addSeconds(m_clock.now(), m_options.circuitBreakerOpenDuration);
        log(CorvaneLogLevel::Warning, QStringLiteral("identity_throttle_circuit_tripped"),
            {{QStringLiteral("failures"), QString::number(m_consecutiveFailures)}});
    }
}

std::optional<double> IdentityThrottle::circuitOpenRemaining()
{
    if (!m_circuitOpenUntil)
        return std::nullopt;
    const double remaining = secondsBetween(m_clock.now(), *m_circuitOpenUntil);
    if (remaining <= 0) {
        m_circuitOpenUntil.reset();
        // One below the threshold, so a single further failure opens the breaker again, while a
        // 2xx answer sets the count to 0. With a threshold of 5 the count restarts at 4.
        m_consecutiveFailures = m_options.circuitBreakerThreshold - 1;
        return 0.0;
    }
    return remaining;
}

double IdentityThrottle::backoff(int attempt) const
{
    const double base = m_options.backoffBase * std::pow(2.0, attempt);
    const double jitter = unitRandom() * (base / 2);
    // The cap comes after the jitter. With a backoffBase of 1 and a cap of 10, attempt 2 waits 4
    // to 6 seconds and attempt 4 waits 10.
    return std::min(m_options.maxBackoff, base + jitter);
}

std::optional<double> IdentityThrottle::retryAfter(const HttpResponse& response) const
{
    const std::optional<QByteArray> header = response.header("Retry-After");
    if (!header)
        return std::nullopt;
    const std::optional<double> delay = retryAfterSeconds(*header, m_clock.now());
    if (!delay)
        return std::nullopt;
    // A header asking for 600 seconds under a cap of 30 yields 30.
    return std::clamp(*delay, 0.0, m_options.maxBackoff);
}

std::optional<Timestamp> IdentityThrottle::httpDate(QByteArrayView text)
{
    return imfFixdate(text);
}

} // namespace mk
