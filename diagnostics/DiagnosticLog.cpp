/*
 * Takes log lines from callers, numbers them into a fixed ring and leaves redaction and output to
 * a serial queue. The number ties the two halves together: the queued closure uses it to find its
 * ring slot again and store the redacted texts. Warnings and errors are also redacted on the
 * calling thread, because telemetry gets them there. Verbose mode is a lowered level plus a start
 * time in the settings, checked on each entry. Ring and level have a mutex each; the day file is
 * written only from the queue.
 */
#include "diagnostics/DiagnosticLog.h"

#include "diagnostics/DiagnosticLogFiles.h"
#include "diagnostics/DiagnosticRedaction.h"
#include "diagnostics/ErrorFirehoseClient.h"
#include "diagnostics/SerialQueue.h"
#include "diagnostics/UtcTimeText.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QSysInfo>

#include <semaphore>
#include <unistd.h>

namespace mk {

namespace {

// Warn and Error share one system level, so only the file's WRN and ERR tags tell them apart.
SystemLog::Level systemLogLevel(DiagnosticLog::Level level)
{
    switch (level) {
    case DiagnosticLog::Level::Debug: return SystemLog::Level::Debug;
    case DiagnosticLog::Level::Info: return SystemLog::Level::Info;
    case DiagnosticLog::Level::Warn:
    case DiagnosticLog::Level::Error: return SystemLog::Level::Error;
    }
    return SystemLog::Level::Info;
}

QString threadNumber()
{
    // Cached per thread, so the system call and the formatting happen once, not on each line.
    thread_local const QString number = QString::number(::gettid());
    return number;
}

const QString kAutoRevertMessage = QStringLiteral("[DiagnosticLog] verbose mode auto-reverted after 24h time-box");

} // namespace

QString DiagnosticLog::rawValue(Level level)
{
    switch (level) {
    case Level::Debug: return QStringLiteral("DBG");
    case Level::Info: return QStringLiteral("INF");
    case Level::Warn: return QStringLiteral("WRN");
    case Level::Error: return QStringLiteral("ERR");
    }
    return {};
}

// Compares with rawValue() itself, so the two directions cannot drift apart. The match is exact:
// "WRN" is found, "wrn" and "warn" are not.
std::optional<DiagnosticLog::Level> DiagnosticLog::levelFromRawValue(QStringView raw)
{
    for (Level level : {Level::Debug, Level::Info, Level::Warn, Level::Error})
        if (raw == rawValue(level))
            return level;
    return std::nullopt;
}

QString DiagnosticLog::levelText(Level level)
{
    switch (level) {
    case Level::Debug: return QStringLiteral("debug");
    case Level::Info: return QStringLiteral("info");
    case Level::Warn: return QStringLiteral("warn");
    case Level::Error: return QStringLiteral("error");
    }
    return {};
}

QString DiagnosticLog::defaultDirectory(const QString& appName)
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path counts as unset; otherwise the logs would move with the working directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QLatin1Char('/') + appName + QStringLiteral("/logs");
}

DiagnosticLog::DiagnosticLog(QString appName, QString filePrefix)
    : DiagnosticLog(std::move(appName), std::move(filePrefix), Services{})
{
}

// The clock is held by reference and the settings by pointer, so whatever Services supplies must
// outlive the log.
DiagnosticLog::DiagnosticLog(QString appName, QString filePrefix, Services services)
    : m_appName(std::move(appName)),
      m_filePrefix(std::move(filePrefix)),
      m_logDirectory(defaultDirectory(m_appName)),
      m_clock(Clock::orSystem(services.clock)),
      m_settingsOverride(services.settings),
      m_telemetry(std::move(services.telemetry)),
      m_systemLog(services.systemLog)
{
    m_ring.reserve(kRingCapacity);
    m_files = std::make_unique<DiagnosticLogFiles>(m_logDirectory, m_filePrefix, m_clock, services.groupReadable);
    m_queue = std::make_unique<SerialQueue>("dev.corvane." + m_filePrefix.toStdString() + ".diaglog");
}

// Defaulted here because unique_ptr needs the complete types, which the header only
// forward-declares.
DiagnosticLog::~DiagnosticLog() = default;

