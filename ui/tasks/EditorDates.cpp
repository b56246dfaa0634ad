/*
 * Converts by splitting an instant into calendar fields, replacing some and joining them again.
 */
#include "ui/tasks/EditorDates.h"

#include "platform/Calendar.h"

namespace mk {

QDate localDate(Timestamp t)
{
    const DateFields f = Calendar().fields(t);
    return QDate(f.year, f.month, f.day);
}

QTime localTime(Timestamp t)
{
    const DateFields f = Calendar().fields(t);
    return QTime(f.hour, f.minute);
}

Timestamp withDay(Timestamp t, QDate day)
{
    const Calendar calendar;
    const DateFields f = calendar.fields(t);
    // 3 May 14:30:15 moved to 10 June gives 10 June 14:30:15; if the calendar can make no such
    // date, `t` comes back unchanged.
    return calendar.date({day.year(), day.month(), day.day(), f.hour, f.minute, f.second}).value_or(t);
}

Timestamp todayAt(Timestamp now, QTime time)
{
    const Calendar calendar;
    const DateFields f = calendar.fields(now);
    return calendar.date({f.year, f.month, f.day, time.hour(), time.minute(), 0}).value_or(now);
}

} // namespace mk
