#include "cloud/docdb/KeptWriteRecords.h"

namespace mk::docdb {

KeptWriteState judgeKeptWrite(const KeptWrite& write, const KeptWriteRecords& records)
{
    KeptWriteState state;
    if (write.digest.isEmpty()) {
        state.applied = write.sequence <= records.plainAcknowledged || records.plainWrite;
        state.afterApplied = write.after <= records.plainAcknowledged || records.plainAfter;
        return state;
    }
    state.applied = records.sameWrite || records.plainWrite;
    // The device's own mark, not the stored one: a copy of the queue elsewhere
    // may have moved that past writes this one has not had answered.
    state.afterApplied = write.after <= write.acknowledged || records.plainAfter || records.sameAfter;
    state.idReused = !state.applied && (records.otherWrite || write.sequence <= records.plainAcknowledged);
    return state;
}

} // namespace mk::docdb
