#pragma once

#include "models/NamedGroup.h"

namespace mk {

struct ProjectGroupKind {
    static constexpr QLatin1StringView defaultName{"Projects"};
};

// A folder of projects in the sidebar; the default one is named "Projects".
using ProjectGroup = NamedGroup<ProjectGroupKind>;

} // namespace mk
