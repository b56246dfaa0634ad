#include "store/SyncFailureTracker.h"

namespace mk {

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
    Q_UNUSED(outcome);
}

void SyncFailureTracker::noteFromAnyThread(Outcome outcome)
{
    Q_UNUSED(outcome);
}

} // namespace mk
