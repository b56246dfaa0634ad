#pragma once

#include "platform/WakeableSleep.h"

#include "diagnostics/BreadcrumbEntry.h"
#include "diagnostics/CoalescedEntry.h"
#include "diagnostics/CorvaneLogLevel.h"
#include "diagnostics/LoggedError.h"
#include "platform/Timestamp.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mk {

class Clock;
class HttpClient;
class Settings;

// Turns warn and error events into anonymous, coalesced error reports and
// sends them in batches to the identity server. observe() may be called from
// any thread; the flush loop and the senders run as coroutines on the thread
// that calls start() (the HTTP client's thread), never blocking it.
class ErrorFirehoseClient {
public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    struct Services {
        const Clock* clock = nullptr; // the wall clock when null
        Settings* settings = nullptr; // the standard store when null (consent)
        Sleep sleep; // QCoro::sleepFor when empty
        std::function<double()> jitter; // uniform in [-10, 10] seconds when empty
    };

    static constexpr double kCoalescingWindowSeconds = 60;
    static constexpr int kMaxBatchSize = 50;
    static constexpr qsizetype kMaxBatchBytes = 262'144;
    static constexpr int kCircuitBreakerThreshold = 100;
    static constexpr double kCircuitBreakerWindowSeconds = 10;
    static constexpr double kCircuitBreakerSilenceSeconds = 300;
    static constexpr int kMaxPendingBatches = 10;
    static constexpr double kBackoffSeconds[3] = {30, 60, 120};
    static constexpr double kBackoffJitter = 10;
    static constexpr std::size_t kMaxTemplateLength = 256;

    ErrorFirehoseClient();
    explicit ErrorFirehoseClient(Services services);
    ~ErrorFirehoseClient();
    ErrorFirehoseClient(const ErrorFirehoseClient&) = delete;
    ErrorFirehoseClient& operator=(const ErrorFirehoseClient&) = delete;

    // Made on first use; lives for the process. Start-up configures it on
    // the main thread before other threads log, so its watch on the settings
    // store is made there.
    static ErrorFirehoseClient& shared();

    void configure(const QString& appSlug, const std::optional<QString>& platform, const QString& appVersion,
                   const std::optional<QString>& osVersion, const QString& installId, const QUrl& identityURL,
                   HttpClient* urlSession);
    void updateContext(bool signedIn, bool online, std::optional<qint64> uptimeSeconds);
    // Starts the flush loop once.
    void start();
    // For shutdown, before the HTTP client goes: ends the flush loop and lets
    // go of the client; requests in flight finish without retrying. start()
    // may run again after configure().
    void stop();

    void observe(const QString& severity, const QString& category, const QString& message,
                 const std::optional<LoggedError>& error = std::nullopt,
                 const std::optional<QString>& specId = std::nullopt,
                 const std::optional<QStringList>& topFrames = std::nullopt,
                 const std::optional<QList<BreadcrumbEntry>>& breadcrumbs = std::nullopt);
    void observeFromFacade(CorvaneLogLevel level, const QString& event, const std::map<QString, QString>& fields,
                           const std::optional<QString>& specId = std::nullopt);

    // One tick of the flush loop: drains the buffer into the queue and runs
    // a sender until the queue is empty or a batch fails.
    QCoro::Task<> flushNow();

    // What the pipeline holds, for the settings screen and tests.
    std::vector<CoalescedEntry> bufferedEntries() const;
    std::vector<std::vector<CoalescedEntry>> pendingBatches() const;
    QString dailyToken() const;
    QString platform() const;
    QString osVersion() const;

private:
    struct CircuitBreakerState {
        int countInWindow = 0;
        Timestamp windowStart;
        std::optional<Timestamp> silencedUntil;
    };
    struct ContextSnapshot {
        QString appSlug, platform, appVersion, osVersion, dailyToken;
        QUrl identityURL;
        HttpClient* urlSession = nullptr;
    };

    std::vector<CoalescedEntry> drainBufferLocked();
    void enqueueBatchLocked(std::vector<CoalescedEntry> entries);
    ContextSnapshot takeSnapshotLocked();
    bool consentEnabled() const;
    void dropEverythingGathered();
    QCoro::Task<> flushLoop();
    QCoro::Task<> runSender();
    QCoro::Task<bool> sendBatch(std::vector<CoalescedEntry> entries, ContextSnapshot snapshot);

    const Clock& m_clock;
    Settings* m_settings;
    WakeableSleep m_wakeable;
    Sleep m_sleep;
    std::function<double()> m_jitter;
    // Coroutines still suspended when the client goes away see it expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QMetaObject::Connection m_consentWatch;

    mutable std::mutex m_lock;
    QString m_appSlug = QStringLiteral("unknown");
    QString m_platform = QStringLiteral("mac");
    QString m_appVersion = QStringLiteral("0.0.0");
    QString m_osVersion;
    QString m_installId;
    QString m_dailyToken;
    HttpClient* m_urlSession = nullptr;
    QUrl m_identityURL;
    std::unordered_map<QString, CoalescedEntry> m_buffer;
    std::unordered_map<QString, CircuitBreakerState> m_circuitBreakers;
    Timestamp m_windowStart;
    std::deque<std::vector<CoalescedEntry>> m_pendingBatches;
    bool m_isStarted = false;
    bool m_signedIn = false;
    bool m_online = true;
    std::optional<qint64> m_sessionUptimeSeconds;
};

} // namespace mk
