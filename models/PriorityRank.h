#pragma once

#include "models/TaskPriority.h"

#include <optional>

namespace mk {

// A priority's place in every list sorted by priority: tasks without one
// last. Also the index of its group among the four priority groups.
constexpr int priorityRank(const std::optional<TaskPriority>& p)
{
    return p ? int(*p) : int(RawEnum<TaskPriority>::cases.size());
}

} // namespace mk
