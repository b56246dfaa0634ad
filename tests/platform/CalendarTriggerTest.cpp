/*
 * Checks how CalendarTrigger finds its next firing time from a partial set of date and time
 * components. Each case gives nextFireDate a trigger, a starting instant and the Berlin zone, and
 * expects the first matching wall-clock time strictly after the start, or nothing. The other tests
 * cover a time skipped by daylight saving, the limits isValid() sets, and how once() takes its
 * components from a date.
 */
#include "platform/CalendarTrigger.h"

#include <gtest/gtest.h>

using mk::CalendarTrigger;
using mk::Timestamp;

namespace {

const QTimeZone berlin("Europe/Berlin");

// Expected and starting times are written as Berlin wall-clock time, so the table stays readable
// across winter and summer offsets.
Timestamp local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return Timestamp::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin));
}

// An empty argument leaves that component open. daily() and once() cover only fixed combinations;
// this builds the others, such as minute only or day only.
CalendarTrigger trigger(std::optional<int> year, std::optional<int> month, std::optional<int> day,
                        std::optional<int> hour, std::optional<int> minute, bool repeats = false)
{
    CalendarTrigger t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.repeats = repeats;
    return t;
}

// Turns a result into Berlin time with its offset, so a failure prints a readable date. ISODate
// has no fractions, so comparisons made through it are exact to the second only.
std::string show(std::optional<Timestamp> t)
{
    return t ? t->toDateTime().toTimeZone(berlin).toString(Qt::ISODate).toStdString() : "none";
}

} // namespace

TEST(CalendarTrigger, NextFireDateMatchesTheSetComponentsInTheZone)
{
    ASSERT_TRUE(berlin.isValid()) << "needs the tzdata package";
    const auto none = std::nullopt;
    struct Case {
        const char* what;
        CalendarTrigger trigger;
        Timestamp after;
        std::optional<Timestamp> expected;
    };
    // Open components above the smallest set one are free to vary, while those below it are pinned
    // to their lowest value: hour 9 alone means 09:00, and day 31 alone means midnight. Day 31
    // after 3 February gives 31 March because February is passed over. Leap day after 1 March 2026
    // has to look as far as 2028, yet 30 February must end with no result instead of searching on.
    const Case cases[] = {
        {"daily, later today", CalendarTrigger::daily(8, 0), local(2026, 1, 10, 7, 59, 59), local(2026, 1, 10, 8, 0)},
        {"daily, exactly now is not next", CalendarTrigger::daily(8, 0), local(2026, 1, 10, 8, 0),
         local(2026, 1, 11, 8, 0)},
        {"daily, passed today", CalendarTrigger::daily(8, 0), local(2026, 1, 10, 17, 0), local(2026, 1, 11, 8, 0)},
        {"daily across the year end", CalendarTrigger::daily(0, 5), local(2026, 12, 31, 23, 0),
         local(2027, 1, 1, 0, 5)},
        {"one-shot ahead", trigger(2026, 3, 15, 14, 30), local(2026, 3, 1, 9, 0), local(2026, 3, 15, 14, 30)},
        {"one-shot passed", trigger(2026, 3, 15, 14, 30), local(2026, 3, 15, 14, 30), none},
        {"one-shot in a later year", trigger(2030, 1, 2, 3, 4), local(2026, 3, 1, 9, 0), local(2030, 1, 2, 3, 4)},
        {"minute only: every hour", trigger(none, none, none, none, 30), local(2026, 5, 5, 10, 45),
         local(2026, 5, 5, 11, 30)},
        {"hour only: minute pinned to 0", trigger(none, none, none, 9, none), local(2026, 5, 5, 9, 0, 1),
         local(2026, 5, 6, 9, 0)},
        {"day only: midnight of the next such day", trigger(none, none, 31, none, none), local(2026, 2, 3, 0, 0),
         local(2026, 3, 31, 0, 0)},
        {"leap day", trigger(none, 2, 29, 12, 0), local(2026, 3, 1, 0, 0), local(2028, 2, 29, 12, 0)},
        {"a day that never exists", trigger(none, 2, 30, 12, 0), local(2026, 1, 1, 0, 0), none},
        {"summer time", CalendarTrigger::daily(12, 0), local(2026, 7, 1, 13, 0), local(2026, 7, 2, 12, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(c.trigger.nextFireDate(c.after, berlin)), show(c.expected)) << c.what;
}

TEST(CalendarTrigger, ASkippedWallClockTimeStillFiresThatDay)
{
    // 02:30 does not exist in Berlin on 29 March 2026.
    const auto next = CalendarTrigger::daily(2, 30).nextFireDate(local(2026, 3, 28, 12, 0), berlin);
    // 02:30 read with the winter offset of +01:00 is 01:30 UTC, which the clock shows as 03:30 at
    // +02:00.
    EXPECT_EQ(show(next), "2026-03-29T03:30:00+02:00");
    ASSERT_TRUE(next);
    // Feeding the result back in must move on to the 30th. The shifted firing at 03:30 already was
    // that day's 02:30, so it may not come up again.
    const auto after = CalendarTrigger::daily(2, 30).nextFireDate(*next, berlin);
    EXPECT_EQ(show(after), show(local(2026, 3, 30, 2, 30)));
}

TEST(CalendarTrigger, ValidityNeedsAComponentAndRanges)
{
    EXPECT_TRUE(CalendarTrigger::daily(23, 59).isValid());
    EXPECT_TRUE(CalendarTrigger::once(QDateTime(QDate(2026, 1, 1), QTime(0, 0))).isValid());
    EXPECT_FALSE(CalendarTrigger().isValid());
    EXPECT_FALSE(CalendarTrigger::daily(24, 0).isValid());
    EXPECT_FALSE(CalendarTrigger::daily(8, 60).isValid());
    EXPECT_FALSE(trigger(std::nullopt, 13, 1, 0, 0).isValid());
    EXPECT_FALSE(trigger(std::nullopt, 1, 0, 0, 0).isValid());
    // A trigger with no components gives no date; it does not match every minute.
    EXPECT_FALSE(CalendarTrigger().nextFireDate(local(2026, 1, 1, 0, 0), berlin));
}

TEST(CalendarTrigger, OnceTakesTheWallClockFields)
{
    const CalendarTrigger t = CalendarTrigger::once(QDateTime(QDate(2026, 4, 5), QTime(13, 45, 59), berlin));
    // The 59 seconds are dropped, not rounded up, so the minute stays 45.
    EXPECT_EQ(t, trigger(2026, 4, 5, 13, 45, false));
}
