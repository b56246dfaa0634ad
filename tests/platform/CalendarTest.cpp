/*
 * Checks Calendar's date arithmetic in named time zones, mostly in New York, where daylight saving
 * makes days of 23 and 25 hours. Tests build instants either from wall-clock parts through at() or
 * directly in UTC, run one calendar operation, and compare the wall-clock result, the elapsed
 * microseconds or both. Checking both separates steps that keep the clock reading, such as days
 * and months, from steps that count elapsed time, such as hours.
 */
#include "platform/Calendar.h"
#include "support/QtPrinters.h"
#include "support/TestTime.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using mk::Calendar;
using mk::CalendarUnit;
using mk::DateComponents;
using mk::DateFields;
using mk::Timestamp;

namespace {

const QString kNewYork = QStringLiteral("America/New_York");

using mk::test::utc;

// Builds an instant from wall-clock parts in the calendar's own zone. The check is an EXPECT
// because ASSERT needs a function returning void; on failure the test goes on with a default
// Timestamp.
Timestamp at(const Calendar& cal, int y, int mo, int d, int h = 0, int mi = 0)
{
    const auto t = cal.date({y, mo, d, h, mi, 0});
    EXPECT_TRUE(t.has_value());
    return t.value_or(Timestamp{});
}

// Reads an instant back as wall-clock parts, down to the minute. A tuple lets one comparison cover
// all five fields.
std::tuple<int, int, int, int, int> ymdhm(const Calendar& cal, Timestamp t)
{
    const DateFields f = cal.fields(t);
    return {f.year, f.month, f.day, f.hour, f.minute};
}

// One hour in microseconds, the unit of Timestamp::micros.
constexpr qint64 kHour = 3'600'000'000;

} // namespace

TEST(Calendar, DefaultCalendarUsesThePinnedZone)
{
    // The pin has to be in place before the calendar below is built, since that calendar is given
    // no zone of its own.
    mk::test::TimeZonePin pin(kNewYork);
    const Calendar cal;
    EXPECT_EQ(cal.zoneId(), kNewYork);
    // 2026-03-05 03:00 UTC is still the 4th in New York.
    EXPECT_EQ(ymdhm(cal, utc(2026, 3, 5, 3)), std::make_tuple(2026, 3, 4, 22, 0));
    // An explicit zone wins over the pin: 03:00 UTC is 12:00 in Tokyo, nine hours ahead.
    EXPECT_EQ(ymdhm(Calendar(QStringLiteral("Asia/Tokyo")), utc(2026, 3, 5, 3)), std::make_tuple(2026, 3, 5, 12, 0));
}

TEST(Calendar, UnknownZoneBehavesAsUtc)
{
    const Calendar cal(QStringLiteral("Mars/Olympus_Mons"));
    // An unrecognised zone name is not an error. The calendar reports this id and works with a
    // zero offset.
    EXPECT_EQ(cal.zoneId(), QStringLiteral("Etc/Unknown"));
    EXPECT_EQ(ymdhm(cal, utc(2026, 3, 5, 3)), std::make_tuple(2026, 3, 5, 3, 0));
}

TEST(Calendar, StartOfDayOnDstChangeDays)
{
    const Calendar cal(kNewYork);
    // Spring forward: the day has 23 hours; it starts at 00:00 EST.
    const Timestamp springStart = cal.startOfDay(at(cal, 2026, 3, 8, 15, 30));
    EXPECT_EQ(springStart, utc(2026, 3, 8, 5));
    // The day runs from 05:00 UTC on the 8th (midnight EST) to 04:00 UTC on the 9th (midnight
    // EDT), which is 23 hours. Adding a fixed 24 hours would miss the next midnight.
    EXPECT_EQ(cal.startOfDay(at(cal, 2026, 3, 9, 1)).micros - springStart.micros, 23 * kHour);
    // Fall back: 25 hours, starting at 00:00 EDT.
    const Timestamp fallStart = cal.startOfDay(at(cal, 2026, 11, 1, 23, 59));
    EXPECT_EQ(fallStart, utc(2026, 11, 1, 4));
    EXPECT_EQ(cal.startOfDay(at(cal, 2026, 11, 2, 0)).micros - fallStart.micros, 25 * kHour);
}

