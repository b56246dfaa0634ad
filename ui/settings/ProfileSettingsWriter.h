#pragma once

#include "cloud/docdb/Value.h"

#include <QString>

namespace mk {

class Clock;
class FirestoreService;

// Merges one preference and "updatedAt" (this device's clock) into the
// user's profile settings document, so it follows the user to other devices.
// The write is started and not awaited: while offline the client keeps it
// queued, and a failure leaves the local setting as the user chose it. With
// no store or nobody signed in nothing is written.
void writeProfileSetting(FirestoreService* store, const Clock& clock, const QString& field, const docdb::Value& value);

} // namespace mk