void DiagnosticLog::bootstrap(const QString& version, const QString& build)
{
    const QString header = QStringLiteral("===== ") + m_filePrefix + QStringLiteral(" launched v") + version +
                           QStringLiteral(" (") + build + QStringLiteral(") pid=") + QString::number(::getpid()) +
                           QStringLiteral(" os=") + QSysInfo::prettyProductName() + QStringLiteral(" =====");
    // The raw pointer stays valid inside queued work, since the queue is drained before m_files is
    // destroyed.
    DiagnosticLogFiles* files = m_files.get();
    m_queue->async([files, header] {
        if (!files->createDirectory())
            return;
        files->pruneOldFiles();
        files->openHandleForToday();
        files->writeLine(header);
    });
}

DiagnosticLog::Level DiagnosticLog::minLevel() const
{
    std::lock_guard lock(m_levelLock);
    return m_minLevel;
}

void DiagnosticLog::setMinLevel(Level level)
{
    std::lock_guard lock(m_levelLock);
    m_minLevel = level;
}

void DiagnosticLog::add(Level level, const QString& category, const QString& message,
                        const std::optional<LoggedError>& error)
{
    addEntry(level, category, message, error, false);
}

void DiagnosticLog::addShowing(Level level, const QString& category, const QString& message, const QString& shown)
{
    // Splitting on an empty text would cut between all characters and leave redaction no whole
    // word to match.
    if (shown.isEmpty()) {
        add(level, category, message);
        return;
    }
    // With `shown` as S, "aSb" splits into "a" and "b"; each is redacted alone and S is put back
    // between them.
    QStringList pieces = message.split(shown);
    for (QString& piece : pieces)
        piece = DiagnosticRedaction::redact(piece);
    // Passed on as already redacted, so neither the writer thread nor a ring read runs redaction
    // over `shown`.
    addEntry(level, category, pieces.join(shown), std::nullopt, true);
}

void DiagnosticLog::addEntry(Level level, const QString& category, const QString& message,
                             const std::optional<LoggedError>& error, bool redacted)
{
    // Comes before the level test, so the first debug line after the window ends is itself
    // dropped.
    revertVerboseIfExpired();
    if (minLevel() > level)
        return;

    const bool toTelemetry = m_telemetry && level >= Level::Warn;
    // Telemetry takes warn and error events on the calling thread, and only
    // redacted; those lines are redacted here, every other line on the
    // writer thread.
    const QString telemetryMessage = toTelemetry ? (redacted ? message : DiagnosticRedaction::redact(message))
                                                 : QString();
    DiagnosticLogEntry entry{UtcTimeText::iso8601Millis(m_clock.now()), levelText(level), category, message, {}, {}};
    if (error) {
        entry.exceptionType = error->typeName;
        entry.exceptionMessage = error->description;
    }
    // Copied out before the entry is moved into the ring; the file line then carries the same time
    // as the ring entry.
    QString ts = entry.ts;
    const QString& thread = threadNumber();
    const std::uint64_t sequence = appendToRing(std::move(entry), redacted);

    // Redacting, syslog() (a socket send) and the file run on the writer
    // thread, in call order, so the caller pays only for queueing the texts.
    const bool hasError = error.has_value();
    QString errorDescription = hasError ? error->description : QString();
    auto write = [this, sequence, level, ts = std::move(ts), thread, category, message, hasError, redacted,
                  errorDescription = std::move(errorDescription), systemLog = m_systemLog] {
        const QString msg = redacted ? message : DiagnosticRedaction::redact(message);
        std::optional<QString> exceptionMessage;
        QString suffix;
        if (hasError) {
            exceptionMessage = DiagnosticRedaction::redact(errorDescription);
            suffix = QStringLiteral(" (") + *exceptionMessage + QLatin1Char(')');
        }
        // Hands the ring the texts just redacted, sparing a later snapshot that work.
        settleRingEntry(sequence, msg, exceptionMessage);
        if (systemLog)
            SystemLog::write(systemLogLevel(level), QLatin1Char('[') + category + QStringLiteral("] ") + msg + suffix);
        m_files->writeLine(ts + QLatin1Char(' ') + rawValue(level) + QStringLiteral(" t") + thread + QLatin1Char(' ') +
                           category + QStringLiteral(": ") + msg + suffix);
    };
    // Everyday lines are written in batches; warnings and errors go out at
    // once, as they are what a crash that follows needs on disk.
    if (level >= Level::Warn)
        m_queue->async(std::move(write));
    else
        m_queue->asyncLazily(std::move(write));

    if (toTelemetry) {
        const CorvaneLogLevel telemetryLevel = level == Level::Warn ? CorvaneLogLevel::Warning : CorvaneLogLevel::Error;
        // Only the message and category go out; an attached error's type and description are not
        // passed on.
        m_telemetry(telemetryLevel, telemetryMessage, {{QStringLiteral("category"), category}});
    }
}

