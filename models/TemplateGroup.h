#pragma once

#include "models/NamedGroup.h"

namespace mk {

struct TemplateGroupKind {
    static constexpr QLatin1StringView defaultName{"Templates"};
};

// A folder of templates, the twin of the project group; the default one is
// named "Templates".
using TemplateGroup = NamedGroup<TemplateGroupKind>;

} // namespace mk
