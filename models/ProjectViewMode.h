/*
 * Gives both project views their stored strings; the two arrays must keep the enum's order.
 */
#pragma once

#include "models/RawEnum.h"

namespace mk {

enum class ProjectViewMode { list, kanban };

template <>
struct RawEnum<ProjectViewMode> {
    static constexpr std::array cases{ProjectViewMode::list, ProjectViewMode::kanban};
    static constexpr std::array raws{"list", "kanban"};
};

} // namespace mk
