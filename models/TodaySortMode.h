#pragma once

#include "models/RawEnum.h"
#include "models/TaskPriority.h"
#include "platform/Timestamp.h"

#include <QString>
#include <concepts>
#include <optional>

namespace mk {

// The orders the Today screen offers, in the order its sort menu lists them.
// Stored in the settings by the raw string, which is also the menu text.
enum class TodaySortMode { default_, dueDate, priority, dueTime, title };

template <>
struct RawEnum<TodaySortMode> {
    static constexpr std::array cases{TodaySortMode::default_, TodaySortMode::dueDate, TodaySortMode::priority,
                                      TodaySortMode::dueTime, TodaySortMode::title};
    static constexpr std::array raws{"Default", "Due Date", "Priority", "Due Time", "Title"};
};

// What the Today comparator reads of a task.
template <typename T>
concept TodaySortable = requires(const T& t)
{
    {
        t.title
        } -> std::convertible_to<QString>;
    {
        t.dueDate
        } -> std::convertible_to<std::optional<Timestamp>>;
    {
        t.dueTime
        } -> std::convertible_to<std::optional<QString>>;
    {
        t.priority
        } -> std::convertible_to<std::optional<TaskPriority>>;
    {
        t.sortOrder
        } -> std::convertible_to<qint64>;
    {
        t.createdAt
        } -> std::convertible_to<Timestamp>;
};

} // namespace mk
