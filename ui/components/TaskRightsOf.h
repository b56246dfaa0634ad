#pragma once

#include "models/MKTask.h"
#include "store/FirestoreService.h"
#include "store/TaskRights.h"

namespace mk {

// The signed-in user's rights on a task, by the store's projects; all of
// them without a store (a screen drawn on its own).
inline TaskRights taskRightsOf(const MKTask& task, const FirestoreService* store)
{
    if (!store)
        return {};
    return TaskRights::of(task.projectId, store->projects(), store->effectiveUid());
}

} // namespace mk
