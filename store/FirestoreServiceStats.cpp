#include "store/FirestoreService.h"

namespace mk {

void FirestoreService::incrementTaskCreated() {}

void FirestoreService::incrementTaskCompleted() {}

void FirestoreService::decrementTaskCompleted() {}

void FirestoreService::migrateStatsIfNeeded() {}

} // namespace mk
