/*
 * Feeds whole input lines to NLParser::parse and compares the title, the fields and the chips that
 * come back. The large table fixes how the parsing stages combine: which phrase wins, what a
 * skipped phrase leaves behind, and which words stay in the title. Smaller tests then check when a
 * result counts as having content, that chip ids are fresh, and that dates follow the calendar's
 * zone. The last tests call the parser's word search and month table directly, without the
 * pipeline fixture.
 */
#include "smartinput/NLParser.h"

#include "SmartInputTestSupport.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

class ParsePipelineTest : public ParserTest {
protected:
    // Wednesday 2025-03-05, mid-morning.
    Timestamp reference() const { return at(2025, 3, 5, 10, 30); }
};

QString priorityName(const std::optional<TaskPriority>& p)
{
    if (!p)
        return QStringLiteral("<none>");
    return *p == TaskPriority::high     ? QStringLiteral("high")
           : *p == TaskPriority::medium ? QStringLiteral("medium")
                                        : QStringLiteral("low");
}

// Rows are filled by position, so a field added in the middle would shift the values of the rows
// below. Trailing columns may be left out: {"Buy milk", {}, "Buy milk"} expects no date, time,
// priority, project, recurrence or chips.
struct PipelineRow {
    QString text;
    // Keys are written as chips report their matched text, in lower case: "#work" holds back the
    // typed "#Work", which then stays in the title.
    QStringList skipping;
    QString title;
    QString dueDate = "none"; // "yyyy-MM-dd", or "none"
    QString dueTime = "<none>";
    QString priority = "<none>";
    QString project = "<none>";
    bool recurring = false;
    // The list is compared in order. In the rows, priority comes first, then project, then
    // recurrence, with day and time chips after them.
    QStringList chips = {}; // emoji|label|category|matchedText
};

