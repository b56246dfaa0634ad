/*
 * Turns an optional error into a failure or success outcome and passes it to SyncFailureTracker,
 * from any thread.
 */
#include "store/FirestoreService.h"

#include "store/SyncFailureTracker.h"

namespace mk {

void FirestoreService::noteSync(const std::optional<docdb::Error>& error)
{
    SyncFailureTracker::noteFromAnyThread(error ? SyncFailureTracker::Outcome::failure
                                                : SyncFailureTracker::Outcome::success);
}

} // namespace mk
