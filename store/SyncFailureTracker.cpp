#include "store/SyncFailureTracker.h"

#include "diagnostics/DiagnosticUploader.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace mk {

namespace {

// Runs `fn` on the GUI thread after the current event, or at once when there
// is no application to queue it on.
template <typename Fn>
void onMainThreadLater(Fn fn)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    else
        fn();
}

} // namespace

SyncFailureTracker::SyncFailureTracker(Uploader uploader) : m_uploader(std::move(uploader)) {}

SyncFailureTracker& SyncFailureTracker::shared()
{
    static SyncFailureTracker instance;
    return instance;
}

void SyncFailureTracker::setUploader(Uploader uploader)
{
    m_uploader = std::move(uploader);
}

void SyncFailureTracker::note(Outcome outcome)
{
    if (outcome == Outcome::success) {
        m_consecutiveFailures = 0;
        return;
    }
    if (++m_consecutiveFailures < kFailuresPerReport)
        return;
    m_consecutiveFailures = 0;

    Uploader upload = m_uploader;
    if (!upload)
        upload = [](QString reason) { return DiagnosticUploader::shared().uploadAuto(std::move(reason)); };
    // The report goes out in its own task; the writer that noted the failure
    // never waits for it, and its outcome does not matter here.
    onMainThreadLater([upload] { upload(kStalledReason); });
}

void SyncFailureTracker::noteFromAnyThread(Outcome outcome)
{
    onMainThreadLater([outcome] { shared().note(outcome); });
}

} // namespace mk
