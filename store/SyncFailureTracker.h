#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace mk {

// Notices when the store's fire-and-forget writes keep failing: every third
// failure in an unbroken run asks for an automatic diagnostic report, so a
// stalled sync gets reported without the user doing anything. Lives on the
// GUI thread; write completions hop there before noting their outcome.
class SyncFailureTracker {
public:
    enum class Outcome { success, failure };

    // Sends the automatic report for a reason; the uploader decides whether
    // it actually goes out (setting, hourly limit, reachability).
    using Uploader = std::function<QCoro::Task<>(QString reason)>;

    static inline const QString kStalledReason = QStringLiteral("sync_stalled");
    static constexpr qint64 kFailuresPerReport = 3;

    // Reports through DiagnosticUploader::shared() when no uploader is given.
    explicit SyncFailureTracker(Uploader uploader = {});

    // Made on first use, on the GUI thread.
    static SyncFailureTracker& shared();

    void note(Outcome outcome);
    // Posts note() to the GUI thread; safe from any thread.
    static void noteFromAnyThread(Outcome outcome);

    qint64 consecutiveFailures() const { return m_consecutiveFailures; }

    // Tests route the reports of the shared instance elsewhere.
    void setUploader(Uploader uploader);
    void resetForTesting() { m_consecutiveFailures = 0; }

private:
    Uploader m_uploader;
    qint64 m_consecutiveFailures = 0;
};

} // namespace mk
