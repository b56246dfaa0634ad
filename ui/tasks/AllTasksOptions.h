/*
 * Ties the screen's option enums to the strings they are stored under, through RawEnum
 * specialisations holding two parallel arrays: the text at a position in raws belongs to the
 * enumerator at that position in cases, so both must grow and be reordered together.
 */
#pragma once

#include "models/RawEnum.h"

namespace mk {

// The All Tasks screen's sort modes, date filters and groupings, stored by
// their raw values.
enum class AllTasksSortMode { default_, priority, dueDate, title, project };
// Has no enumerator for "no filter"; AllTasksModel::statusFilter() returns an optional for that.
enum class AllTasksStatusFilter { overdue, dueToday, thisWeek, noDate };
enum class AllTasksGroupMode { flat, project, priority, dueDate };

template <>
struct RawEnum<AllTasksSortMode> {
    static constexpr std::array cases{AllTasksSortMode::default_, AllTasksSortMode::priority, AllTasksSortMode::dueDate,
                                      AllTasksSortMode::title, AllTasksSortMode::project};
    // Changing a text here orphans settings already stored with the old one.
    static constexpr std::array raws{"Default", "Priority", "Due Date", "Title", "Project"};
};

template <>
struct RawEnum<AllTasksStatusFilter> {
    static constexpr std::array cases{AllTasksStatusFilter::overdue, AllTasksStatusFilter::dueToday,
                                      AllTasksStatusFilter::thisWeek, AllTasksStatusFilter::noDate};
    static constexpr std::array raws{"Overdue", "Due Today", "This Week", "No Date"};
};

template <>
struct RawEnum<AllTasksGroupMode> {
    static constexpr std::array cases{AllTasksGroupMode::flat, AllTasksGroupMode::project, AllTasksGroupMode::priority,
                                      AllTasksGroupMode::dueDate};
    // Spelled differently from the sort modes: dueDate is "dueDate" here but "Due Date" there.
    static constexpr std::array raws{"flat", "project", "priority", "dueDate"};
};

} // namespace mk
