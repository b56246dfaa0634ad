#pragma once

namespace mk {

// What a day cell shows under its number.
enum class DayDots {
    // A transparent placeholder, so every cell keeps the same height.
    none,
    // One red dot: an open task on a day before today.
    overdue,
    // One accent dot: one or two open tasks.
    open,
    // An accent dot and a half-transparent one: three or more open tasks.
    openMany,
    // One dot in the secondary text colour: every task of the day is done.
    allDone,
};

// The facts a day cell is drawn from.
struct DaySummary {
    bool isToday = false;
    bool isSelected = false;
    bool isOverdue = false;
    int taskCount = 0;
    int openCount = 0;

    bool hasOpen() const { return openCount > 0; }
    bool allDone() const { return taskCount > 0 && openCount == 0; }
    DayDots dots() const
    {
        if (isOverdue)
            return DayDots::overdue;
        if (hasOpen())
            return openCount >= 3 ? DayDots::openMany : DayDots::open;
        return allDone() ? DayDots::allDone : DayDots::none;
    }

    friend bool operator==(const DaySummary&, const DaySummary&) = default;
};

} // namespace mk