TEST(Calendar, StartOfDayWhenMidnightIsSkipped)
{
    // Sao Paulo moved its clocks from 00:00 to 01:00 on 2018-11-04.
    const Calendar cal(QStringLiteral("America/Sao_Paulo"));
    const Timestamp start = cal.startOfDay(utc(2018, 11, 4, 15));
    // 03:00 UTC would be 00:00 at the old offset of -3, but the clock already shows 01:00 at -2.
    // The start of the day is therefore its first existing instant, not a literal midnight.
    EXPECT_EQ(start, utc(2018, 11, 4, 3));
    EXPECT_EQ(ymdhm(cal, start), std::make_tuple(2018, 11, 4, 1, 0));
}

TEST(Calendar, DayStepsKeepWallTimeAcrossDst)
{
    const Calendar cal(kNewYork);
    struct Case {
        Timestamp from;
        CalendarUnit unit;
        qint64 amount;
        // Signed real time between start and result, in whole hours. It differs from the nominal
        // length of the step when a clock change lies in between.
        qint64 elapsedHours;
        std::tuple<int, int, int, int, int> wall;
    };
    // One day from 7 March 09:30 EST (14:30 UTC) ends at 8 March 09:30 EDT (13:30 UTC), so only 23
    // hours pass. Adding 24 hours to the same start gives 10:30 instead, which is why Day and Hour
    // steps cannot replace each other.
    const Case cases[] = {
        {at(cal, 2026, 3, 7, 9, 30), CalendarUnit::Day, 1, 23, {2026, 3, 8, 9, 30}},
        {at(cal, 2026, 10, 31, 9, 30), CalendarUnit::Day, 1, 25, {2026, 11, 1, 9, 30}},
        {at(cal, 2026, 3, 9, 9, 30), CalendarUnit::Day, -2, -47, {2026, 3, 7, 9, 30}},
        {at(cal, 2026, 3, 2, 9, 30), CalendarUnit::Week, 1, 7 * 24 - 1, {2026, 3, 9, 9, 30}},
        // Hours are elapsed time: 01:30 EST + 1 h is 03:30 EDT.
        {at(cal, 2026, 3, 8, 1, 30), CalendarUnit::Hour, 1, 1, {2026, 3, 8, 3, 30}},
        {at(cal, 2026, 3, 7, 9, 30), CalendarUnit::Hour, 24, 24, {2026, 3, 8, 10, 30}},
        {at(cal, 2026, 3, 8, 1, 50), CalendarUnit::Minute, 15, 0, {2026, 3, 8, 3, 5}},
    };
    for (const Case& c : cases) {
        const auto result = cal.adding(c.unit, c.amount, c.from);
        ASSERT_TRUE(result.has_value());
        // A quarter of an hour is not a whole number of elapsedHours, so the minute row is judged
        // by its wall time alone: 01:50 EST plus 15 minutes skips the missing hour and reads
        // 03:05.
        if (c.unit != CalendarUnit::Minute) {
            EXPECT_EQ(result->micros - c.from.micros, c.elapsedHours * kHour) << int(c.unit) << " " << c.amount;
        }
        EXPECT_EQ(ymdhm(cal, *result), c.wall) << int(c.unit) << " " << c.amount;
    }
}

TEST(Calendar, MonthAndYearStepsClampToMonthEnd)
{
    const Calendar cal(kNewYork);
    struct Case {
        int y, m, d;
        CalendarUnit unit;
        int amount;
        int ey, em, ed;
    };
    // Clamping applies to the final month only. 31 January plus three months is 30 April; stepping
    // month by month through 28 February would lose days and end on 28 April.
    const Case cases[] = {
        {2025, 1, 31, CalendarUnit::Month, 1, 2025, 2, 28},  {2024, 1, 31, CalendarUnit::Month, 1, 2024, 2, 29},
        {2025, 1, 31, CalendarUnit::Month, 3, 2025, 4, 30},  {2025, 3, 31, CalendarUnit::Month, -1, 2025, 2, 28},
        {2025, 12, 15, CalendarUnit::Month, 1, 2026, 1, 15}, {2024, 2, 29, CalendarUnit::Year, 1, 2025, 2, 28},
        {2024, 2, 29, CalendarUnit::Year, 4, 2028, 2, 29},
    };
    for (const Case& c : cases) {
        const auto result = cal.adding(c.unit, c.amount, at(cal, c.y, c.m, c.d, 18, 45));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(ymdhm(cal, *result), std::make_tuple(c.ey, c.em, c.ed, 18, 45))
            << c.y << "-" << c.m << "-" << c.d << " + " << c.amount;
    }
}

