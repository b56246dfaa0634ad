/*
 * Folds warnings and errors into counted entries, one per fingerprint, and posts them in batches.
 * observe() checks consent, hashes the event and updates m_buffer; a full buffer, an expired
 * window, a tripped breaker or a flush moves the buffer into m_pendingBatches, from which
 * runSender() feeds sendBatch(). m_lock guards the buffer, queue, breakers and context, is
 * released before a coroutine awaits, and must be held by callers of the methods ending in Locked.
 * configure() has to supply an HTTP client before anything can be sent. stop() and destruction
 * expire m_alive, which the loop and senders test after waiting, before they touch members again.
 */
#include "diagnostics/ErrorFirehoseClient.h"

#include "diagnostics/ErrorBatch.h"
#include "diagnostics/ErrorEventDigest.h"
#include "diagnostics/ErrorTelemetryConsent.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/IdentityEndpoint.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace mk {

namespace {

// Negative when the clock has been set back; the window checks below then treat the window as
// still open.
double secondsBetween(Timestamp from, Timestamp to)
{
    return double(to.micros - from.micros) / 1e6;
}

// Integer division rounds down to a half-minute step, so 89 seconds is reported as 60 and 29 as 0.
std::optional<qint64> truncatedUptime(std::optional<qint64> seconds)
{
    if (!seconds)
        return std::nullopt;
    return *seconds / 30 * 30;
}

// major.minor.patch of the running kernel, the system version Linux has.
QString detectedOsVersion()
{
    // The minor and patch groups are optional and a suffix is ignored: "6.8.0-45-generic" gives
    // 6.8.0, and "6.8" also gives 6.8.0.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(^(\d+)(?:\.(\d+))?(?:\.(\d+))?)")).match(QSysInfo::kernelVersion());
    if (!m.hasMatch())
        return QStringLiteral("0.0.0");
    auto part = [&](int i) { return m.captured(i).isEmpty() ? QStringLiteral("0") : m.captured(i); };
    return part(1) + QLatin1Char('.') + part(2) + QLatin1Char('.') + part(3);
}

// generateDouble() is in [0, 1), so the result is in [-10, 10): a draw of 0.25 gives 0.25 * 20 -
// 10 = -5.
double uniformJitter()
{
    return QRandomGenerator::global()->generateDouble() * 2 * ErrorFirehoseClient::kBackoffJitter -
           ErrorFirehoseClient::kBackoffJitter;
}

} // namespace

ErrorFirehoseClient::ErrorFirehoseClient() : ErrorFirehoseClient(Services{}) {}

ErrorFirehoseClient::ErrorFirehoseClient(Services services)
    : m_clock(Clock::orSystem(services.clock)),
      m_settings(services.settings),
      m_sleep(services.sleep ? std::move(services.sleep) : Sleep([this](std::chrono::milliseconds duration) {
          return m_wakeable.sleep(duration);
      })),
      m_jitter(services.jitter ? std::move(services.jitter) : std::function<double()>(uniformJitter)),
      m_osVersion(detectedOsVersion()),
      m_windowStart(m_clock.now())
{
    m_dailyToken = ErrorEventDigest::computeDailyToken(m_installId, m_clock.now());
    Settings* settings = m_settings ? m_settings : &Settings::standard();
    // Withdrawn consent also covers what was gathered before.
    m_consentWatch = QObject::connect(
        settings, &Settings::changed, settings,
        [this](const QString& key) {
            // Consent depends on both keys: with no explicit choice stored, a probe that answers
            // "EU" turns it off just as the user's own switch does.
            if (key == ErrorTelemetryConsent::Keys::enabled || key == ErrorTelemetryConsent::Keys::resolvedIsEU)
                if (!consentEnabled())
                    dropEverythingGathered();
        },
        Qt::DirectConnection);
}

ErrorFirehoseClient::~ErrorFirehoseClient()
{
    // The connection's context object is the settings store, not this client, so it would outlive
    // the client and call the lambda with a dangling pointer.
    QObject::disconnect(m_consentWatch);
}

