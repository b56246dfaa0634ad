#pragma once

#include "models/Project.h"

#include <QString>
#include <optional>

namespace mk {

// What a project picker shows for a project: its name, and for a shared
// Inbox the friend's name beside it, since every shared Inbox is called the
// same and one per friend can be listed.
QString projectChoiceName(const Project& project, const std::optional<QString>& myUid);

} // namespace mk