// Keeps entry n in slot n % 200, the rule settleRingEntry() and ringSnapshotNewest() rely on.
// Entries 0 to 199 fill the vector in order, then entry 200 overwrites slot 0. Numbering and
// storing share one lock, so two threads cannot swap places.
std::uint64_t DiagnosticLog::appendToRing(DiagnosticLogEntry entry, bool redacted)
{
    std::lock_guard lock(m_ringLock);
    const std::uint64_t sequence = m_nextSequence++;
    RingSlot slot{std::move(entry), sequence, redacted};
    if (m_ring.size() < std::size_t(kRingCapacity))
        m_ring.push_back(std::move(slot));
    else
        m_ring[sequence % std::uint64_t(kRingCapacity)] = std::move(slot);
    return sequence;
}

// The caller must hold m_ringLock. The flag prevents a second pass, which could redact the text
// addShowing() kept.
void DiagnosticLog::redactSlot(RingSlot& slot)
{
    if (slot.redacted)
        return;
    slot.entry.msg = DiagnosticRedaction::redact(slot.entry.msg);
    if (slot.entry.exceptionMessage)
        slot.entry.exceptionMessage = DiagnosticRedaction::redact(*slot.entry.exceptionMessage);
    slot.redacted = true;
}

void DiagnosticLog::settleRingEntry(std::uint64_t sequence, const QString& msg,
                                    const std::optional<QString>& exceptionMessage)
{
    std::lock_guard lock(m_ringLock);
    if (m_ring.empty())
        return;
    RingSlot& slot = m_ring[sequence % std::uint64_t(kRingCapacity)];
    // The slot may have moved on: once entry 205 is in, slot 5 no longer belongs to entry 5 and
    // the late texts are dropped. A snapshot may also have redacted it first.
    if (slot.sequence != sequence || slot.redacted)
        return;
    slot.entry.msg = msg;
    slot.entry.exceptionMessage = exceptionMessage;
    slot.redacted = true;
}

std::vector<DiagnosticLogEntry> DiagnosticLog::ringSnapshotNewest(int n) const
{
    // A negative n would turn into a huge count in the cast below.
    if (n < 1)
        return {};
    std::lock_guard lock(m_ringLock);
    const std::size_t size = m_ring.size();
    const std::size_t count = std::min(size, std::size_t(n));
    // In a full ring the next slot to be overwritten holds the oldest entry. With m_nextSequence
    // at 205 that is slot 5; for n = 3, i runs from 197 to 199 and reads slots 2, 3 and 4, which
    // are entries 202 to 204. An empty ring takes the 0 branch, so there is no modulo by zero.
    const std::size_t oldest = size < std::size_t(kRingCapacity) ? 0 : std::size_t(m_nextSequence % size);
    std::vector<DiagnosticLogEntry> out;
    out.reserve(count);
    for (std::size_t i = size - count; i < size; ++i) {
        // Entries the writer thread has not reached yet are redacted here.
        RingSlot& slot = m_ring[(oldest + i) % size];
        redactSlot(slot);
        out.push_back(slot.entry);
    }
    return out;
}

Settings& DiagnosticLog::settings() const
{
    return m_settingsOverride ? *m_settingsOverride : Settings::standard();
}

