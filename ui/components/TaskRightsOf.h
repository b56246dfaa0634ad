#pragma once

#include "models/MKTask.h"
#include "store/TaskRights.h"

namespace mk {

class FirestoreService;

// The signed-in user's rights on a task, by the store's projects; all of
// them without a store (a screen drawn on its own).
TaskRights taskRightsOf(const MKTask& task, const FirestoreService* store);

} // namespace mk
