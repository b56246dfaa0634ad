/*
 * Asks the store's projects for the effective user's rights on a task, with a default-made answer
 * without a store.
 */
#include "ui/components/TaskRightsOf.h"

#include "store/FirestoreService.h"

namespace mk {

TaskRights taskRightsOf(const MKTask& task, const FirestoreService* store)
{
    if (!store)
        return {};
    return TaskRights::of(task.projectId, store->projects(), store->effectiveUid());
}

} // namespace mk
