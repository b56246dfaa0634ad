/*
 * Checks the figures StatsCalculator derives from a task list, a clock and a time zone: counts per
 * day, week and month, completion rates, the year joined and the start of a streak. A
 * parameterised test pins the zone, sets a fake clock, turns a row's wall-clock times into tasks
 * and compares just the figures that row names. A time can be converted once the zone is pinned,
 * so rows hold plain date parts until the test body runs. Separate tests cover rounding, stored
 * day keys and a clock that moves while the calculator lives.
 */
#include "stats/StatsCalculator.h"
#include "support/ParamNames.h"
#include "support/TimeZonePin.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

namespace mk {
namespace {

// A wall-clock time in the pinned zone.
struct Local {
    // Hour and minute default to 0, so {2025, 6, 16} means the very start of 16 June, which
    // matters for rows that sit on a week or month boundary.
    int year, month, day, hour = 0, minute = 0;
};

// Converts in the zone in force at the call, so a TimeZonePin must already be in scope. The
// optional from date() is dereferenced unchecked: the parts have to form a date the calendar
// accepts.
Timestamp at(const Local& l)
{
    return *Calendar().date({.year = l.year, .month = l.month, .day = l.day, .hour = l.hour, .minute = l.minute});
}

// Times stay Local rather than Timestamp because rows are built outside the test body, where no
// zone is pinned yet.
struct TaskSpec {
    bool completed = false;
    std::optional<Local> completedAt = std::nullopt;
    std::optional<Local> due = std::nullopt;
    // Lies before the June rows' month, so a task without a creation date does not add to
    // createdThisMonth there.
    Local created = {2025, 1, 1};
};

// The figures a case checks; unset ones are not looked at.
struct Figures {
    std::optional<qint64> completedToday = std::nullopt;
    std::optional<qint64> completedThisWeek = std::nullopt;
    std::optional<qint64> totalDueThisWeek = std::nullopt;
    std::optional<qint64> remainingThisWeek = std::nullopt;
    std::optional<qint64> weekCompletionRate = std::nullopt;
    std::optional<qint64> completedThisMonth = std::nullopt;
    std::optional<qint64> createdThisMonth = std::nullopt;
    std::optional<qint64> totalDueThisMonth = std::nullopt;
    std::optional<qint64> monthCompletionRate = std::nullopt;
    std::optional<qint64> totalCompleted = std::nullopt;
    std::optional<QString> memberSinceYear = std::nullopt;
};

struct Case {
    QString name;
    QString zone;
    Local now;
    QList<TaskSpec> tasks;
    Figures expected;
    std::optional<qint64> counterCompleted = std::nullopt;
};

MK_PRINT_ROW_AS(Case, name)

class StatsCalculatorCases : public ::testing::TestWithParam<Case> {};

TEST_P(StatsCalculatorCases, CountsByDayWeekAndMonth)
{
    const Case& c = GetParam();
    // Has to come before the clock and the tasks, as at() depends on it, and stays in scope until
    // the last figure is read.
    test::TimeZonePin pin(c.zone, QStringLiteral("en_US"));
    FakeClock clock(at(c.now));
    // The clock is passed by address and asked when a figure is read, so it must outlive the
    // calculator.
    StatsCalculator stats{{}, std::nullopt, std::nullopt, 0, Calendar(), &clock};
    int n = 0;
    for (const TaskSpec& s : c.tasks) {
        MKTask t;
        t.id = QString::number(++n);
        t.isCompleted = s.completed;
        // Left unset when the row gives no time. Such a completed task counts in totalCompleted
        // and in what is due, but not as completed in a day, week or month.
        if (s.completedAt)
            t.completedAt = at(*s.completedAt);
        if (s.due)
            t.dueDate = at(*s.due);
        t.createdAt = at(s.created);
        stats.tasks.append(t);
    }
    // A present counter wins over the task list even at 0: five completed tasks with a counter of
    // 0 give 0, and without a counter they give 5.
    if (c.counterCompleted)
        stats.statsData = StatsData{
            .totalTasksCompleted = *c.counterCompleted, .totalTasksCreated = 0, .updatedAt = {}};

    const Figures& e = c.expected;
    // EXPECT_EQ does not stop the test, so one run reports each set figure that is wrong, labelled
    // by name.
    const auto check = [](const std::optional<qint64>& want, qint64 got, const char* what) {
        if (want) {
            EXPECT_EQ(got, *want) << what;
        }
    };
    check(e.completedToday, stats.completedToday(), "completedToday");
    check(e.completedThisWeek, stats.completedThisWeek(), "completedThisWeek");
    check(e.totalDueThisWeek, stats.totalDueThisWeek(), "totalDueThisWeek");
    check(e.remainingThisWeek, stats.remainingThisWeek(), "remainingThisWeek");
    check(e.weekCompletionRate, stats.weekCompletionRate(), "weekCompletionRate");
    check(e.completedThisMonth, stats.completedThisMonth(), "completedThisMonth");
    check(e.createdThisMonth, stats.createdThisMonth(), "createdThisMonth");
    check(e.totalDueThisMonth, stats.totalDueThisMonth(), "totalDueThisMonth");
    check(e.monthCompletionRate, stats.monthCompletionRate(), "monthCompletionRate");
    check(e.totalCompleted, stats.totalCompleted(), "totalCompleted");
    if (e.memberSinceYear) {
        EXPECT_EQ(stats.memberSinceYear(), *e.memberSinceYear);
    }
}

const QString berlin = QStringLiteral("Europe/Berlin");
const QString newYork = QStringLiteral("America/New_York");
// A Wednesday, whose week runs from Monday 9 June to the end of Sunday 15 June.
const Local wed11June{2025, 6, 11, 12};

TaskSpec done(Local when, std::optional<Local> due = std::nullopt)
{
    return {.completed = true, .completedAt = when, .due = due};
}
TaskSpec open(Local due)
{
    return {.due = due};
}

// Two rows rule out counting in 24-hour steps. In Berlin the week ending 30 March 2025 lasts 167
// hours, so going back 168 from its end would land at 23:00 on 23 March and include the completion
// at 23:59. In New York 2 November lasts 25 hours, so going back 20 from 20:00 would land at 01:00
// and miss the completion at 00:30.
INSTANTIATE_TEST_SUITE_P(
    Table, StatsCalculatorCases,
    ::testing::Values(
        Case{"no tasks, no counters: all zero and the year 2024",
             berlin,
             wed11June,
             {},
             {.completedToday = 0,
              .completedThisWeek = 0,
              .totalDueThisWeek = 0,
              .remainingThisWeek = 0,
              .weekCompletionRate = 0,
              .completedThisMonth = 0,
              .createdThisMonth = 0,
              .totalDueThisMonth = 0,
              .monthCompletionRate = 0,
              .totalCompleted = 0,
              .memberSinceYear = QStringLiteral("2024")}},
        Case{"midnight parts yesterday from today",
             berlin,
             {2025, 6, 11, 0, 30},
             {done({2025, 6, 10, 23, 59}), done({2025, 6, 11, 0, 0})},
             {.completedToday = 1, .completedThisWeek = 2}},
        Case{"week runs Monday midnight to Sunday night",
             berlin,
             wed11June,
             {open({2025, 6, 15, 23}), open({2025, 6, 16}), open({2025, 6, 8, 23, 59}), open({2025, 6, 9})},
             {.totalDueThisWeek = 2, .remainingThisWeek = 2}},
        Case{"Sunday still belongs to the week begun on Monday",
             newYork,
             {2025, 6, 15, 18},
             {open({2025, 6, 9}), done({2025, 6, 9, 0, 0}), done({2025, 6, 8, 23, 59})},
             {.completedThisWeek = 1, .totalDueThisWeek = 1}},
        Case{"spring-forward week keeps its Monday midnight start",
             berlin,
             {2025, 3, 30, 12},
             {done({2025, 3, 24, 0, 0}), done({2025, 3, 23, 23, 59}), open({2025, 3, 30, 23}), open({2025, 3, 31})},
             {.completedThisWeek = 1, .totalDueThisWeek = 1, .remainingThisWeek = 1}},
        Case{"fall-back day still counts from its midnight",
             newYork,
             {2025, 11, 2, 20},
             {done({2025, 11, 2, 0, 30}), done({2025, 11, 1, 23, 30}), open({2025, 11, 3}), open({2025, 10, 27})},
             {.completedToday = 1, .completedThisWeek = 2, .totalDueThisWeek = 1}},
        Case{"February ends before March 1",
             berlin,
             {2025, 2, 10, 9},
             {open({2025, 3, 1}), open({2025, 2, 28, 23}), open({2025, 2, 1}), open({2025, 1, 31, 23})},
             {.totalDueThisMonth = 2}},
        Case{"leap day belongs to its February",
             berlin,
             {2024, 2, 10, 9},
             {open({2024, 2, 29}), open({2024, 3, 1})},
             {.totalDueThisMonth = 1}},
        Case{"completions outside the due set push the rate past 100",
             berlin,
             wed11June,
             {done({2025, 6, 9, 8}, Local{2025, 6, 10}), done({2025, 6, 10, 8}, Local{2025, 6, 12}),
              done({2025, 6, 11, 8})},
             {.completedThisWeek = 3, .totalDueThisWeek = 2, .weekCompletionRate = 150}},
        Case{"due this week, completed last week: due only",
             berlin,
             wed11June,
             {done({2025, 6, 6, 8}, Local{2025, 6, 13})},
             {.completedThisWeek = 0, .totalDueThisWeek = 1, .remainingThisWeek = 0, .weekCompletionRate = 0}},
        Case{"open task due before the week start is not remaining",
             berlin,
             wed11June,
             {open({2025, 6, 9, 8}), open({2025, 6, 8, 8})},
             {.remainingThisWeek = 1}},
        Case{"completed without a time counts only in the total",
             berlin,
             wed11June,
             {{.completed = true, .due = Local{2025, 6, 11}}},
             {.completedToday = 0,
              .completedThisWeek = 0,
              .totalDueThisWeek = 1,
              .completedThisMonth = 0,
              .totalCompleted = 1}},
        Case{"created this month counts completed tasks too",
             berlin,
             wed11June,
             {{.completed = true, .completedAt = Local{2025, 6, 2}, .created = {2025, 6, 1}},
              {.created = {2025, 5, 31, 23, 59}},
              {.created = {2025, 6, 11}}},
             {.completedThisMonth = 1, .createdThisMonth = 2}},
        Case{"month rate rounds 1 of 8 up to 13",
             berlin,
             wed11June,
             {done({2025, 6, 2}, Local{2025, 6, 2}), open({2025, 6, 20}), open({2025, 6, 21}), open({2025, 6, 22}),
              open({2025, 6, 23}), open({2025, 6, 24}), open({2025, 6, 25}), open({2025, 6, 26})},
             {.monthCompletionRate = 13}},
        Case{"earliest creation gives the year joined",
             berlin,
             wed11June,
             {{.created = {2024, 6, 1}}, {.created = {2023, 12, 31, 23, 30}}},
             {.memberSinceYear = QStringLiteral("2023")}},
        Case{"a counter of 0 wins over five completed tasks",
             berlin,
             wed11June,
             {done({2025, 6, 1}), done({2025, 6, 2}), done({2025, 6, 3}), done({2025, 6, 4}), done({2025, 6, 5})},
             {.totalCompleted = 0},
             0},
        Case{"without counters the completed tasks are counted",
             berlin,
             wed11June,
             {done({2025, 6, 1}), done({2025, 6, 2}), done({2025, 6, 3}), done({2025, 6, 4}), done({2025, 6, 5})},
             {.totalCompleted = 5}}),
    [](const ::testing::TestParamInfo<Case>& row) { return test::paramName(row.index, row.param.name); });

struct Rate {
    qint64 completed, due, percent;
};

TEST(StatsCalculator, CompletionRateRoundsHalvesAwayFromZeroInDoublePrecision)
{
    // 29 of 200 shows the order of the arithmetic: dividing first gives 0.145, which as a double
    // times 100 falls just below 14.5 and rounds to 14, whereas 2900 / 200 would be exactly 14.5
    // and round to 15. 1 of 8 is exactly 12.5 and goes up to 13. With nothing due the rate is 0,
    // even for 3 completed.
    for (const Rate& r : {Rate{1, 3, 33}, Rate{2, 3, 67}, Rate{1, 8, 13}, Rate{5, 8, 63}, Rate{29, 200, 14},
                          Rate{0, 0, 0}, Rate{3, 0, 0}, Rate{3, 2, 150}, Rate{0, 5, 0}})
        EXPECT_EQ(StatsCalculator::completionRate(r.completed, r.due), r.percent) << r.completed << "/" << r.due;
}

TEST(StatsCalculator, StreakStartShowsOnlyAValidDayKey)
{
    test::TimeZonePin pin(QStringLiteral("America/New_York"), QStringLiteral("en_US"));
    const auto startOf = [](std::optional<QString> key) {
        StatsCalculator stats{{}, std::nullopt, std::nullopt, 0, Calendar(), nullptr};
        if (key) {
            stats.streakData = StreakData{};
            stats.streakData->streakStartDate = *key;
        }
        return stats.streakStartDate();
    };
    EXPECT_EQ(startOf(QStringLiteral("2025-03-05")), QStringLiteral("Mar 5, 2025"));
    EXPECT_EQ(startOf(QStringLiteral("2024-12-31")), QStringLiteral("Dec 31, 2024"));
    // 2025-02-30 has the right shape but names no real day, and 2025-03-05T10:00 starts with a
    // valid key but goes on after it, so neither a pattern check nor a prefix parse would be
    // enough.
    for (const QString& bad : {QString(), QStringLiteral("05.03.2025"), QStringLiteral("2025-02-30"),
                               QStringLiteral("2025-03-05T10:00"), QStringLiteral("yesterday")})
        EXPECT_EQ(startOf(bad), std::nullopt) << bad.toStdString();
    EXPECT_EQ(startOf(std::nullopt), std::nullopt);
}

TEST(StatsCalculator, FiguresFollowTheClockAcrossMidnightAndMonthEnd)
{
    test::TimeZonePin pin(QStringLiteral("Europe/Berlin"), QStringLiteral("en_US"));
    FakeClock clock(at({2025, 6, 30, 23, 30}));
    MKTask t;
    t.isCompleted = true;
    t.completedAt = at({2025, 6, 30, 22});
    t.createdAt = at({2025, 6, 30, 21});
    const StatsCalculator stats{{t}, std::nullopt, std::nullopt, 0, Calendar(), &clock};
    EXPECT_EQ(stats.completedToday(), 1);
    EXPECT_EQ(stats.createdThisMonth(), 1);
    // One hour later the day and the month are new but the week, 30 June to 6 July, is the same. A
    // figure cached at the first read would fail here.
    clock.set(at({2025, 7, 1, 0, 30}));
    EXPECT_EQ(stats.completedToday(), 0);
    EXPECT_EQ(stats.completedThisMonth(), 0);
    EXPECT_EQ(stats.createdThisMonth(), 0);
    EXPECT_EQ(stats.completedThisWeek(), 1) << "June 30 is the Monday of the week";
}

} // namespace
} // namespace mk