TEST_F(ParsePipelineTest, ReadsAWholeLineIntoTaskFields)
{
    // The matched text is the mark that was consumed, not the whole run: "Pay rent !!!!" uses
    // three marks and leaves "!" in the title.
    const QString high = kHighEmoji + "|High|priority|!!!";
    const QString medium = kMediumEmoji + "|Medium|priority|!!";
    // Skipping "!!!" lets the shorter mark match, so "Fix sink !!!" becomes medium with one "!"
    // left over; skipping "!!" as well leaves the text whole. A clock time overrides the hour of a
    // part of the day: "tomorrow morning at 7am" gives 07:00, not 09:00. A clock time without a
    // day implies today, through a chip with empty matched text. "every jan 15" suggests
    // 2026-01-15, because that day has passed by 5 March 2025, but an explicit "tomorrow" beats
    // the suggestion and the rule stays.
    const PipelineRow rows[] = {
        {"Buy milk", {}, "Buy milk"},
        // Priority marks.
        {"Pay rent !!!", {}, "Pay rent", "none", "<none>", "high", "<none>", false, {high}},
        {"Pay rent !!!!", {}, "Pay rent !", "none", "<none>", "high", "<none>", false, {high}},
        {"Pay rent !", {}, "Pay rent !"},
        {"Fix sink !!!", {"!!!"}, "Fix sink !", "none", "<none>", "medium", "<none>", false, {medium}},
        {"Fix sink !!!", {"!!!", "!!"}, "Fix sink !!!"},
        {"!! a !!!", {}, "!! a", "none", "<none>", "high", "<none>", false, {high}},
        {"!!!", {}, "!!!", "none", "<none>", "high", "<none>", false, {high}},
        // Project tags: plain, quoted, skipped, lone "#".
        {"Email Ann #Work",
         {},
         "Email Ann",
         "none",
         "<none>",
         "<none>",
         "Work",
         false,
         {kProjectEmoji + "|Work|project|#work"}},
        {"Email Ann #Work", {"#work"}, "Email Ann #Work"},
        {"Plan trip #\"Summer Holiday\"",
         {},
         "Plan trip",
         "none",
         "<none>",
         "<none>",
         "Summer Holiday",
         false,
         {kProjectEmoji + "|Summer Holiday|project|#\"summer holiday\""}},
        {"Do #a-b", {}, "Do -b", "none", "<none>", "<none>", "a", false, {kProjectEmoji + "|a|project|#a"}},
        {"Call Bob #", {}, "Call Bob #", "none", "<none>", "<none>", ""},
        {"#", {}, "#", "none", "<none>", "<none>", ""},
        {"Call Bob #Work #",
         {},
         "Call Bob #",
         "none",
         "<none>",
         "<none>",
         "Work",
         false,
         {kProjectEmoji + "|Work|project|#work"}},
        {"Issue#42", {}, "Issue", "none", "<none>", "<none>", "42", false, {kProjectEmoji + "|42|project|#42"}},
        // Times of day, clock times and the day they imply.
        {"Dinner tonight at 7pm",
         {},
         "Dinner",
         "2025-03-05",
         "19:00",
         "<none>",
         "<none>",
         false,
         {kDayEmoji + "|Tonight|date|tonight", kTimeEmoji + "|7 PM|time|at 7pm"}},
        {"Call mom at 5pm",
         {},
         "Call mom",
         "2025-03-05",
         "17:00",
         "<none>",
         "<none>",
         false,
         {kTimeEmoji + "|5 PM|time|at 5pm", kDayEmoji + "|Today|date|"}},
        {"Gym tomorrow morning at 7am",
         {},
         "Gym",
         "2025-03-06",
         "07:00",
         "<none>",
         "<none>",
         false,
         {kDayEmoji + "|Tomorrow|date|tomorrow morning", kTimeEmoji + "|7 AM|time|at 7am"}},
        {"Report friday night tomorrow",
         {},
         "Report tomorrow",
         "2025-03-07",
         "20:00",
         "<none>",
         "<none>",
         false,
         {kDayEmoji + "|Friday|date|friday night", kTimeEmoji + "|8 PM|time|friday night"}},
        {"Dentist next friday at 10:30",
         {},
         "Dentist",
         "2025-03-14",
         "10:30",
         "<none>",
         "<none>",
         false,
         {kTimeEmoji + "|10:30 AM|time|at 10:30", kDayEmoji + "|Next Friday|date|next friday"}},
        // Recurrence and the day it suggests.
        {"Water plants daily",
         {},
         "Water plants",
         "2025-03-05",
         "<none>",
         "<none>",
         "<none>",
         true,
         {kRepeatEmoji + "|Daily|recurring|daily"}},
        {"Review every jan 15",
         {},
         "Review",
         "2026-01-15",
         "<none>",
         "<none>",
         "<none>",
         true,
         {kRepeatEmoji + "|Yearly Jan 15|recurring|every jan 15"}},
        {"Review every jan 15 tomorrow",
         {},
         "Review",
         "2025-03-06",
         "<none>",
         "<none>",
         "<none>",
         true,
         {kRepeatEmoji + "|Yearly Jan 15|recurring|every jan 15", kDayEmoji + "|Tomorrow|date|tomorrow"}},
        {"Pay rent every month !! #home",
         {},
         "Pay rent",
         "2025-03-05",
         "<none>",
         "medium",
         "home",
         true,
         {medium, kProjectEmoji + "|home|project|#home", kRepeatEmoji + "|Monthly|recurring|every month"}},
        {"Team sync every monday at 9am #Work !!",
         {},
         "Team sync",
         "2025-03-10",
         "09:00",
         "medium",
         "Work",
         true,
         {medium, kProjectEmoji + "|Work|project|#work", kRepeatEmoji + "|Every Mon|recurring|every monday",
          kTimeEmoji + "|9 AM|time|at 9am"}},
        {"every 0 days", {}, "every 0 days"},
        // A line of nothing but phrases keeps its words as the title.
        {"tomorrow",
         {},
         "tomorrow",
         "2025-03-06",
         "<none>",
         "<none>",
         "<none>",
         false,
         {kDayEmoji + "|Tomorrow|date|tomorrow"}},
        {"  tomorrow   !! ",
         {},
         "tomorrow   !!",
         "2025-03-06",
         "<none>",
         "medium",
         "<none>",
         false,
         {medium, kDayEmoji + "|Tomorrow|date|tomorrow"}},
        // Whitespace collapses.
        {"A   b", {}, "A b"},
        {"A\tb\nc", {}, "A b c"},
        {"", {}, ""},
        {" \t ", {}, ""},
        // Links are kept whole and out of the stages' reach.
        {"Read https://example.com/#today tomorrow",
         {},
         "Read https://example.com/#today",
         "2025-03-06",
         "<none>",
         "<none>",
         "<none>",
         false,
         {kDayEmoji + "|Tomorrow|date|tomorrow"}},
        {"Check https://example.com/p?at=5pm&every=day !!",
         {},
         "Check https://example.com/p?at=5pm&every=day",
         "none",
         "<none>",
         "medium",
         "<none>",
         false,
         {medium}},
        {"https://example.com/#work", {}, "https://example.com/#work"},
        // A quoted tag holding a link names the project with the link itself.
        {"Save #\"see https://example.com/X\" now",
         {},
         "Save now",
         "none",
         "<none>",
         "<none>",
         "see https://example.com/X",
         false,
         {kProjectEmoji + "|see https://example.com/X|project|#\"see https://example.com/x\""}},
        {"Save #\"see https://example.com/X\" now",
         {"#\"see https://example.com/x\""},
         "Save #\"see https://example.com/X\" now"},
    };
    for (const PipelineRow& row : rows) {
        // The rows share the same assertions, so the trace is what tells a reader which input
        // failed.
        SCOPED_TRACE(row.text.toStdString());
        const NLParseResult r = NLParser::parse(row.text, reference(), skipSet(row.skipping), calendar);
        EXPECT_EQ(r.title, row.title);
        // The due date is expected at midnight although the reference is 10:30. The hour travels
        // separately: "Call mom at 5pm" gives the date "2025-03-05 00:00" and the time "17:00".
        EXPECT_EQ(show(r.dueDate), row.dueDate == "none" ? row.dueDate : row.dueDate + " 00:00");
        EXPECT_EQ(optionalText(r.dueTime), row.dueTime);
        EXPECT_EQ(priorityName(r.priority), row.priority);
        EXPECT_EQ(optionalText(r.projectQuery), row.project);
        // Only the presence of a rule is compared; what it repeats on shows up here just through
        // the chip label, such as "Yearly Jan 15".
        EXPECT_EQ(r.recurringRule.has_value(), row.recurring);
        EXPECT_EQ(describe(r.chips), row.chips);
        // U+E000 opens the token that maskLinks puts in place of a link. One found in a chip would
        // mean that the link was not restored, which the quoted tag around a link puts to the
        // test.
        for (const NLChipInfo& chip : r.chips)
            EXPECT_FALSE(chip.label.contains(QChar(0xE000)) || chip.matchedText.contains(QChar(0xE000)));
    }
}

