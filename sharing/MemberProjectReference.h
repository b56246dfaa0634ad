#pragma once

#include "cloud/docdb/Value.h"
#include "models/SharingPermissions.h"
#include "platform/Timestamp.h"

#include <QString>

namespace mk {

// The project document a member is given when added to a shared project: it
// points at the shared project and holds what the member's lists need before
// the shared project itself is read. The server's addMember and the client's
// own fallback write it, so both must write the same fields.
docdb::Map memberProjectReference(const QString& projectId, const QString& name, const QString& ownerId,
                                  const docdb::Array& memberIds, const SharingPermissions& permissions,
                                  const Timestamp& now);

} // namespace mk
