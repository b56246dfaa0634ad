#pragma once

#include "diagnostics/CoalescedEntry.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace mk {

// One event of a batch as it goes on the wire.
struct CoalescedEvent {
    QString clientEventId;
    CoalescedEntry entry;
};

// The body of one error-telemetry request: up to 50 coalesced events and the
// context they were gathered in. Written only, never read back.
struct ErrorBatch {
    static constexpr int kSchemaVersion = 1;

    int schemaVersion = kSchemaVersion;
    QString batchId;
    QString dailyToken;
    QString appSlug;
    QString platform;
    QString appVersion;
    QString osVersion;
    std::vector<CoalescedEvent> events;

    // Compact JSON; optional members without a value are left out.
    QByteArray encode() const;
};

} // namespace mk
