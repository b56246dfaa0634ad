#pragma once

#include "models/RawEnum.h"

namespace mk {

// Declaration order is the sort rank: high first.
enum class TaskPriority { high, medium, low };

template <>
struct RawEnum<TaskPriority> {
    static constexpr std::array cases{TaskPriority::high, TaskPriority::medium, TaskPriority::low};
    static constexpr std::array raws{"high", "medium", "low"};
};

} // namespace mk
