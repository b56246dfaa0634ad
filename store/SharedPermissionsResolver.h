#pragma once

#include "models/Project.h"
#include "models/SharingPermissions.h"

#include <optional>

namespace mk {

// The signed-in user's rights on a project, from what the project value
// carries; `userId` is the effective uid (none when signed out).
class SharedPermissionsResolver {
public:
    SharedPermissionsResolver() = delete;

    static std::optional<SharingPermissions> resolve(const Project& project, const std::optional<QString>& userId);
};

} // namespace mk