// Takes an integer as well as a double; a value of another type counts as no start time.
std::optional<double> DiagnosticLog::verboseStartedAt() const
{
    const auto value = settings().value(kVerboseEnabledAtKey);
    if (!value || (value->type() != SettingValue::Type::Double && value->type() != SettingValue::Type::Int))
        return std::nullopt;
    return value->toDouble();
}

void DiagnosticLog::setVerbose(bool on)
{
    if (on) {
        setMinLevel(Level::Debug);
        // Calling this while verbose is already on restarts the window from now.
        settings().set(kVerboseEnabledAtKey, m_clock.now().toSeconds());
    } else {
        setMinLevel(Level::Info);
        settings().remove(kVerboseEnabledAtKey);
    }
}

bool DiagnosticLog::isVerboseActive() const
{
    // A stored start time is not enough: a new log begins at Info, so this stays false until
    // setVerbose(true) is called on it.
    if (minLevel() != Level::Debug)
        return false;
    const auto started = verboseStartedAt();
    // The end is exclusive, as in revertVerboseIfExpired(): a start at 1000 s is active up to, but
    // not at, 87400 s.
    return started && m_clock.now().toSeconds() - *started < kVerboseWindowSeconds;
}

void DiagnosticLog::revertVerboseIfExpired()
{
    // Leaves early at other levels, so ordinary logging does not touch the settings.
    if (minLevel() != Level::Debug)
        return;
    const auto started = verboseStartedAt();
    // Without a start time the window cannot be measured, so verbose ends at once and no notice is
    // written.
    if (!started) {
        setMinLevel(Level::Info);
        return;
    }
    if (m_clock.now().toSeconds() - *started < kVerboseWindowSeconds)
        return;
    setMinLevel(Level::Info);
    settings().remove(kVerboseEnabledAtKey);
    DiagnosticLogFiles* files = m_files.get();
    const Clock* clock = &m_clock;
    const bool systemLog = m_systemLog;
    // Queued directly instead of through add(), so the notice reaches the file and system log but
    // not the ring. Its time is read when the writer gets to it.
    m_queue->async([files, clock, systemLog] {
        files->writeLine(UtcTimeText::iso8601Millis(clock->now()) + QStringLiteral(" INF t0 diagnostics: ") +
                         kAutoRevertMessage);
        if (systemLog)
            SystemLog::info(kAutoRevertMessage);
    });
}

void DiagnosticLog::flushSync(double timeoutSeconds)
{
    // Shared with the closure, which may still run and release it after the wait here has timed
    // out.
    auto done = std::make_shared<std::binary_semaphore>(0);
    DiagnosticLogFiles* files = m_files.get();
    // Being serial, the queue runs this after the lines queued earlier. Called from the writer
    // thread itself, it would only wait out the timeout.
    m_queue->async([files, done] {
        files->sync();
        done->release();
    });
    done->try_acquire_for(std::chrono::duration<double>(timeoutSeconds));
}

int DiagnosticLog::openCrashDescriptor() const
{
    // Runs on the calling thread, not the queue, because the caller needs the descriptor straight
    // away.
    return m_files->openTodayDetached();
}

void DiagnosticLog::setCrashDescriptor(int fd)
{
    DiagnosticLogFiles* files = m_files.get();
    m_queue->async([files, fd] { files->setMirrorDescriptor(fd); });
}

DiagnosticLog& DiagnosticLog::shared()
{
    // Never destroyed: threads may still log while the process exits.
    static DiagnosticLog* log = [] {
        Services services;
        // The client is looked up per event, so making the log does not create it.
        services.telemetry = [](CorvaneLogLevel level, const QString& event, const std::map<QString, QString>& fields) {
            ErrorFirehoseClient::shared().observeFromFacade(level, event, fields);
        };
        auto* made = new DiagnosticLog(QStringLiteral("Marrowick"), QStringLiteral("marrowick"), services);
        // The log's destructor never runs, so this is what gets queued lines to disk at a normal
        // exit, waiting at most one second.
        std::atexit([] { DiagnosticLog::shared().flushSync(1.0); });
        return made;
    }();
    return *log;
}

} // namespace mk
