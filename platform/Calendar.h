#pragma once

#include "platform/Timestamp.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace mk {

// Calendar weekdays count 1 = Sunday ... 7 = Saturday. Recurrence rules count
// 1 = Monday ... 7 = Sunday. These convert between the two; anything outside
// 1...7 maps to 0, which matches no day in either numbering.
constexpr int mondayFirstWeekday(int calendarWeekday)
{
    if (calendarWeekday < 1 || calendarWeekday > 7)
        return 0;
    return calendarWeekday == 1 ? 7 : calendarWeekday - 1;
}

constexpr int calendarWeekday(int mondayFirstWeekday)
{
    if (mondayFirstWeekday < 1 || mondayFirstWeekday > 7)
        return 0;
    return mondayFirstWeekday == 7 ? 1 : mondayFirstWeekday + 1;
}

// What a caller wants an instant built from. Missing fields take the value of
// the start of the epoch year: year 1970, month 1, day 1, 00:00:00.
struct DateComponents {
    std::optional<int> year = std::nullopt;
    std::optional<int> month = std::nullopt; // 1...12
    std::optional<int> day = std::nullopt;
    std::optional<int> hour = std::nullopt;
    std::optional<int> minute = std::nullopt;
    std::optional<int> second = std::nullopt;
};

// The wall-clock reading of an instant in a calendar's zone.
struct DateFields {
    int year = 0;
    int month = 0; // 1...12
    int day = 0; // 1...31
    int hour = 0; // 0...23
    int minute = 0;
    int second = 0;
    int weekday = 0; // 1 = Sunday ... 7 = Saturday
    int weekOfYear = 0; // by the calendar locale's first weekday and minimal days
};

enum class CalendarUnit { Second, Minute, Hour, Day, Week, Month, Year };

// The Gregorian calendar in one time zone. Day, week, month and year steps
// move the wall clock (so a day across a DST change keeps the time of day, and
// Jan 31 + 1 month is the last day of February); hour, minute and second steps
// move elapsed time. Every operation is safe to call from several threads.
class Calendar {
public:
    // The process's current default zone and locale, read now.
    Calendar();
    // An explicit IANA zone id ("America/New_York"); an unknown id behaves as
    // UTC and reports the zone id "Etc/Unknown". An empty locale id means the
    // default locale; the locale decides the first weekday and week numbering.
    explicit Calendar(const QString& zoneId, const QString& localeId = {});
    ~Calendar();
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);

    QString zoneId() const;
    // 1 = Sunday ... 7 = Saturday.
    int firstWeekday() const;

    DateFields fields(Timestamp t) const;
    int weekday(Timestamp t) const;

    // Builds an instant leniently: out-of-range fields carry over (month 13 is
    // January of the next year, day 32 of January is February 1), and a wall
    // time skipped by a DST change resolves to the later offset. Nothing when
    // the result lies outside what a Timestamp holds.
    std::optional<Timestamp> date(const DateComponents& components) const;

    // `t` moved by `amount` units, without wrapping. Nothing when the result
    // lies outside what the calendar or a Timestamp can hold.
    std::optional<Timestamp> adding(CalendarUnit unit, qint64 amount, Timestamp t) const;

    // The first instant of the day holding `t` (midnight, or the first wall
    // time that exists when a DST change skips midnight).
    Timestamp startOfDay(Timestamp t) const;
    bool isSameDay(Timestamp a, Timestamp b) const;
    // Calendar days from the day of `from` to the day of `to`, whatever the
    // times of day: 23:59 to 00:01 of the next day is 1.
    qint64 daysBetween(Timestamp from, Timestamp to) const;
    int daysInMonth(Timestamp t) const;

private:
    std::unique_ptr<icu::Calendar> m_calendar;
    mutable std::mutex m_mutex; // icu::Calendar keeps its working state inside
};

} // namespace mk