ErrorFirehoseClient& ErrorFirehoseClient::shared()
{
    // Never destroyed: loggers on other threads may still call in at exit.
    static ErrorFirehoseClient* client = new ErrorFirehoseClient();
    return *client;
}

bool ErrorFirehoseClient::consentEnabled() const
{
    return ErrorTelemetryConsent::isEnabled(m_settings ? *m_settings : Settings::standard());
}

// Breaker states stay, so a silenced fingerprint remains silenced. A batch already taken by a
// sender is out of reach here; sendBatch() checks consent again before each request.
void ErrorFirehoseClient::dropEverythingGathered()
{
    std::lock_guard lock(m_lock);
    m_buffer.clear();
    m_pendingBatches.clear();
}

void ErrorFirehoseClient::configure(const QString& appSlug, const std::optional<QString>& platform,
                                    const QString& appVersion, const std::optional<QString>& osVersion,
                                    const QString& installId, const QUrl& identityURL, HttpClient* urlSession)
{
    // Hashed before the lock is taken, then stored together with the install id, so readers under
    // the lock see a matching pair.
    const QString token = ErrorEventDigest::computeDailyToken(installId, m_clock.now());
    std::lock_guard lock(m_lock);
    m_appSlug = appSlug;
    // Without a value the platform keeps its previous setting; the OS version below likewise keeps
    // the detected one.
    if (platform)
        m_platform = *platform;
    m_appVersion = appVersion;
    if (osVersion)
        m_osVersion = *osVersion;
    m_installId = installId;
    m_dailyToken = token;
    m_identityURL = identityURL;
    m_urlSession = urlSession;
}

void ErrorFirehoseClient::updateContext(bool signedIn, bool online, std::optional<qint64> uptimeSeconds)
{
    std::lock_guard lock(m_lock);
    m_signedIn = signedIn;
    m_online = online;
    m_sessionUptimeSeconds = truncatedUptime(uptimeSeconds);
}

void ErrorFirehoseClient::start()
{
    {
        std::lock_guard lock(m_lock);
        if (m_isStarted)
            return;
        m_isStarted = true;
    }
    // Called after the lock is released because the coroutine runs on this thread until it first
    // suspends, and m_lock is not recursive. The discarded task carries on by itself.
    flushLoop();
}

void ErrorFirehoseClient::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_isStarted = false;
        m_urlSession = nullptr;
        // The loop and any sender in flight hold the old token: they see it
        // expire and finish.
        m_alive = std::make_shared<int>(0);
    }
    // Comes after the token is replaced, so that woken coroutines find theirs expired instead of
    // carrying on. It is also outside the lock, which a resumed coroutine may need.
    m_wakeable.wakeAll();
}

// Flattens the event and its fields into one message: "login_failed" with class=net and code=5
// becomes "login_failed: class=net code=5", in category "net". The sorted map gives equal fields
// the same text, whatever order they were added in.
void ErrorFirehoseClient::observeFromFacade(CorvaneLogLevel level, const QString& event,
                                            const std::map<QString, QString>& fields,
                                            const std::optional<QString>& specId)
{
    if (level == CorvaneLogLevel::Debug || level == CorvaneLogLevel::Info)
        return;
    const QString severity = level == CorvaneLogLevel::Warning ? QStringLiteral("warn") : QStringLiteral("error");
    QStringList pieces;
    for (const auto& [key, value] : fields) // std::map: sorted by key
        pieces << key + QLatin1Char('=') + value;
    const QString message = pieces.isEmpty() ? event : event + QStringLiteral(": ") + pieces.join(QLatin1Char(' '));
    // "class" takes precedence over "category"; with neither field the category stays "auth".
    QString category = QStringLiteral("auth");
    if (auto it = fields.find(QStringLiteral("class")); it != fields.end())
        category = it->second;
    else if (auto it2 = fields.find(QStringLiteral("category")); it2 != fields.end())
        category = it2->second;
    observe(severity, category, message, std::nullopt, specId);
}

