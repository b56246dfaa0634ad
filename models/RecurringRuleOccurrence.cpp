#include "models/RecurringRule.h"

#include "platform/Calendar.h"

namespace mk {

namespace {

std::optional<Timestamp> nextWeekly(Timestamp after, qint64 step, const std::optional<QList<qint64>>& days,
                                    const Calendar& calendar)
{
    if (!days || days->isEmpty())
        return calendar.adding(CalendarUnit::Week, step, after);

    const auto base = step < 2 ? std::optional(after) : calendar.adding(CalendarUnit::Week, step - 1, after);
    if (!base)
        return std::nullopt;
    // Each candidate is counted from the base rather than from the previous
    // candidate, so a time of day skipped by a DST change on one day does not
    // shift the days after it.
    for (qint64 offset = 1; offset <= 14; ++offset) {
        const auto candidate = calendar.adding(CalendarUnit::Day, offset, *base);
        if (!candidate)
            return std::nullopt;
        if (days->contains(qint64(mondayFirstWeekday(calendar.weekday(*candidate)))))
            return candidate;
    }
    return calendar.adding(CalendarUnit::Week, step, after);
}

} // namespace

std::optional<Timestamp> RecurringRule::nextOccurrence(Timestamp after) const
{
    return nextOccurrence(after, Calendar());
}

std::optional<Timestamp> RecurringRule::nextOccurrence(Timestamp after, const Calendar& calendar) const
{
    if (endDate && after >= *endDate)
        return std::nullopt;

    // The store asks again after each answer until one reaches today, so an
    // answer that does not move forward would never end. A stored interval
    // below 1 therefore repeats every unit, as a missing one does.
    const qint64 step = interval < 1 ? 1 : interval;

    std::optional<Timestamp> next;
    switch (frequency) {
    case RecurringFrequency::daily: next = calendar.adding(CalendarUnit::Day, step, after); break;
    case RecurringFrequency::monthly: next = calendar.adding(CalendarUnit::Month, step, after); break;
    case RecurringFrequency::yearly: next = calendar.adding(CalendarUnit::Year, step, after); break;
    case RecurringFrequency::weekly: next = nextWeekly(after, step, daysOfWeek, calendar); break;
    }
    if (next && *next <= after)
        return std::nullopt;
    return next;
}

} // namespace mk
