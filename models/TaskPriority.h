#pragma once

#include "models/RawEnum.h"

#include <QString>

namespace mk {

// Declaration order is the sort rank: high first.
enum class TaskPriority { high, medium, low };

template <>
struct RawEnum<TaskPriority> {
    static constexpr std::array cases{TaskPriority::high, TaskPriority::medium, TaskPriority::low};
    static constexpr std::array raws{"high", "medium", "low"};
};

// The priority's name as people read it: "High", "Medium", "Low", in menus,
// chips, the editor, the smart-input chip and the CSV export alike.
inline QString priorityName(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::high: return QStringLiteral("High");
    case TaskPriority::medium: return QStringLiteral("Medium");
    case TaskPriority::low: return QStringLiteral("Low");
    }
    return {};
}

} // namespace mk