// Normalizing and hashing happen outside m_lock, so logging threads hold it just for the map work.
// The breaker is consulted before the buffer, so a silenced event changes neither the counts nor
// the entry's last-seen state.
void ErrorFirehoseClient::observe(const QString& severity, const QString& category, const QString& message,
                                  const std::optional<LoggedError>& error, const std::optional<QString>& specId,
                                  const std::optional<QStringList>& topFrames,
                                  const std::optional<QList<BreadcrumbEntry>>& breadcrumbs)
{
    if (!consentEnabled())
        return;
    const Timestamp now = m_clock.now();
    const std::optional<QString> exceptionType = error ? std::optional<QString>(ErrorEventDigest::typeName(*error))
                                                       : std::nullopt;
    const QString messageTemplate = ErrorEventDigest::normalizeMessage(message, exceptionType);
    const std::optional<QString> frameDigest =
        topFrames ? std::optional<QString>(ErrorEventDigest::computeFrameDigest(*topFrames)) : std::nullopt;

    // The slug and platform may change under configure(); read them under
    // the lock, hash outside it.
    QString slug, platform;
    {
        std::lock_guard lock(m_lock);
        slug = m_appSlug;
        platform = m_platform;
    }
    const QString fingerprint = ErrorEventDigest::fingerprint(slug, platform, severity, category, messageTemplate,
                                                              frameDigest);

    std::lock_guard lock(m_lock);
    auto breaker = m_circuitBreakers.find(fingerprint);
    if (breaker != m_circuitBreakers.end() && breaker->second.silencedUntil && *breaker->second.silencedUntil > now)
        return;

    CircuitBreakerState state = breaker != m_circuitBreakers.end() ? breaker->second
                                                                   : CircuitBreakerState{0, now, std::nullopt};
    // Starts a fresh count once more than 10 seconds have passed. This also revives a fingerprint
    // after its 300-second silence, since its window is long over by then.
    if (secondsBetween(state.windowStart, now) > kCircuitBreakerWindowSeconds) {
        state.countInWindow = 0;
        state.windowStart = now;
    }
    state.countInWindow += 1;
    // The first 100 events in a window are counted; the 101st trips the breaker and is not added
    // to the entry itself.
    if (state.countInWindow > kCircuitBreakerThreshold) {
        state.silencedUntil = now.addMicros(qint64(kCircuitBreakerSilenceSeconds * 1e6));
        m_circuitBreakers[fingerprint] = state;
        // Queues the whole buffer, not just this entry, so the count reached so far goes out
        // without waiting for the window to end.
        if (m_buffer.count(fingerprint))
            enqueueBatchLocked(drainBufferLocked());
        return;
    }
    m_circuitBreakers[fingerprint] = state;

    // Done before the new event is stored, so an event arriving after 60 seconds opens the next
    // window instead of joining the old one.
    if (secondsBetween(m_windowStart, now) > kCoalescingWindowSeconds) {
        auto drained = drainBufferLocked();
        if (!drained.empty())
            enqueueBatchLocked(std::move(drained));
        m_windowStart = now;
    }

    // Every report refreshes the latest state of its fingerprint's entry.
    const auto refresh = [&](CoalescedEntry& entry) {
        entry.lastSeen = now;
        entry.signedIn = m_signedIn;
        entry.online = m_online;
        entry.sessionUptimeSeconds = truncatedUptime(m_sessionUptimeSeconds);
        // An event without breadcrumbs leaves those of an earlier event in place.
        if (breadcrumbs)
            entry.breadcrumbs = breadcrumbs->mid(0, 10);
    };
    auto existing = m_buffer.find(fingerprint);
    if (existing == m_buffer.end()) {
        CoalescedEntry entry;
        entry.fingerprint = fingerprint;
        entry.severity = severity;
        entry.category = category;
        entry.specId = specId;
        // The fingerprint was computed from the full template, so messages that differ only after
        // 256 characters remain separate entries with the same visible text.
        entry.messageTemplate = messageTemplate.left(qsizetype(kMaxTemplateLength));
        entry.exceptionType = exceptionType;
        if (topFrames)
            entry.topFrames = topFrames->mid(0, 3);
        entry.frameDigest = frameDigest;
        entry.count = 1;
        entry.firstSeen = now;
        refresh(entry);
        m_buffer.emplace(fingerprint, std::move(entry));
    } else {
        existing->second.count += 1;
        refresh(existing->second);
    }

    // Counts distinct fingerprints, not events: repeats raise an entry's count without bringing
    // the limit of 50 closer. The batch is queued here and sent by a running sender or the next
    // flush.
    if (m_buffer.size() >= std::size_t(kMaxBatchSize)) {
        enqueueBatchLocked(drainBufferLocked());
        m_windowStart = now;
    }
}

