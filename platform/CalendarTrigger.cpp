#include "platform/CalendarTrigger.h"

namespace mk {

namespace {

bool inRange(const std::optional<int>& value, int low, int high)
{
    return !value || (*value >= low && *value <= high);
}

// A wall-clock time inside a daylight-saving gap does not exist; read it
// with the offset in force before the gap, which moves it forward by the
// gap's length (02:30 becomes 03:30).
qint64 wallClockToMillis(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    const QDateTime exact(date, time, zone);
    if (exact.isValid())
        return exact.toMSecsSinceEpoch();
    const qint64 asUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    return asUtc - qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(asUtc - 86'400'000, Qt::UTC))) * 1000;
}

// Which fields a candidate may range over, given the smallest set field.
enum class Field { Year, Month, Day, Hour, Minute };

} // namespace

CalendarTrigger CalendarTrigger::daily(int hour, int minute)
{
    CalendarTrigger trigger;
    trigger.hour = hour;
    trigger.minute = minute;
    trigger.repeats = true;
    return trigger;
}

CalendarTrigger CalendarTrigger::once(const QDateTime& local)
{
    CalendarTrigger trigger;
    const QDate date = local.date();
    const QTime time = local.time();
    trigger.year = date.year();
    trigger.month = date.month();
    trigger.day = date.day();
    trigger.hour = time.hour();
    trigger.minute = time.minute();
    return trigger;
}

bool CalendarTrigger::isValid() const
{
    const bool any = year || month || day || hour || minute;
    return any && inRange(year, 1, 9999) && inRange(month, 1, 12) && inRange(day, 1, 31) && inRange(hour, 0, 23) &&
           inRange(minute, 0, 59);
}

std::optional<Timestamp> CalendarTrigger::nextFireDate(Timestamp after, const QTimeZone& zone) const
{
    if (!isValid())
        return std::nullopt;
    const Field smallest = minute  ? Field::Minute
                           : hour  ? Field::Hour
                           : day   ? Field::Day
                           : month ? Field::Month
                                   : Field::Year;
    // Unset fields above the smallest set one are free; below it they are
    // pinned to their minimum.
    const auto pinned = [&](Field f, const std::optional<int>& value, int minimum) -> std::optional<int> {
        if (value)
            return value;
        return f > smallest ? std::optional<int>(minimum) : std::nullopt;
    };
    const std::optional<int> wantMonth = pinned(Field::Month, month, 1);
    const std::optional<int> wantDay = pinned(Field::Day, day, 1);
    const std::optional<int> wantHour = pinned(Field::Hour, hour, 0);
    const int wantMinute = minute.value_or(0);

    const QDate today = QDateTime::fromMSecsSinceEpoch(after.toMillis(), zone).date();
    QDate from = today;
    QDate until = today.addYears(8); // spans every leap day, century rules included
    if (year) {
        if (*year < today.year())
            return std::nullopt;
        if (*year > today.year())
            from = QDate(*year, 1, 1);
        until = QDate(*year, 12, 31);
    }

    for (QDate date = from; date <= until; date = date.addDays(1)) {
        if (wantMonth && date.month() != *wantMonth) {
            date = QDate(date.year(), date.month(), 1).addMonths(1).addDays(-1);
            continue;
        }
        if (wantDay && date.day() != *wantDay)
            continue;
        const int firstHour = wantHour.value_or(0);
        const int lastHour = wantHour.value_or(23);
        for (int h = firstHour; h <= lastHour; ++h) {
            const qint64 ms = wallClockToMillis(date, QTime(h, wantMinute), zone);
            if (ms * 1000 > after.micros)
                return Timestamp::fromMillis(ms);
        }
    }
    return std::nullopt;
}

} // namespace mk
