#pragma once

#include "account/CorvaneLogLevel.h"
#include "account/IdentityThrottleOptions.h"
#include "account/StoppableSleep.h"
#include "platform/HttpResponse.h"
#include "platform/Timestamp.h"

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace mk {

class Clock;

// Stands between the identity-server client and the network: a sliding
// per-minute budget, a circuit breaker after repeated failures, and retries
// of GET requests with backoff. A refusal is an ordinary 429 or 503 answer,
// never an exception. Lives on one thread; its steps never interleave
// except at the awaits.
class IdentityThrottle {
public:
    using SendResult = HttpResponse;
    // Sends once; throws for a transport failure (TaskCancelled when the
    // task was asked to stop).
    using Send = std::function<QCoro::Task<SendResult>()>;

    IdentityThrottle(IdentityThrottleOptions options, CorvaneLogger logger, Clock& clock,
                     SleepFunction sleep = &StoppableSleep::sleep);

    // The server's answer, or a refusal. Throws TaskCancelled when `stop`
    // fires before a send or during a wait, the last transport error, or
    // what the sleep throws. A request exempt from the floor replays one the
    // throttle already admitted (the retry after a session refresh): the
    // per-minute budget neither refuses nor counts it. A GET to a URL that
    // a GET is already in flight to waits for that one's outcome and sends
    // nothing itself.
    QCoro::Task<SendResult> run(QUrl url, QByteArray method, bool exemptFromFloor, Send send,
                                std::stop_token stop = {});
    QCoro::Task<SendResult> run(QUrl url, QByteArray method, Send send, std::stop_token stop = {});

    const IdentityThrottleOptions& options() const { return m_options; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    std::optional<Timestamp> circuitOpenUntil() const { return m_circuitOpenUntil; }

    // Seconds a Retry-After header asks for, clamped to [0, maxBackoff];
    // nothing when missing or unreadable.
    std::optional<double> retryAfter(const HttpResponse& response) const;
    // An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"); nothing otherwise.
    static std::optional<Timestamp> httpDate(QByteArrayView text);

private:
    // One GET in flight and the callers waiting for its outcome.
    struct InFlight {
        std::optional<SendResult> result;
        std::exception_ptr failure;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Joined;

    QCoro::Task<SendResult> sendGuarded(QUrl url, bool idempotent, bool exemptFromFloor, Send send,
                                        std::stop_token stop);
    bool tryConsumeBudget();
    void recordFailure();
    std::optional<double> circuitOpenRemaining();
    double backoff(int attempt) const;
    void log(CorvaneLogLevel level, const QString& message, const CorvaneLogFields& fields) const;

    IdentityThrottleOptions m_options;
    CorvaneLogger m_logger;
    Clock& m_clock;
    SleepFunction m_sleep;
    std::deque<Timestamp> m_recentRequestTimes;
    int m_consecutiveFailures = 0;
    std::optional<Timestamp> m_circuitOpenUntil;
    QHash<QString, std::shared_ptr<InFlight>> m_inFlight;
};

} // namespace mk