// Leaves the buffer empty, so later events start new entries. The order of the result is
// unspecified, as it follows the hash map. Updating m_windowStart is left to the caller.
std::vector<CoalescedEntry> ErrorFirehoseClient::drainBufferLocked()
{
    std::vector<CoalescedEntry> out;
    out.reserve(m_buffer.size());
    for (auto& [fingerprint, entry] : m_buffer)
        out.push_back(std::move(entry));
    m_buffer.clear();
    return out;
}

void ErrorFirehoseClient::enqueueBatchLocked(std::vector<CoalescedEntry> entries)
{
    if (entries.empty())
        return;
    // A full queue gives up its oldest batch to make room for newer reports.
    if (m_pendingBatches.size() >= std::size_t(kMaxPendingBatches))
        m_pendingBatches.pop_front();
    // Cuts the entries into batches of at most 50, so 120 would become 50, 50 and 20. If the queue
    // fills up on the way, the remaining entries are discarded.
    for (std::size_t start = 0; start < entries.size(); start += kMaxBatchSize) {
        if (m_pendingBatches.size() >= std::size_t(kMaxPendingBatches))
            break;
        const auto from = entries.begin() + qsizetype(start);
        const auto to = entries.begin() + qsizetype(std::min(entries.size(), start + kMaxBatchSize));
        m_pendingBatches.emplace_back(std::make_move_iterator(from), std::make_move_iterator(to));
    }
}

ErrorFirehoseClient::ContextSnapshot ErrorFirehoseClient::takeSnapshotLocked()
{
    // Recomputed for each batch, so one sent after midnight UTC carries the new day's token even
    // if its events were gathered the day before.
    m_dailyToken = ErrorEventDigest::computeDailyToken(m_installId, m_clock.now());
    return {m_appSlug, m_platform, m_appVersion, m_osVersion, m_dailyToken, m_identityURL, m_urlSession};
}

QCoro::Task<> ErrorFirehoseClient::flushLoop()
{
    const std::weak_ptr<int> alive = m_alive;
    for (;;) {
        // Sleeps first, so the first tick comes 60 seconds after start().
        co_await m_sleep(std::chrono::milliseconds(qint64(kCoalescingWindowSeconds * 1000)));
        // Must precede any use of members: the client may have been destroyed during the sleep.
        if (alive.expired())
            co_return;
        {
            std::lock_guard lock(m_lock);
            auto drained = drainBufferLocked();
            m_windowStart = m_clock.now();
            enqueueBatchLocked(std::move(drained));
        }
        // Not awaited: a sender waiting out a back-off must not hold up the
        // next tick.
        runSender();
    }
}

// Unlike the loop, this waits for its sender, including back-off pauses, so it can take minutes
// when the server is unreachable. A batch already held by another sender is not waited for.
QCoro::Task<> ErrorFirehoseClient::flushNow()
{
    {
        std::lock_guard lock(m_lock);
        auto drained = drainBufferLocked();
        m_windowStart = m_clock.now();
        enqueueBatchLocked(std::move(drained));
    }
    co_await runSender();
}

// Several senders can overlap when one is backing off; each removes its batch under the lock, so
// no two hold the same one.
QCoro::Task<> ErrorFirehoseClient::runSender()
{
    const std::weak_ptr<int> alive = m_alive;
    for (;;) {
        std::vector<CoalescedEntry> batch;
        ContextSnapshot snapshot;
        {
            std::lock_guard lock(m_lock);
            if (m_pendingBatches.empty())
                co_return;
            batch = std::move(m_pendingBatches.front());
            m_pendingBatches.pop_front();
            snapshot = takeSnapshotLocked();
        }
        // sendBatch() consumes its argument, so a copy is needed to put the batch back after a
        // failure.
        const std::vector<CoalescedEntry> kept = batch;
        const bool done = co_await sendBatch(std::move(batch), std::move(snapshot));
        if (alive.expired())
            co_return;
        if (!done) {
            std::lock_guard lock(m_lock);
            // The batch returns to the front to keep its turn, unless newer batches have filled
            // the queue meanwhile, in which case it is dropped. The sender then ends, leaving the
            // retry to a later flush.
            if (m_pendingBatches.size() < std::size_t(kMaxPendingBatches))
                m_pendingBatches.push_front(kept);
            co_return;
        }
    }
}

