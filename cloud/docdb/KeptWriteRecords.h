#pragma once

// How the server tells a client's kept write sent again after a lost answer
// from a new write that happens to carry an id it has seen.
//
// Invariant: a kept write is taken as a repeat only when it is the same write,
// that is, when its device, its sequence and its digest (of its content and of
// the random token the client made with it) are all recorded as applied. A
// queue file put back from an older copy, copied to a second computer or used
// by two running apps reuses sequences, but its new writes have other digests,
// so they are applied as new; a write copied along with the file is the same
// write and is applied once. Records stay for kKeptWriteHistory sequences
// below the device's acknowledged mark, so they stay bounded.
//
// A client that sends no digest (an earlier version) keeps the rule it was
// built for: a sequence at or below its acknowledged mark, or recorded, was
// applied. Records an earlier server kept without digests still count as
// applied for a client that now sends them, so a write whose answer was lost
// across the upgrade is not applied twice.

#include "cloud/docdb/BackendTypes.h"

namespace mk::docdb {

// What a storage has recorded of a kept write and of the write it was sent
// behind.
struct KeptWriteRecords {
    // Kept without digests (by a client or a server of an earlier version).
    qint64 plainAcknowledged = 0;
    bool plainWrite = false;
    bool plainAfter = false;
    // Kept with digests.
    bool sameWrite = false;
    bool sameAfter = false;
    // Another write was applied under this write's sequence.
    bool otherWrite = false;
};

struct KeptWriteState {
    bool applied = false;
    bool afterApplied = true;
    // The id was seen with other content: the write is new, and the server
    // says so in its log.
    bool idReused = false;
};

KeptWriteState judgeKeptWrite(const KeptWrite& write, const KeptWriteRecords& records);

} // namespace mk::docdb