// A field counts by being set, not by its text: "Call Bob #" has no chip and an empty project
// query, yet it has content. A due time set by hand is enough too, with the chips still empty.
TEST_F(ParsePipelineTest, HasContentForAnyFieldOrChip)
{
    EXPECT_FALSE(NLParser::parse("Buy milk", reference(), {}, calendar).hasNLContent());
    EXPECT_TRUE(NLParser::parse("Call Bob #", reference(), {}, calendar).hasNLContent());
    EXPECT_TRUE(NLParser::parse("Pay !!", reference(), {}, calendar).hasNLContent());
    NLParseResult empty;
    EXPECT_FALSE(empty.hasNLContent());
    empty.dueTime = QStringLiteral("09:00");
    EXPECT_TRUE(empty.hasNLContent());
}

TEST_F(ParsePipelineTest, EveryRunGivesChipsNewIds)
{
    // Three chips come from two phrases: "!!" gives the priority, and "tonight" gives both a day
    // and a time.
    const NLParseResult a = NLParser::parse("tonight !!", reference(), {}, calendar);
    const NLParseResult b = NLParser::parse("tonight !!", reference(), {}, calendar);
    ASSERT_EQ(a.chips.size(), 3);
    ASSERT_EQ(b.chips.size(), 3);
    QSet<QString> ids;
    for (const NLParseResult* r : {&a, &b}) {
        for (const NLChipInfo& c : r->chips)
            ids.insert(c.id.toString());
    }
    // Six different ids from two runs of three chips show that ids repeat neither within a run nor
    // between runs on the same text.
    EXPECT_EQ(ids.size(), 6);
}