TEST(Calendar, AddingKeepsMicrosecondsAndRefusesImpossibleDates)
{
    const Calendar cal(kNewYork);
    const Timestamp t = at(cal, 2026, 3, 7, 9, 30).addMicros(123'456);
    // The last three digits, 456, are below a millisecond. Arithmetic done in whole milliseconds
    // has to carry them across, or this would read 123,000.
    EXPECT_EQ(cal.adding(CalendarUnit::Day, 1, t)->micros % 1'000'000, 123'456);
    EXPECT_EQ(cal.adding(CalendarUnit::Year, 2'000'000'000, t), std::nullopt);
    // 2^40 days fits neither in 32 bits nor, as microseconds, in 64. The answer must be empty, not
    // a wrapped date.
    EXPECT_EQ(cal.adding(CalendarUnit::Day, qint64(1) << 40, t), std::nullopt);
}

TEST(Calendar, BuildsDatesLeniently)
{
    const Calendar cal(kNewYork);
    struct Case {
        DateComponents in;
        std::tuple<int, int, int, int, int> wall;
    };
    // Parts out of range roll over into the next larger unit. Day 0 is the last day of the month
    // before, month 0 is December of the year before, and 30 February becomes 2 March in 2025 but
    // 1 March in the leap year 2024.
    const Case cases[] = {
        {{2025, 13, 1}, {2026, 1, 1, 0, 0}},
        {{2025, 1, 32}, {2025, 2, 1, 0, 0}},
        {{2025, 3, 0}, {2025, 2, 28, 0, 0}},
        {{2025, 2, 30}, {2025, 3, 2, 0, 0}},
        {{2024, 2, 30}, {2024, 3, 1, 0, 0}},
        {{2025, 0, 10}, {2024, 12, 10, 0, 0}},
        {{2025, 5, 31, 24, 0}, {2025, 6, 1, 0, 0}},
        {{2025, 5, 31, 9, 75}, {2025, 5, 31, 10, 15}},
        // 02:30 does not exist on the spring-forward day; it is read with the
        // offset in force before the change, landing at 03:30 EDT.
        {{2026, 3, 8, 2, 30}, {2026, 3, 8, 3, 30}},
        // Missing parts: month and day 1, time 00:00.
        {{2026, std::nullopt, std::nullopt}, {2026, 1, 1, 0, 0}},
        {{2026, 7, std::nullopt, 14}, {2026, 7, 1, 14, 0}},
    };
    for (const Case& c : cases) {
        const auto t = cal.date(c.in);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(ymdhm(cal, *t), c.wall)
            << c.in.year.value_or(-1) << "-" << c.in.month.value_or(-1) << "-" << c.in.day.value_or(-1);
    }
    EXPECT_EQ(cal.date({2026, 3, 5, 12, 0, 0}), utc(2026, 3, 5, 17));
    // A missing year is read as 1970. The time defaults to midnight in New York, which is 05:00
    // UTC.
    EXPECT_EQ(cal.date({std::nullopt, 3, 5}), utc(1970, 3, 5, 5));
}

TEST(Calendar, WeekdaysAndWeekNumbers)
{
    mk::test::TimeZonePin pin(kNewYork);
    const Calendar cal;
    // 2026-03-01 is a Sunday.
    for (int day = 1; day <= 7; ++day)
        EXPECT_EQ(cal.weekday(at(cal, 2026, 3, day, 12)), day);
    EXPECT_EQ(cal.fields(at(cal, 2026, 3, 6, 12)).weekday, 6);
    EXPECT_EQ(cal.firstWeekday(), 1);

    // Week numbering follows the locale: 2027-01-01 (a Friday) is in week 1
    // in the US but in ISO week 53 of 2026 in Germany.
    const Calendar german(kNewYork, QStringLiteral("de_DE"));
    // Weekdays count from Sunday as 1, so 2 is Monday.
    EXPECT_EQ(german.firstWeekday(), 2);
    EXPECT_EQ(cal.fields(at(cal, 2027, 1, 1, 12)).weekOfYear, 1);
    // ISO gives a week to the year holding at least four of its days. The week of 28 December to 3
    // January has four in 2026, so it is still week 53.
    EXPECT_EQ(german.fields(at(cal, 2027, 1, 1, 12)).weekOfYear, 53);
}

TEST(Calendar, WeekdayNumberingsConvert)
{
    // calendar (Sunday = 1) -> Monday-first
    const std::pair<int, int> pairs[] = {{1, 7}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
    for (auto [sundayFirst, mondayFirst] : pairs) {
        EXPECT_EQ(mk::mondayFirstWeekday(sundayFirst), mondayFirst);
        EXPECT_EQ(mk::calendarWeekday(mondayFirst), sundayFirst);
    }
    // Values outside 1 to 7 give 0, which is no weekday in either numbering. They are not wrapped,
    // so 8 does not pass for a valid day.
    for (int outside : {0, 8, -1}) {
        EXPECT_EQ(mk::mondayFirstWeekday(outside), 0);
        EXPECT_EQ(mk::calendarWeekday(outside), 0);
    }
}

TEST(Calendar, DayDifferencesCountCalendarDays)
{
    const Calendar cal(kNewYork);
    struct Case {
        Timestamp from, to;
        qint64 days;
    };
    // What counts is the number of midnights crossed, not the hours passed. 23:59 to 00:01 is one
    // day after two minutes, 00:00 to 23:59 is none, and 10 March 08:00 back to 1 March 20:00 is
    // -9 although less than nine full days lie between.
    const Case cases[] = {
        {at(cal, 2026, 3, 7, 23, 59), at(cal, 2026, 3, 8, 0, 1), 1},
        {at(cal, 2026, 3, 8, 0, 0), at(cal, 2026, 3, 8, 23, 59), 0},
        {at(cal, 2026, 3, 7, 12), at(cal, 2026, 3, 10, 11), 3}, // across spring forward
        {at(cal, 2026, 10, 31, 0), at(cal, 2026, 11, 2, 23), 2}, // across fall back
        {at(cal, 2026, 3, 10, 8), at(cal, 2026, 3, 1, 20), -9},
        {at(cal, 2025, 12, 31, 22), at(cal, 2026, 1, 1, 1), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cal.daysBetween(c.from, c.to), c.days);
        EXPECT_EQ(cal.isSameDay(c.from, c.to), c.days == 0);
    }
    // Same instants, different zones: different days.
    EXPECT_FALSE(Calendar(QStringLiteral("Asia/Tokyo")).isSameDay(utc(2026, 3, 5, 14), utc(2026, 3, 5, 16)));
    // The two instants are 09:00 and 11:00 in New York, but 23:00 and 01:00 in Tokyo.
    EXPECT_TRUE(cal.isSameDay(utc(2026, 3, 5, 14), utc(2026, 3, 5, 16)));
}

TEST(Calendar, DaysInMonth)
{
    const Calendar cal(kNewYork);
    EXPECT_EQ(cal.daysInMonth(at(cal, 2024, 2, 10)), 29);
    EXPECT_EQ(cal.daysInMonth(at(cal, 2025, 2, 10)), 28);
    // 2100 is divisible by 100 but not by 400, so it is not a leap year.
    EXPECT_EQ(cal.daysInMonth(at(cal, 2100, 2, 10)), 28);
    // In UTC this instant is already 1 May, a month of 31 days, so 30 shows that the month is
    // taken in the calendar's zone.
    EXPECT_EQ(cal.daysInMonth(at(cal, 2025, 4, 30, 23, 59)), 30);
    EXPECT_EQ(cal.daysInMonth(at(cal, 2025, 12, 1)), 31);
}

TEST(Calendar, SharedBetweenThreads)
{
    const Calendar cal(kNewYork);
    const Timestamp from = at(cal, 2026, 1, 31, 8);
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 500; ++n) {
                // The amount alternates between one and two months, and i shifts the pattern so
                // that neighbouring threads ask for different months at the same n. If calls
                // shared working state, a thread expecting 28 February could read 31 March.
                const auto next = cal.adding(CalendarUnit::Month, 1 + (n + i) % 2, from);
                const DateFields f = cal.fields(*next);
                const bool ok = (n + i) % 2 == 0 ? (f.month == 2 && f.day == 28) : (f.month == 3 && f.day == 31);
                if (!ok || f.hour != 8)
                    ++wrong;
            }
        });
    }
    // The threads hold references to locals of this test, so they must end before those go away
    // and before the count is read.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
