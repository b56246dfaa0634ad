/*
 * Names the kinds of activity event and ties each to its stored string through two arrays that run
 * in step.
 */
#pragma once

#include "models/RawEnum.h"

namespace mk {

// Stored in snake case, unlike the other enumerations.
enum class ActivityEventType {
    taskAdded,
    taskCompleted,
    taskUncompleted,
    taskEdited,
    taskDeleted,
    taskAssigned,
    memberJoined,
    memberLeft,
    memberRemoved,
    roleChanged,
};

template <>
struct RawEnum<ActivityEventType> {
    static constexpr std::array cases{
        ActivityEventType::taskAdded,    ActivityEventType::taskCompleted, ActivityEventType::taskUncompleted,
        ActivityEventType::taskEdited,   ActivityEventType::taskDeleted,   ActivityEventType::taskAssigned,
        ActivityEventType::memberJoined, ActivityEventType::memberLeft,    ActivityEventType::memberRemoved,
        ActivityEventType::roleChanged,
    };
    // Entries pair with cases by position: the fourth here, task_edited, belongs to the fourth
    // there, taskEdited. A new type needs an entry at the same place in both. Documents hold these
    // strings, so changing one makes events stored under the old string unreadable.
    static constexpr std::array raws{
        "task_added",    "task_completed", "task_uncompleted", "task_edited",    "task_deleted",
        "task_assigned", "member_joined",  "member_left",      "member_removed", "role_changed",
    };
};

// The system symbol shown beside an event of this type.
QString iconName(ActivityEventType type);

} // namespace mk