// Only the reference day counts, and it is the day in the calendar's zone.
TEST_F(ParsePipelineTest, TakesTheReferenceDayInTheCalendarsZone)
{
    // 22:00 on Wednesday in New York is already Thursday noon in Tokyo.
    const Timestamp lateEvening = at(2025, 3, 5, 22, 0);
    const NLParseResult here = NLParser::parse("today", lateEvening, {}, calendar);
    EXPECT_EQ(show(here.dueDate), "2025-03-05 00:00");

    // The same instant is parsed again; only the zone of the calendar differs, 14 hours ahead of
    // New York on this date.
    const Calendar tokyo(QStringLiteral("Asia/Tokyo"), QStringLiteral("en_US"));
    const NLParseResult there = NLParser::parse("today", lateEvening, {}, tokyo);
    ASSERT_TRUE(there.dueDate);
    // Compared as instants, because show() formats in the New York zone, where midnight of 6 March
    // in Tokyo reads as 10:00 on 5 March.
    EXPECT_EQ(*there.dueDate, *tokyo.date({.year = 2025, .month = 3, .day = 6}));

    // Across the switch to summer time, days still start at midnight.
    const NLParseResult sunday = NLParser::parse("in 1 day", at(2025, 3, 8, 23, 59), {}, calendar);
    EXPECT_EQ(show(sunday.dueDate), "2025-03-09 00:00");
    // Sunday 9 March has 23 hours. Adding 48 hours to the start of Saturday would land on Monday
    // at 01:00, so the days have to be counted on the calendar.
    const NLParseResult monday = NLParser::parse("in 2 days", at(2025, 3, 8, 23, 59), {}, calendar);
    EXPECT_EQ(show(monday.dueDate), "2025-03-10 00:00");
}

// A negative position stands for no match, and the length is then ignored. Otherwise both describe
// the match within the text, not within the keyword.
struct BoundaryRow {
    QString keyword;
    QString text;
    qsizetype position; // -1 for no match
    qsizetype length;
};

TEST(WordBoundaryRangeTest, MatchesWholeWordsInAnyCase)
{
    // Keywords are literal text, not patterns: the dot in "a.b" does not match the "x" in "axb",
    // and the single space in "end of month" does not match two. "x[1]" fails before a space
    // because neither "]" nor the space is a word character, so no boundary lies between them. The
    // accented row needs Unicode rules for both letter case and word characters.
    const BoundaryRow rows[] = {
        {"end of month", "End Of Month", 0, 12},
        {"end of month", "by end  of month", -1, 0},
        {"sun", "sit in the sun", 11, 3},
        {"sun", "sunday", -1, 0},
        {"sun", "sunny", -1, 0},
        {"a.b", "see a.b now", 4, 3},
        {"a.b", "see axb now", -1, 0},
        {"(x)", "say (x)", -1, 0}, // a boundary needs a word character beside it
        {"x[1]", "x[1] y", -1, 0},
        {"caf\u00e9", "CAF\u00c9 au lait", 0, 4},
    };
    for (const BoundaryRow& row : rows) {
        SCOPED_TRACE((row.keyword + " in " + row.text).toStdString());
        const std::optional<TextRange> range = NLParser::wordBoundaryRange(row.keyword, row.text);
        if (row.position < 0) {
            EXPECT_FALSE(range);
        } else {
            // A failed ASSERT leaves the whole test, which keeps the lines below from reading an
            // empty optional but also ends the loop over the rows.
            ASSERT_TRUE(range);
            EXPECT_EQ(range->position, row.position);
            EXPECT_EQ(range->length, row.length);
        }
    }
}

// The entry at index i must carry month number i + 1, so code may go from index to month and back.
// Abbreviations have three letters, which makes "may" the same in both forms.
TEST(NLParserTablesTest, MonthMapIsInCalendarOrder)
{
    const auto& months = NLParser::monthMap();
    EXPECT_EQ(months[0].full, "january");
    EXPECT_EQ(months[4].abbr, "may");
    EXPECT_EQ(months[8].abbr, "sep");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(months[i].num, i + 1);
}

} // namespace
} // namespace mk::test