// True means the batch is finished with, whether accepted, refused or dropped; false asks the
// caller to keep it. The body is encoded once, so retries within a call repeat the same ids, while
// a requeued batch gets new ones.
QCoro::Task<bool> ErrorFirehoseClient::sendBatch(std::vector<CoalescedEntry> entries, ContextSnapshot snapshot)
{
    const std::weak_ptr<int> alive = m_alive;
    ErrorBatch batch;
    batch.batchId = Uuid::random().toLowercaseString();
    batch.dailyToken = snapshot.dailyToken;
    batch.appSlug = snapshot.appSlug;
    batch.platform = snapshot.platform;
    batch.appVersion = snapshot.appVersion;
    batch.osVersion = snapshot.osVersion;
    for (CoalescedEntry& entry : entries)
        batch.events.push_back({Uuid::random().toLowercaseString(), std::move(entry)});
    const QByteArray body = batch.encode();
    // Reported as finished because the same entries would be too large next time as well, and
    // requeuing them would block the front of the queue.
    if (body.size() > kMaxBatchBytes)
        co_return true;

    for (int retry = 0;; ++retry) {
        // Consent may have been withdrawn since the batch was gathered.
        if (!consentEnabled())
            co_return true;
        if (!snapshot.urlSession)
            co_return false;
        HttpRequest request;
        request.method = "POST";
        request.url = identityEndpoint(snapshot.identityURL, QStringLiteral("api/error-events"));
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body;
        request.timeoutMs = 60'000;
        const HttpResponse response = co_await snapshot.urlSession->send(std::move(request));
        // After stop() or destruction neither the members nor the client pointer may be used, so
        // the outcome is ignored.
        if (alive.expired())
            co_return true;
        if (!response.error) {
            const int status = response.statusCode;
            // 400 and 413 reject the content, which a retry would send unchanged. Other statuses
            // and transport errors are retried.
            if (status == 200 || status == 202 || status == 400 || status == 413)
                co_return true;
        }
        // Allows four requests with three pauses between them, of about 30, 60 and 120 seconds,
        // and keeps the index below within kBackoffSeconds.
        if (retry >= 3)
            co_return false;
        // The one-second floor matters for an injected jitter; the default one cannot bring the
        // first pause below 20 seconds.
        const double delay = std::max(1.0, kBackoffSeconds[retry] + m_jitter());
        co_await m_sleep(std::chrono::milliseconds(qint64(delay * 1000)));
        if (alive.expired())
            co_return true;
    }
}

std::vector<CoalescedEntry> ErrorFirehoseClient::bufferedEntries() const
{
    std::lock_guard lock(m_lock);
    std::vector<CoalescedEntry> out;
    for (const auto& [fingerprint, entry] : m_buffer)
        out.push_back(entry);
    return out;
}

// Returns copies. A batch that a sender is working on has left the queue and does not appear here.
std::vector<std::vector<CoalescedEntry>> ErrorFirehoseClient::pendingBatches() const
{
    std::lock_guard lock(m_lock);
    return {m_pendingBatches.begin(), m_pendingBatches.end()};
}

QString ErrorFirehoseClient::dailyToken() const
{
    std::lock_guard lock(m_lock);
    return m_dailyToken;
}

QString ErrorFirehoseClient::platform() const
{
    std::lock_guard lock(m_lock);
    return m_platform;
}

QString ErrorFirehoseClient::osVersion() const
{
    std::lock_guard lock(m_lock);
    return m_osVersion;
}

} // namespace mk
