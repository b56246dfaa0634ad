#pragma once

#include "models/TodaySortMode.h"
#include "platform/Calendar.h"
#include "platform/TextUtil.h"

#include <optional>

namespace mk {

// The order of the Today lists. Days are compared in the given calendar;
// times within a day only through the due-time text.
struct TodaySortComparator {
    TodaySortComparator() = delete;

    static int priorityRank(const std::optional<TaskPriority>& p) { return p ? int(*p) : 3; }

    // Nothing when the due days tie (both absent, or the same day).
    template <TodaySortable T>
    static std::optional<bool> compareDueDate(const T& a, const T& b, const Calendar& calendar)
    {
        if (a.dueDate.has_value() != b.dueDate.has_value())
            return a.dueDate.has_value();
        if (!a.dueDate)
            return std::nullopt;
        const Timestamp da = calendar.startOfDay(*a.dueDate);
        const Timestamp db = calendar.startOfDay(*b.dueDate);
        if (da == db)
            return std::nullopt;
        return da < db;
    }

    // Timed before untimed, then by time text, sort order and creation.
    template <TodaySortable T>
    static bool defaultTaskOrder(const T& a, const T& b)
    {
        if (a.dueTime.has_value() != b.dueTime.has_value())
            return a.dueTime.has_value();
        if (a.dueTime)
            if (const int c = a.dueTime->compare(*b.dueTime); c != 0)
                return c < 0;
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.createdAt < b.createdAt;
    }

    template <TodaySortable T>
    static bool areInIncreasingOrder(const T& a, const T& b, TodaySortMode mode, const Calendar& calendar)
    {
        switch (mode) {
        case TodaySortMode::dueTime: return defaultTaskOrder(a, b);
        case TodaySortMode::priority: {
            const int ra = priorityRank(a.priority);
            const int rb = priorityRank(b.priority);
            if (ra != rb)
                return ra < rb;
            break;
        }
        case TodaySortMode::title: {
            const auto order = TextUtil::localizedCaseInsensitiveCompare(a.title, b.title);
            if (order != 0)
                return order < 0;
            break;
        }
        case TodaySortMode::default_:
        case TodaySortMode::dueDate: break;
        }
        if (const auto byDay = compareDueDate(a, b, calendar))
            return *byDay;
        return defaultTaskOrder(a, b);
    }
};

} // namespace mk
