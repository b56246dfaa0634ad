/*
 * Runs a table of short texts through NLParser::parseDate and checks the date, the chip shown for
 * it and the text left over. Each row brings its own today, so relative phrases such as next month
 * have a fixed answer, and its own set of phrases to skip. The loop parses once per row, then
 * branches on whether a date is expected, and compares the remaining text in both cases. Rows
 * share no state, so a new form needs just a new row.
 */
#include "smartinput/NLParser.h"

#include "SmartInputTestSupport.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Filled by position, so the field order must match the braces in the table. A row that expects no
// date leaves date, label and matchedText empty.
struct DateRow {
    QString text;
    std::array<int, 3> today; // year, month, day
    // Phrases the parser must pass over, written in lower case like matchedText. With next friday
    // skipped, the same text still yields the plain friday and leaves next behind.
    QStringList skipping;
    QString date; // "yyyy-MM-dd", or empty for none
    // Built from the reading, not always copied from the text: in 03 days is labelled In 3 days,
    // while 03/05 keeps its zeros.
    QString label; // chip label
    QString matchedText;
    QString remaining;
};

class ParseDateTest : public ParserTest {};

TEST_F(ParseDateTest, RecognisesEveryDateForm)
{
    const std::array<int, 3> wed{2025, 3, 5}, thu{2025, 3, 6}, fri{2025, 3, 7}, sat{2025, 3, 8};
    // On Thursday 6 March friday is the 7th and next friday the 14th; on Friday the 7th they are
    // the 14th and the 21st, since today does not count as the coming Friday. Adding months stops
    // at the last day of the month (31 January gives 28 February), but 2/30 runs over: two days
    // past 28 February 2025 is 2 March, one day past 29 February 2024 is 1 March.
    const DateRow rows[] = {
        // Keywords, table order deciding between two of them.
        {"today", wed, {}, "2025-03-05", "Today", "today", ""},
        {"Call mom Tomorrow", wed, {}, "2025-03-06", "Tomorrow", "tomorrow", "Call mom"},
        {"tmrw", wed, {}, "2025-03-06", "Tomorrow", "tmrw", ""},
        {"tmw", wed, {}, "2025-03-06", "Tomorrow", "tmw", ""},
        {"tomorrow or today", wed, {}, "2025-03-05", "Today", "today", "tomorrow or"},
        {"today, mar 5", wed, {}, "2025-03-05", "Today", "today", ", mar 5"},
        {"tomorrow tmrw", wed, {"tomorrow"}, "2025-03-06", "Tomorrow", "tmrw", "tomorrow"},
        {"next week", wed, {}, "2025-03-12", "Next week", "next week", ""},
        {"next month", {2025, 1, 31}, {}, "2025-02-28", "Next month", "next month", ""},
        {"End Of Month", {2025, 2, 28}, {}, "2025-02-28", "End of month", "end of month", ""},
        {"eom", wed, {}, "2025-03-31", "End of month", "eom", ""},
        {"end  of month", wed, {}, "", "", "", "end  of month"},
        // The day before the change to summer time: tomorrow starts at 00:00 still.
        {"tomorrow", sat, {}, "2025-03-09", "Tomorrow", "tomorrow", ""},
        // In N days, weeks, months.
        {"in 0 days", wed, {}, "2025-03-05", "In 0 days", "in 0 days", ""},
        {"In 1 Week", wed, {}, "2025-03-12", "In 1 week", "in 1 week", ""},
        {"in 03 days", wed, {}, "2025-03-08", "In 3 days", "in 03 days", ""},
        {"in 2 months", {2025, 12, 31}, {}, "2026-02-28", "In 2 months", "in 2 months", ""},
        {"in 1 day", wed, {"in 1 day"}, "", "", "", "in 1 day"},
        {"in 2\tdays", wed, {}, "", "", "", "in 2\tdays"},
        // Weekday with "this" or "next", and bare.
        {"friday", thu, {}, "2025-03-07", "Friday", "friday", ""},
        {"this friday", thu, {}, "2025-03-07", "Friday", "this friday", ""},
        {"next friday", thu, {}, "2025-03-14", "Next Friday", "next friday", ""},
        {"friday", fri, {}, "2025-03-14", "Friday", "friday", ""},
        {"this fri", fri, {}, "2025-03-14", "Friday", "this fri", ""},
        {"next friday", fri, {}, "2025-03-21", "Next Friday", "next friday", ""},
        {"friday", sat, {}, "2025-03-14", "Friday", "friday", ""},
        {"next friday", sat, {}, "2025-03-21", "Next Friday", "next friday", ""},
        {"fri", wed, {}, "2025-03-07", "Friday", "fri", ""},
        {"Sunday", sat, {}, "2025-03-09", "Sunday", "sunday", ""},
        {"next friday", wed, {"next friday"}, "2025-03-07", "Friday", "friday", "next"},
        {"Sit in the sun", wed, {}, "2025-03-09", "Sunday", "sun", "Sit in the"},
        {"Sit in the sun", wed, {"sun"}, "", "", "", "Sit in the sun"},
        {"sunny monday", wed, {}, "2025-03-10", "Monday", "monday", "sunny"},
        // "by" before a date word goes with the date.
        {"Pay rent by friday", wed, {}, "2025-03-07", "Friday", "friday", "Pay rent"},
        {"Stand by me by friday", wed, {}, "2025-03-07", "Friday", "friday", "Stand by me by"},
        {"Pay by income tomorrow", wed, {}, "2025-03-06", "Tomorrow", "tomorrow", "Pay income"},
        {"Stand by income", wed, {}, "", "", "", "Stand income"},
        // Month and day, rolling into next year once passed.
        {"mar 5", {2025, 3, 6}, {}, "2026-03-05", "Mar 5", "mar 5", ""},
        {"mar 5", wed, {}, "2025-03-05", "Mar 5", "mar 5", ""},
        {"Party September 30", wed, {}, "2025-09-30", "Sep 30", "september 30", "Party"},
        {"may 1", wed, {}, "2025-05-01", "May 1", "may 1", ""},
        {"march 05", wed, {}, "2025-03-05", "Mar 5", "march 05", ""},
        {"jan 45", wed, {}, "", "", "", "jan 45"},
        {"dec 25", wed, {"dec 25"}, "", "", "", "dec 25"},
        // Month/day in figures.
        {"3/5", {2025, 3, 6}, {}, "2026-03-05", "3/5", "3/5", ""},
        {"due 03/05", wed, {}, "2025-03-05", "03/05", "03/05", "due"},
        {"2/30", {2025, 1, 10}, {}, "2025-03-02", "2/30", "2/30", ""},
        {"2/30", {2024, 1, 10}, {}, "2024-03-01", "2/30", "2/30", ""},
        {"13/1", wed, {}, "", "", "", "13/1"},
        {"3/15", wed, {"3/15"}, "", "", "", "3/15"},
        {"Buy milk", wed, {}, "", "", "", "Buy milk"},
    };
    for (const DateRow& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const Timestamp today = at(row.today[0], row.today[1], row.today[2]);
        const NLParser::DateMatch m = NLParser::parseDate(row.text, today, calendar, skipSet(row.skipping));
        if (row.date.isEmpty()) {
            EXPECT_FALSE(m.date);
            EXPECT_FALSE(m.chip);
        } else {
            EXPECT_EQ(show(m.date), row.date + " 00:00");
            // Ends the whole test when the chip is missing, because the next line dereferences it;
            // later rows then do not run.
            ASSERT_TRUE(m.chip);
            EXPECT_EQ(describe(*m.chip), kDayEmoji + "|" + row.label + "|date|" + row.matchedText);
        }
        // Checked for both kinds of row, as the text can change without a date: Stand by income
        // yields none but comes back as Stand income.
        EXPECT_EQ(m.remaining, row.remaining);
    }
}

} // namespace
} // namespace mk::test
