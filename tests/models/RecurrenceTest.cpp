/*
 * Checks which date a RecurringRule gives after a known one, from calendar cases with exact
 * answers to extreme input where just the direction counts. The tests pin the process time zone
 * first, since nextOccurrence() without a calendar argument depends on it and the expected wall
 * times are written for that zone. Two properties matter to callers that loop: an answer is
 * strictly later than its input, and an absent answer ends the series.
 */
#include "ModelTestSupport.h"
#include "models/RecurringRule.h"
#include "platform/Calendar.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>
#include <limits>

using namespace mk;
using namespace mk::test;

namespace {

using F = RecurringFrequency;

// Defaults to every single unit with no weekdays and no end, so a case names just what it tests.
RecurringRule rule(F frequency, qint64 interval = 1, std::optional<QList<qint64>> days = std::nullopt,
                   std::optional<Timestamp> endDate = std::nullopt)
{
    return RecurringRule{frequency, interval, std::move(days), endDate};
}

} // namespace

TEST(Recurrence, NextOccurrenceTable)
{
    TimeZonePin pin(QStringLiteral("America/New_York"));
    struct Case {
        const char* name;
        RecurringRule rule;
        Timestamp after;
        std::optional<Timestamp> expected;
    };
    // Steps follow the calendar, not a fixed number of hours: 9:00 on March 8 leads to 9:00 on
    // March 9 although the clocks move in between, and 2:30, which does not exist on March 9,
    // becomes 3:30. Months clamp to their last day. Weekdays run from 1 for Monday to 7 for
    // Sunday, in any list order. The end date is compared with the input date, not the answer: an
    // end one second after the input still yields the next day, while an equal one yields nothing.
    const Case cases[] = {
        {"daily across the spring DST change keeps the wall time", rule(F::daily), at(2025, 3, 8, 9, 0),
         at(2025, 3, 9, 9, 0)},
        {"daily across the autumn DST change keeps the wall time", rule(F::daily), at(2025, 11, 1, 9, 0),
         at(2025, 11, 2, 9, 0)},
        {"daily into a skipped hour lands after the gap", rule(F::daily), at(2025, 3, 8, 2, 30), at(2025, 3, 9, 3, 30)},
        {"every third day", rule(F::daily, 3), at(2025, 2, 27, 18, 15), at(2025, 3, 2, 18, 15)},
        {"monthly from January 31 clamps to February 28", rule(F::monthly), at(2025, 1, 31, 10, 0),
         at(2025, 2, 28, 10, 0)},
        {"monthly in a leap year clamps to February 29", rule(F::monthly), at(2024, 1, 31, 10, 0),
         at(2024, 2, 29, 10, 0)},
        {"every two months over the year end", rule(F::monthly, 2), at(2025, 12, 31, 8, 0), at(2026, 2, 28, 8, 0)},
        {"monthly from March 31 to April 30", rule(F::monthly), at(2025, 3, 31, 23, 59), at(2025, 4, 30, 23, 59)},
        {"yearly from a leap day", rule(F::yearly), at(2024, 2, 29, 7, 0), at(2025, 2, 28, 7, 0)},
        {"weekly without days across DST", rule(F::weekly), at(2025, 3, 3, 9, 0), at(2025, 3, 10, 9, 0)},
        {"weekly with an empty day list", rule(F::weekly, 2, QList<qint64>{}), at(2025, 3, 3, 9, 0),
         at(2025, 3, 17, 9, 0)},
        {"Monday and Thursday after a Monday", rule(F::weekly, 1, QList<qint64>{1, 4}), at(2025, 3, 3, 9, 0),
         at(2025, 3, 6, 9, 0)},
        {"Monday and Thursday after a Thursday", rule(F::weekly, 1, QList<qint64>{4, 1}), at(2025, 3, 6, 9, 0),
         at(2025, 3, 10, 9, 0)},
        {"Sunday after a Sunday", rule(F::weekly, 1, QList<qint64>{7}), at(2025, 3, 2, 12, 0), at(2025, 3, 9, 12, 0)},
        {"Sunday after a Saturday", rule(F::weekly, 1, QList<qint64>{7}), at(2025, 3, 1, 12, 0), at(2025, 3, 2, 12, 0)},
        {"every second Monday", rule(F::weekly, 2, QList<qint64>{1}), at(2025, 3, 3, 9, 0), at(2025, 3, 17, 9, 0)},
        {"every third Monday from Monday the 1st", rule(F::weekly, 3, QList<qint64>{1}), at(2025, 9, 1, 9, 0),
         at(2025, 9, 22, 9, 0)},
        {"days outside 1 to 7 fall back to whole weeks", rule(F::weekly, 2, QList<qint64>{0, 8}), at(2025, 3, 3, 9, 0),
         at(2025, 3, 17, 9, 0)},
        {"end date equal to the date", rule(F::daily, 1, std::nullopt, at(2025, 3, 3, 9, 0)), at(2025, 3, 3, 9, 0),
         std::nullopt},
        {"end date before the date", rule(F::weekly, 1, QList<qint64>{1}, at(2025, 1, 1)), at(2025, 3, 3, 9, 0),
         std::nullopt},
        {"end date one second later still gives the next day", rule(F::daily, 1, std::nullopt, at(2025, 3, 3, 9, 0, 1)),
         at(2025, 3, 3, 9, 0), at(2025, 3, 4, 9, 0)},
    };
    const Calendar berlin(QStringLiteral("Europe/Berlin"));
    for (const Case& c : cases) {
        EXPECT_EQ(c.rule.nextOccurrence(c.after), c.expected) << c.name;
        // Passing a default Calendar must match leaving it out, as both follow the pinned zone.
        EXPECT_EQ(c.rule.nextOccurrence(c.after, Calendar()), c.expected) << c.name;
    }
    // The calendar decides the weekday: 03:00 UTC on a Monday is Sunday evening in New York.
    const Timestamp mondayUtc = at(2025, 3, 3, 3, 0, 0, "UTC");
    // In New York the input is Sunday March 2 at 22:00, so the next Monday is the very next day at
    // 22:00. In Berlin it is already Monday at 04:00, so the answer lies a full week ahead: March
    // 10 at 04:00, which is 03:00 UTC.
    EXPECT_EQ(rule(F::weekly, 1, QList<qint64>{1}).nextOccurrence(mondayUtc), at(2025, 3, 3, 22, 0));
    EXPECT_EQ(rule(F::weekly, 1, QList<qint64>{1}).nextOccurrence(mondayUtc, berlin), at(2025, 3, 10, 3, 0, 0, "UTC"));
}

