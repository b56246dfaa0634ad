#pragma once

#include "diagnostics/CorvaneLogLevel.h"
#include "diagnostics/DiagnosticLogEntry.h"
#include "diagnostics/LoggedError.h"
#include "models/SettingsKeys.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mk {

class Clock;
class DiagnosticLogFiles;
class SerialQueue;
class Settings;

// The app-wide logger. Any thread may call add(): the entry is kept in a ring
// of the newest 200, redacted, written to the system log and appended to a
// daily file under $XDG_STATE_HOME/<app>/logs on the log's own writer thread.
// Warn and error entries also go to error telemetry.
//
// Redaction is the costly part of a line, so the caller does not pay for it:
// the ring takes the entry in call order and the writer thread redacts it. A
// ring read that finds an entry not yet redacted redacts it first, so no
// reader ever sees a line in clear.
class DiagnosticLog {
public:
    enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3 };

    // "DBG", "INF", "WRN", "ERR": the tag in the file.
    static QString rawValue(Level level);
    static std::optional<Level> levelFromRawValue(QStringView raw);
    // "debug", "info", "warn", "error": the text in an entry.
    static QString levelText(Level level);

    // Where warn and error entries go; the shared log hands them to
    // ErrorFirehoseClient::shared().
    using TelemetryObserver =
        std::function<void(CorvaneLogLevel level, const QString& event, const std::map<QString, QString>& fields)>;

    struct Services {
        const Clock* clock = nullptr; // the wall clock when null
        Settings* settings = nullptr; // Settings::standard() when null
        TelemetryObserver telemetry; // none when empty
        bool systemLog = true; // also write to syslog
        // A service's logs, read by its operators: folders 0750 and files
        // 0640 (group adm where the process may set it) instead of the
        // user's own 0700 / 0600.
        bool groupReadable = false;
    };

    static constexpr int kRingCapacity = 200;
    static constexpr double kVerboseWindowSeconds = 86'400;
    static inline const SettingKey<double>& kVerboseEnabledAtKey = settingsKeys::verboseDiagnosticsEnabledAt;

    // Touches no file.
    DiagnosticLog(QString appName, QString filePrefix);
    DiagnosticLog(QString appName, QString filePrefix, Services services);
    // Writes what is still queued, then closes the file.
    ~DiagnosticLog();
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // The process-wide log ("Marrowick", "marrowick"), made on first use.
    static DiagnosticLog& shared();

    // $XDG_STATE_HOME (else ~/.local/state), the app name, "logs".
    const QString& logDirectory() const { return m_logDirectory; }
    const QString& filePrefix() const { return m_filePrefix; }

    // Queues folder creation, pruning, opening the day file and the launch
    // header; returns at once.
    void bootstrap(const QString& version, const QString& build);

    void add(Level level, const QString& category, const QString& message,
             const std::optional<LoggedError>& error = std::nullopt);
    // As add(), but each occurrence of `shown` stays as it is: a text of the
    // process's own that names no user (the address it listens on). The
    // rest of the line is redacted as ever.
    void addShowing(Level level, const QString& category, const QString& message, const QString& shown);

    void setVerbose(bool on);
    bool isVerboseActive() const;
    void revertVerboseIfExpired();

    // The newest n entries, oldest first; empty when n < 1.
    std::vector<DiagnosticLogEntry> ringSnapshotNewest(int n) const;

    // Waits until the lines queued so far are written and synced, at most
    // the timeout.
    void flushSync(double timeoutSeconds);

    // Keeps the descriptor `fd` pointing at the open day file (see CrashCapture).
    void setCrashDescriptor(int fd);
    // A descriptor on today's day file, open before the log is bootstrapped,
    // so a crash during start-up still leaves its line there; -1 when the
    // file cannot be opened.
    int openCrashDescriptor() const;

private:
    static QString defaultDirectory(const QString& appName);
    // One ring place: the entry, its number in call order, and whether its
    // texts are redacted yet.
    struct RingSlot {
        DiagnosticLogEntry entry;
        std::uint64_t sequence = 0;
        bool redacted = true;
    };
    void addEntry(Level level, const QString& category, const QString& message, const std::optional<LoggedError>& error,
                  bool redacted);
    // Takes an entry (still in clear unless `redacted`); returns its number
    // in call order.
    std::uint64_t appendToRing(DiagnosticLogEntry entry, bool redacted);
    // The writer thread's redacted texts for an entry, if still in the ring.
    void settleRingEntry(std::uint64_t sequence, const QString& msg, const std::optional<QString>& exceptionMessage);
    static void redactSlot(RingSlot& slot);
    std::optional<double> verboseStartedAt() const;
    Level minLevel() const;
    void setMinLevel(Level level);
    // The standard store is looked up only when verbose mode is used, so a
    // first log line from a worker thread does not create it there.
    Settings& settings() const;

    QString m_appName;
    QString m_filePrefix;
    QString m_logDirectory;
    const Clock& m_clock;
    Settings* m_settingsOverride;
    TelemetryObserver m_telemetry;
    bool m_systemLog;

    mutable std::mutex m_ringLock;
    // Mutable: a read redacts what the writer thread has not reached yet.
    mutable std::vector<RingSlot> m_ring;
    std::uint64_t m_nextSequence = 0;

    mutable std::mutex m_levelLock;
    Level m_minLevel = Level::Info;

    // Declared last: the queue is stopped (and drained) before the files go.
    std::unique_ptr<DiagnosticLogFiles> m_files;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace mk
