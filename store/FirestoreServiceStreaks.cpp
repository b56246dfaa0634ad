#include "store/FirestoreService.h"

namespace mk {

void FirestoreService::updateStreakOnCompletion() {}

void FirestoreService::checkStreakOnOpen() {}

} // namespace mk
