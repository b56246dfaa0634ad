#include "stats/StatsCalculator.h"

#include "models/DateFormatting.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"

#include <algorithm>
#include <cmath>

namespace mk {

namespace {

const DateFormat& yearFormatter()
{
    static const DateFormat format = DateFormat::withPattern(QStringLiteral("yyyy"));
    return format;
}

} // namespace

Timestamp StatsCalculator::now() const
{
    return Clock::orSystem(clock).now();
}

Timestamp StatsCalculator::weekStart() const
{
    // The user's calendar as it is now, not the stored one, with Monday as
    // the first day whatever the locale prefers.
    const Calendar current;
    const Timestamp at = now();
    const int daysIntoWeek = mondayFirstWeekday(current.weekday(at)) - 1;
    const auto monday = current.adding(CalendarUnit::Day, -daysIntoWeek, at);
    return monday ? current.startOfDay(*monday) : at;
}

Timestamp StatsCalculator::weekEnd(Timestamp start) const
{
    return calendar.adding(CalendarUnit::Day, 7, start).value_or(now());
}

Timestamp StatsCalculator::monthStart() const
{
    const Timestamp at = now();
    const DateFields f = calendar.fields(at);
    return calendar.date({.year = f.year, .month = f.month}).value_or(at);
}

Timestamp StatsCalculator::monthEnd(Timestamp start) const
{
    return calendar.adding(CalendarUnit::Month, 1, start).value_or(now());
}

namespace {

// A span of days [start, end) whose bounds may or may not be starts of days.
struct DaySpan {
    Timestamp start;
    Timestamp end;
    bool startIsDayStart;
    bool endIsDayStart;

    DaySpan(const Calendar& calendar, Timestamp from, Timestamp to)
        : start(from),
          end(to),
          startIsDayStart(calendar.startOfDay(from) == from),
          endIsDayStart(calendar.startOfDay(to) == to)
    {
    }

    // Whether the day a task is due on lies in the span. That day starts no
    // later than the task is due, so where a bound is itself a start of day
    // (as the week's and the month's are) comparing the due time answers as
    // comparing its day does, without asking the calendar about every task.
    bool holdsDayOf(Timestamp due, const Calendar& calendar) const
    {
        if (due < start)
            return false;
        if (due < end ? startIsDayStart : endIsDayStart)
            return due < end;
        const Timestamp day = calendar.startOfDay(due);
        return start <= day && day < end;
    }
};

} // namespace

StatsTally StatsCalculator::tally() const
{
    const Timestamp today = calendar.startOfDay(now());
    const Timestamp week = weekStart();
    const Timestamp month = monthStart();
    const DaySpan weekSpan(calendar, week, weekEnd(week));
    const DaySpan monthSpan(calendar, month, monthEnd(month));

    StatsTally t;
    for (const MKTask& task : tasks) {
        if (task.isCompleted) {
            ++t.completedInList;
            if (task.completedAt) {
                const Timestamp done = *task.completedAt;
                t.completedToday += done >= today;
                t.completedThisWeek += done >= week;
                t.completedThisMonth += done >= month;
            }
        }
        t.createdThisMonth += task.createdAt >= month;
        if (task.dueDate) {
            if (weekSpan.holdsDayOf(*task.dueDate, calendar)) {
                ++t.dueThisWeek;
                t.remainingThisWeek += !task.isCompleted;
            }
            t.dueThisMonth += monthSpan.holdsDayOf(*task.dueDate, calendar);
        }
    }
    return t;
}

qint64 StatsCalculator::completedToday() const
{
    return tally().completedToday;
}

qint64 StatsCalculator::completedThisWeek() const
{
    return tally().completedThisWeek;
}

qint64 StatsCalculator::totalDueThisWeek() const
{
    return tally().dueThisWeek;
}

qint64 StatsCalculator::remainingThisWeek() const
{
    return tally().remainingThisWeek;
}

qint64 StatsTally::weekCompletionRate() const
{
    return StatsCalculator::completionRate(completedThisWeek, dueThisWeek);
}

qint64 StatsTally::monthCompletionRate() const
{
    return StatsCalculator::completionRate(completedThisMonth, dueThisMonth);
}

qint64 StatsCalculator::weekCompletionRate() const
{
    return tally().weekCompletionRate();
}

qint64 StatsCalculator::completedThisMonth() const
{
    return tally().completedThisMonth;
}

qint64 StatsCalculator::createdThisMonth() const
{
    return tally().createdThisMonth;
}

qint64 StatsCalculator::totalDueThisMonth() const
{
    return tally().dueThisMonth;
}

qint64 StatsCalculator::monthCompletionRate() const
{
    return tally().monthCompletionRate();
}

qint64 StatsCalculator::completionRate(qint64 completed, qint64 due)
{
    if (due == 0)
        return 0;
    // Quotient first, then scaled: 29 of 200 is just below 14.5 this way.
    return qint64(std::round(double(completed) / double(due) * 100.0));
}

std::optional<QString> StatsCalculator::streakStartDate() const
{
    if (!streakData || streakData->streakStartDate.isEmpty())
        return std::nullopt;
    const auto day = DateFormatting::isoDate().parse(streakData->streakStartDate);
    if (!day)
        return std::nullopt;
    return DateFormatting::shortDateYear().format(*day);
}

qint64 StatsCalculator::totalCompleted() const
{
    return statsData ? statsData->totalTasksCompleted : tally().completedInList;
}

qint64 StatsCalculator::totalCompleted(const StatsTally& counted) const
{
    return statsData ? statsData->totalTasksCompleted : counted.completedInList;
}

QString StatsCalculator::memberSinceYear() const
{
    if (tasks.isEmpty())
        return QStringLiteral("2024");
    const auto earliest = std::min_element(tasks.begin(), tasks.end(),
                                           [](const MKTask& a, const MKTask& b) { return a.createdAt < b.createdAt; });
    return yearFormatter().format(earliest->createdAt);
}

} // namespace mk