TEST(Recurrence, SubMillisecondPartOfTheDateIsKept)
{
    TimeZonePin pin(QStringLiteral("Europe/Berlin"));
    // Berlin moves its clocks on March 30, so this day has 23 hours from noon to noon. Of the
    // added 123'456 microseconds, the last 456 do not fit a millisecond-based QDateTime and must
    // be carried separately.
    const Timestamp after = at(2025, 3, 29, 12, 0, 0, "Europe/Berlin").addMicros(123'456);
    EXPECT_EQ(rule(F::daily).nextOccurrence(after), at(2025, 3, 30, 12, 0, 0, "Europe/Berlin").addMicros(123'456));
}

TEST(Recurrence, EveryAnswerIsStrictlyLaterOrNothing)
{
    TimeZonePin pin(QStringLiteral("America/New_York"));
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Covers both ends of the 64-bit range and the two values on either side of the signed 32-bit
    // limit, where a narrowing conversion to int would change the number.
    const qint64 intervals[] = {kMin, -1'000'000, -1, 0, 1, 2, 1'000'000, 2'147'483'647, 2'147'483'648, kMax};
    const std::optional<QList<qint64>> dayLists[] = {std::nullopt, QList<qint64>{}, QList<qint64>{3},
                                                     QList<qint64>{0, 9}};
    // Includes a time skipped by the clock change, the year 1, and values one microsecond inside
    // either end of what a Timestamp can hold, where adding a step may overflow.
    const Timestamp dates[] = {at(2025, 3, 8, 2, 30), at(1, 1, 1, 0, 0, 0, "UTC"), Timestamp::fromMicros(kMax - 1),
                               Timestamp::fromMicros(kMin + 1)};
    for (F frequency : allCases<F>()) {
        for (qint64 interval : intervals) {
            for (const auto& days : dayLists) {
                for (Timestamp after : dates) {
                    const auto next = rule(frequency, interval, days).nextOccurrence(after);
                    // No answer is acceptable when the next date cannot be represented. An equal
                    // or earlier answer is not, because a loop that advances a due date would then
                    // stand still or run backwards.
                    if (next) {
                        EXPECT_GT(*next, after) << rawValue(frequency).toStdString() << " interval " << interval
                                                << " after " << after.micros;
                    }
                }
            }
        }
    }
}

TEST(Recurrence, IntervalsBelowOneRepeatEveryUnit)
{
    TimeZonePin pin(QStringLiteral("America/New_York"));
    // A Friday, the last day of January. Intervals of 0, -1 and -52 must all act like 1: weekly
    // gives Friday February 7, weekly on Mondays gives February 3, and monthly clamps to February
    // 28. Day 42 is no weekday, so that list falls back to whole weeks.
    const Timestamp after = at(2025, 1, 31, 9, 0);
    for (qint64 interval : {0, -1, -52}) {
        EXPECT_EQ(rule(F::daily, interval).nextOccurrence(after), at(2025, 2, 1, 9, 0));
        EXPECT_EQ(rule(F::weekly, interval).nextOccurrence(after), at(2025, 2, 7, 9, 0));
        EXPECT_EQ(rule(F::weekly, interval, QList<qint64>{1}).nextOccurrence(after), at(2025, 2, 3, 9, 0));
        EXPECT_EQ(rule(F::weekly, interval, QList<qint64>{42}).nextOccurrence(after), at(2025, 2, 7, 9, 0));
        EXPECT_EQ(rule(F::monthly, interval).nextOccurrence(after), at(2025, 2, 28, 9, 0));
        EXPECT_EQ(rule(F::yearly, interval).nextOccurrence(after), at(2026, 1, 31, 9, 0));
    }
}

TEST(Recurrence, CatchingUpToTodayAlwaysEnds)
{
    TimeZonePin pin(QStringLiteral("America/New_York"));
    const Timestamp today = at(2025, 6, 1);
    for (F frequency : allCases<F>()) {
        for (qint64 interval : {qint64(-3), qint64(0), qint64(1), std::numeric_limits<qint64>::max()}) {
            const RecurringRule r = rule(frequency, interval, QList<qint64>{2, 5});
            std::optional<Timestamp> due = at(2024, 1, 15, 8, 0);
            int steps = 0;
            // Plain daily steps from January 15, 2024 at 8:00 pass June 1, 2025 after 503 rounds,
            // well under the cap. The cap turns an endless loop into a test failure, and an absent
            // answer ends the loop as well, which matters for the largest interval.
            while (due && *due < today && steps < 1000) {
                due = r.nextOccurrence(*due);
                ++steps;
            }
            EXPECT_LT(steps, 1000) << rawValue(frequency).toStdString() << " " << interval;
        }
    }
}
