#include "stats/StatsCalculator.h"

#include "models/DateFormatting.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "store/FirestoreService.h"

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

StatsCalculator StatsCalculator::from(const FirestoreService& store, const Clock* clock)
{
    return StatsCalculator{store.allTasksIncludingShared(), store.streakData(), store.statsData(),
                           qint64(store.projects().size()), Calendar(),         clock};
}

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

qint64 StatsCalculator::completedSince(Timestamp start) const
{
    return std::count_if(tasks.begin(), tasks.end(),
                         [&](const MKTask& t) { return t.isCompleted && t.completedAt && *t.completedAt >= start; });
}

qint64 StatsCalculator::dueWithin(Timestamp start, Timestamp end, bool openOnly) const
{
    // The day a task is due on starts no later than the task is due. So
    // where the bounds are themselves starts of days (as the week's and the
    // month's are), comparing the due time answers as comparing its day
    // does, without asking the calendar about every task.
    const bool startIsDayStart = calendar.startOfDay(start) == start;
    const bool endIsDayStart = calendar.startOfDay(end) == end;
    return std::count_if(tasks.begin(), tasks.end(), [&](const MKTask& t) {
        if (!t.dueDate || (openOnly && t.isCompleted))
            return false;
        const Timestamp due = *t.dueDate;
        if (due < start)
            return false;
        if (due < end ? startIsDayStart : endIsDayStart)
            return due < end;
        const Timestamp day = calendar.startOfDay(due);
        return start <= day && day < end;
    });
}

qint64 StatsCalculator::completedToday() const
{
    return completedSince(calendar.startOfDay(now()));
}

qint64 StatsCalculator::completedThisWeek() const
{
    return completedSince(weekStart());
}

qint64 StatsCalculator::totalDueThisWeek() const
{
    const Timestamp start = weekStart();
    return dueWithin(start, weekEnd(start), false);
}

qint64 StatsCalculator::remainingThisWeek() const
{
    const Timestamp start = weekStart();
    return dueWithin(start, weekEnd(start), true);
}

qint64 StatsCalculator::weekCompletionRate() const
{
    return completionRate(completedThisWeek(), totalDueThisWeek());
}

qint64 StatsCalculator::completedThisMonth() const
{
    return completedSince(monthStart());
}

qint64 StatsCalculator::createdThisMonth() const
{
    const Timestamp start = monthStart();
    return std::count_if(tasks.begin(), tasks.end(), [&](const MKTask& t) { return t.createdAt >= start; });
}

qint64 StatsCalculator::totalDueThisMonth() const
{
    const Timestamp start = monthStart();
    return dueWithin(start, monthEnd(start), false);
}

qint64 StatsCalculator::monthCompletionRate() const
{
    return completionRate(completedThisMonth(), totalDueThisMonth());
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
    if (statsData)
        return statsData->totalTasksCompleted;
    return std::count_if(tasks.begin(), tasks.end(), [](const MKTask& t) { return t.isCompleted; });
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
