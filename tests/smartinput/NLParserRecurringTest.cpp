/*
 * Checks how NLParser::parseRecurring reads repeat phrases, one table row per text. A found phrase
 * gives a rule, a chip, sometimes a first date, and the text left over; describeRule flattens the
 * rule to a short string, so one comparison covers frequency, interval and weekdays. The loop
 * parses with the row's own today and skipped phrases, then expects either the full set or nothing
 * but the remaining text. Rows do not depend on one another, so their order carries no meaning.
 */
#include "smartinput/NLParser.h"

#include "SmartInputTestSupport.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

class ParseRecurringTest : public ParserTest {};

// "daily 1", "weekly 2 [1]": frequency, interval and weekdays of a rule.
QString describeRule(const std::optional<RecurringRule>& rule)
{
    if (!rule)
        return QStringLiteral("none");
    // Indexed by the numeric value of the frequency, so the order must follow the enumerators,
    // starting at 0 with daily. A frequency added to the enum needs a name here, or the lookup
    // reads past the array.
    static const char* names[] = {"daily", "weekly", "monthly", "yearly"};
    QString out = QLatin1String(names[int(rule->frequency)]) + QLatin1Char(' ') + QString::number(rule->interval);
    // Absent for plain units: every 2 weeks gives weekly 2, whereas every other fri gives weekly 2
    // [5]. Days count from Monday as 1 to Sunday as 7, printed in the order the rule holds them.
    if (rule->daysOfWeek) {
        QStringList days;
        for (qint64 d : *rule->daysOfWeek)
            days << QString::number(d);
        out += QStringLiteral(" [") + days.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // No row expects this suffix, so a rule that came back with an end date would fail its
    // comparison.
    if (rule->endDate)
        out += QStringLiteral(" until");
    return out;
}

// Filled by position; today stands last because its default lets most rows leave it out.
struct RecurringRow {
    QString text;
    QStringList skipping;
    QString rule; // describeRule, "none" when no phrase
    // Depends on the interval and on the kind of phrase: every 1 week becomes Weekly, every 2
    // weeks keeps its number, and every 2 jul 4 becomes Every 2yr Jul 4.
    QString label;
    QString matchedText;
    // The first date on or after today for phrases that name a day. Plain units and single words
    // give none, so every weekday has one and weekdays has not.
    QString suggested; // "yyyy-MM-dd" or empty for none
    QString remaining;
    std::array<int, 3> today = {2025, 3, 5}; // a Wednesday
};

TEST_F(ParseRecurringTest, RecognisesEveryRecurrenceForm)
{
    // Today counts as a first date, unlike for a bare weekday in parseDate: ev monday on Monday 10
    // March starts that same day. Days beyond the end of a month run over: every 31st on 10 April
    // gives 1 May, as April has 30 days, and every feb 31 gives 3 March 2026. A month and day wins
    // over a unit that stands before it, as in every week, every jan 5. A number too large to read
    // counts as 1, while 0 cancels the match.
    const RecurringRow rows[] = {
        // Units.
        {"every day", {}, "daily 1", "Daily", "every day", "", ""},
        {"every other day", {}, "daily 2", "Every other day", "every other day", "", ""},
        {"every 3 days", {}, "daily 3", "Every 3 days", "every 3 days", "", ""},
        {"every 1 week", {}, "weekly 1", "Weekly", "every 1 week", "", ""},
        {"every 2 weeks", {}, "weekly 2", "Every 2 weeks", "every 2 weeks", "", ""},
        {"every other month", {}, "monthly 2", "Every other month", "every other month", "", ""},
        {"every 5 years", {}, "yearly 5", "Every 5 years", "every 5 years", "", ""},
        {"every other 3 days", {}, "daily 3", "Every other day", "every other 3 days", "", ""},
        {"every other 1 week", {}, "weekly 1", "Weekly", "every other 1 week", "", ""},
        {"Review Every Other Week", {}, "weekly 2", "Every other week", "every other week", "", "Review"},
        {"Plan every   2   weeks now", {}, "weekly 2", "Every 2 weeks", "every   2   weeks", "", "Plan  now"},
        {"every 99999999999999999999 days", {}, "daily 1", "Daily", "every 99999999999999999999 days", "", ""},
        // Weekdays, weekends and named days, with their first date.
        {"ev monday", {}, "weekly 1 [1]", "Every Mon", "ev monday", "2025-03-10", ""},
        {"ev monday", {}, "weekly 1 [1]", "Every Mon", "ev monday", "2025-03-10", "", {2025, 3, 10}},
        {"every other fri", {}, "weekly 2 [5]", "Every other Fri", "every other fri", "2025-03-07", ""},
        {"every 2 tuesday", {}, "weekly 2 [2]", "Every 2 Tues", "every 2 tuesday", "2025-03-11", ""},
        {"every TUE", {}, "weekly 1 [2]", "Every Tue", "every tue", "2025-03-11", ""},
        {"every sunday", {}, "weekly 1 [7]", "Every Sun", "every sunday", "2025-03-09", ""},
        {"every weekday", {}, "weekly 1 [1,2,3,4,5]", "Weekdays", "every weekday", "2025-03-05", ""},
        {"every weekday", {}, "weekly 1 [1,2,3,4,5]", "Weekdays", "every weekday", "2025-03-10", "", {2025, 3, 8}},
        {"every other weekend", {}, "weekly 1 [6,7]", "Weekends", "every other weekend", "2025-03-08", ""},
        {"every monday and friday", {}, "weekly 1 [1]", "Every Mon", "every monday", "2025-03-10", "and friday"},
        // Month and day.
        {"every jan 15", {}, "yearly 1", "Yearly Jan 15", "every jan 15", "2026-01-15", ""},
        {"every other dec 25", {}, "yearly 2", "Every other Dec 25", "every other dec 25", "2025-12-25", ""},
        {"every 2 jul 4", {}, "yearly 2", "Every 2yr Jul 4", "every 2 jul 4", "2025-07-04", ""},
        {"every september 3", {}, "yearly 1", "Yearly Sep 3", "every september 3", "2025-09-03", ""},
        {"every mar 5", {}, "yearly 1", "Yearly Mar 5", "every mar 5", "2025-03-05", ""},
        {"every feb 31", {}, "yearly 1", "Yearly Feb 31", "every feb 31", "2026-03-03", ""},
        {"every week, every jan 5", {}, "yearly 1", "Yearly Jan 5", "every jan 5", "2026-01-05", "every week,"},
        {"every jan 32", {}, "none", "", "", "", "every jan 32"},
        {"every jan 0", {}, "none", "", "", "", "every jan 0"},
        {"every jan 15 daily", {"every jan 15"}, "daily 1", "Daily", "daily", "", "every jan 15"},
        // Ordinal day of the month.
        {"every 15th", {}, "monthly 1", "Monthly 15th", "every 15th", "2025-03-15", ""},
        {"every 15th", {}, "monthly 1", "Monthly 15th", "every 15th", "2025-04-15", "", {2025, 3, 20}},
        {"every other 1ST", {}, "monthly 2", "Every other 1st", "every other 1st", "2025-04-01", ""},
        {"every 05th", {}, "monthly 1", "Monthly 5th", "every 05th", "2025-03-05", ""},
        {"every 2st", {}, "monthly 1", "Monthly 2st", "every 2st", "2025-04-02", ""},
        {"every 31st", {}, "monthly 1", "Monthly 31st", "every 31st", "2025-05-01", "", {2025, 4, 10}},
        {"every 32nd", {}, "none", "", "", "", "every 32nd"},
        // Single words.
        {"daily", {}, "daily 1", "Daily", "daily", "", ""},
        {"Biweekly sync", {}, "weekly 2", "Every other week", "biweekly", "", "sync"},
        {"bimonthly", {}, "monthly 2", "Every other month", "bimonthly", "", ""},
        {"annually", {}, "yearly 1", "Yearly", "annually", "", ""},
        {"weekdays", {}, "weekly 1 [1,2,3,4,5]", "Weekdays", "weekdays", "", ""},
        {"weekends", {}, "weekly 1 [6,7]", "Weekends", "weekends", "", ""},
        {"weekly review, then daily", {}, "daily 1", "Daily", "daily", "", "weekly review, then"},
        {"daily weekly", {"daily"}, "weekly 1", "Weekly", "weekly", "", "daily"},
        {"every month on the 3rd", {}, "monthly 1", "Monthly", "every month", "", "on the 3rd"},
        {"monthly on the 3rd", {}, "monthly 1", "Monthly", "monthly", "", "on the 3rd"},
        {"every day every week", {}, "daily 1", "Daily", "every day", "", "every week"},
        // Not phrases.
        {"everyday", {}, "none", "", "", "", "everyday"},
        {"every mondays", {}, "none", "", "", "", "every mondays"},
        {"every sept 5", {}, "none", "", "", "", "every sept 5"},
        // A skipped unit phrase keeps the single words from being read too.
        {"every monday daily", {"every monday"}, "none", "", "", "", "every monday daily"},
        // An interval below 1 names no repetition.
        {"every 0 days", {}, "none", "", "", "", "every 0 days"},
        {"every other 0 weeks", {}, "none", "", "", "", "every other 0 weeks"},
        {"every 0 monday", {}, "none", "", "", "", "every 0 monday"},
        {"every 0 jan 5", {}, "none", "", "", "", "every 0 jan 5"},
    };
    for (const RecurringRow& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const Timestamp today = at(row.today[0], row.today[1], row.today[2]);
        const NLParser::RecurringMatch m = NLParser::parseRecurring(row.text, skipSet(row.skipping), today, calendar);
        EXPECT_EQ(describeRule(m.rule), row.rule);
        // Without a rule there must be neither a chip nor a first date, so a phrase is recognised
        // as a whole or not at all.
        if (row.rule == QLatin1String("none")) {
            EXPECT_FALSE(m.chip);
            EXPECT_FALSE(m.suggestedDate);
        } else {
            ASSERT_TRUE(m.chip);
            EXPECT_EQ(describe(*m.chip), kRepeatEmoji + "|" + row.label + "|recurring|" + row.matchedText);
            // A missing first date is expected to print as none, so the row's empty string is
            // translated before comparing.
            EXPECT_EQ(show(m.suggestedDate), row.suggested.isEmpty() ? "none" : row.suggested + " 00:00");
        }
        // The matched phrase goes and the spaces around it stay unless they end up at an edge:
        // Plan every 2 weeks now, written with extra spaces inside the phrase, leaves two spaces
        // between Plan and now.
        EXPECT_EQ(m.remaining, row.remaining);
    }
}

} // namespace
} // namespace mk::test
