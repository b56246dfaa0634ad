/*
 * Checks the time-reading parts of NLParser one at a time, so that a failure points to a stage
 * rather than to the whole pipeline. parseTimeOfDay turns phrases such as "friday night" into a
 * day and an hour, and parseTime finds clock times inside a sentence; both hand back the text that
 * is left for later use. parseTimeString reads a typed value as 24-hour text, and
 * formatTimeForChip turns such text into the 12-hour label.
 */
#include "smartinput/NLParser.h"

#include "SmartInputTestSupport.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Only this group needs the fixture: its phrases resolve to dates and so depend on a calendar,
// while the clock tests below work on text alone.
class ParseTimeOfDayTest : public ParserTest {};

// An empty date means that nothing may be recognised; the time, labels and matched text of such a
// row are not looked at, but the remaining text still is.
struct TimeOfDayRow {
    QString text;
    QStringList skipping;
    QString date; // "yyyy-MM-dd", empty for none
    QString time;
    QString dayLabel;
    QString timeLabel;
    QString matchedText;
    QString remaining;
};

// Today is Wednesday 2025-03-05; New York moves its clocks on 2025-03-09.
TEST_F(ParseTimeOfDayTest, RecognisesADayWithAPartOfTheDay)
{
    // Morning stands for 09:00, afternoon for 14:00 and night for 20:00. A weekday name means its
    // next occurrence after today: on Wednesday 5 March, "wed" is 12 March, and "next wed" adds
    // another week, 19 March. Likewise "fri" is 7 March and "next fri" 14 March. Phrases need
    // single spaces, so "tomorrow  night" is left alone. Skipping "tonight" lets a later table
    // entry match instead.
    const TimeOfDayRow rows[] = {
        {"Dinner tonight", {}, "2025-03-05", "20:00", "Tonight", "8 PM", "tonight", "Dinner"},
        {"TONIGHT", {}, "2025-03-05", "20:00", "Tonight", "8 PM", "tonight", ""},
        {"Dinner tonite", {}, "", "", "", "", "", "Dinner tonite"},
        {"Call this afternoon", {}, "2025-03-05", "14:00", "Today", "2 PM", "this afternoon", "Call"},
        {"this morning run", {}, "2025-03-05", "09:00", "Today", "9 AM", "this morning", "run"},
        {"Gym tomorrow morning", {}, "2025-03-06", "09:00", "Tomorrow", "9 AM", "tomorrow morning", "Gym"},
        {"Tmw Night", {}, "2025-03-06", "20:00", "Tomorrow", "8 PM", "tmw night", ""},
        {"tmrw afternoon", {}, "2025-03-06", "14:00", "Tomorrow", "2 PM", "tmrw afternoon", ""},
        {"tomorrow  night", {}, "", "", "", "", "", "tomorrow  night"},
        {"tomorrow evening", {}, "", "", "", "", "", "tomorrow evening"},
        {"Party friday night", {}, "2025-03-07", "20:00", "Friday", "8 PM", "friday night", "Party"},
        {"Party next friday night", {}, "2025-03-14", "20:00", "Next Friday", "8 PM", "next friday night", "Party"},
        {"next fri night", {}, "2025-03-14", "20:00", "Next Friday", "8 PM", "next fri night", ""},
        {"wed morning", {}, "2025-03-12", "09:00", "Wednesday", "9 AM", "wed morning", ""},
        {"next wed morning", {}, "2025-03-19", "09:00", "Next Wednesday", "9 AM", "next wed morning", ""},
        {"mon afternoon", {}, "2025-03-10", "14:00", "Monday", "2 PM", "mon afternoon", ""},
        {"Party this friday night", {}, "2025-03-07", "20:00", "Friday", "8 PM", "friday night", "Party this"},
        // Table order, not text order, decides.
        {"tonight or tomorrow morning", {}, "2025-03-05", "20:00", "Tonight", "8 PM", "tonight", "or tomorrow morning"},
        {"tomorrow morning or tonight", {}, "2025-03-05", "20:00", "Tonight", "8 PM", "tonight", "tomorrow morning or"},
        {"tomorrow night", {"tomorrow night"}, "", "", "", "", "", "tomorrow night"},
        {"tonight tomorrow night", {"tonight"}, "2025-03-06", "20:00", "Tomorrow", "8 PM", "tomorrow night", "tonight"},
    };
    for (const TimeOfDayRow& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const NLParser::TimeOfDayMatch m = NLParser::parseTimeOfDay(row.text, wednesday(), calendar,
                                                                    skipSet(row.skipping));
        if (row.date.isEmpty()) {
            EXPECT_FALSE(m.date);
            EXPECT_FALSE(m.time);
            EXPECT_TRUE(m.chips.isEmpty());
        } else {
            EXPECT_EQ(show(m.date), row.date + " 00:00");
            EXPECT_EQ(optionalText(m.time), row.time);
            // One phrase yields two chips, day first, and both carry the same matched text.
            // Skipping that one text therefore holds back the day and the hour together.
            EXPECT_EQ(describe(m.chips), QStringList({kDayEmoji + "|" + row.dayLabel + "|date|" + row.matchedText,
                                                      kTimeEmoji + "|" + row.timeLabel + "|time|" + row.matchedText}));
        }
        // Checked for rows without a match too, where the text has to come back unchanged.
        EXPECT_EQ(m.remaining, row.remaining);
    }
}

// The time is 24-hour text, while the label is the 12-hour form shown to the user: "at 17:45"
// gives "17:45" and "5:45 PM".
struct ClockRow {
    QString text;
    QStringList skipping;
    QString time; // empty for none
    QString label;
    QString matchedText;
    QString remaining; // checked only when a time is found
};

TEST(ParseTimeTest, RecognisesTwelveAndTwentyFourHourClockTimes)
{
    // A 24-hour time needs "at" before it: "at 17:45" matches, a bare "17:45" does not. With am or
    // pm the word is optional, but it is consumed when present. 12am is 00:00 and 12pm is 12:00,
    // while hour 0 with am and minute 75 are refused. A skipped 12-hour phrase ends the search:
    // with "5pm" skipped, the later "at 9:30" is not used either.
    const ClockRow rows[] = {
        {"5pm", {}, "17:00", "5 PM", "5pm", ""},
        {"Meet at 5:30 PM", {}, "17:30", "5:30 PM", "at 5:30 pm", "Meet"},
        {"call 5 pm", {}, "17:00", "5 PM", "5 pm", "call"},
        {"AT 7 AM sharp", {}, "07:00", "7 AM", "at 7 am", "sharp"},
        {"12am", {}, "00:00", "12 AM", "12am", ""},
        {"12pm", {}, "12:00", "12 PM", "12pm", ""},
        {"at 17:45", {}, "17:45", "5:45 PM", "at 17:45", ""},
        {"Lunch at 9:30", {}, "09:30", "9:30 AM", "at 9:30", "Lunch"},
        {"at 0:05", {}, "00:05", "12:05 AM", "at 0:05", ""},
        {"at 25:00", {}, "", "", "", ""},
        {"17:45", {}, "", "", "", ""},
        {"0am", {}, "", "", "", ""},
        {"7:75pm", {}, "", "", "", ""},
        // An impossible 12-hour time is dropped together with the valid one.
        {"Call 13pm then at 9:30 ok", {}, "09:30", "9:30 AM", "at 9:30", "Call  then  ok"},
        {"Call 5pm at 9:30", {"5pm"}, "", "", "", ""},
        {"at 9:30", {"at 9:30"}, "", "", "", ""},
    };
    for (const ClockRow& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const NLParser::TimeMatch m = NLParser::parseTime(row.text, skipSet(row.skipping));
        if (row.time.isEmpty()) {
            EXPECT_FALSE(m.time);
            EXPECT_FALSE(m.chip);
            continue;
        }
        EXPECT_EQ(optionalText(m.time), row.time);
        ASSERT_TRUE(m.chip);
        EXPECT_EQ(describe(*m.chip), kTimeEmoji + "|" + row.label + "|time|" + row.matchedText);
        // Inner spaces stay as they were around the removed phrase, hence the double ones in "Call
        // then  ok"; the ends are trimmed.
        EXPECT_EQ(m.remaining, row.remaining);
    }
}

TEST(ParseTimeTest, ReadsTypedTimesAsTwentyFourHourText)
{
    // The input is a whole typed value rather than a sentence, so the rules are looser than in
    // parseTime: "9:30" needs no "at", outer spaces are ignored, and a bare "7" means 07:00.
    // Ranges still hold, with 23:59 accepted and 24:00, 7:60, 0pm and 13pm refused.
    const std::pair<QString, QString> rows[] = {
        {"5pm", "17:00"},
        {"12am", "00:00"},
        {"12pm", "12:00"},
        {"5:30 am", "05:30"},
        {" 5 PM ", "17:00"},
        {"9:30", "09:30"},
        {"0:00", "00:00"},
        {"23:59", "23:59"},
        {"7", "07:00"},
        {"13pm", "<none>"},
        {"0pm", "<none>"},
        {"24:00", "<none>"},
        {"7:60", "<none>"},
        {"pm", "<none>"},
        // Only ASCII digits count.
        {QStringLiteral("\u0665pm"), "<none>"},
    };
    for (const auto& [typed, expected] : rows)
        EXPECT_EQ(optionalText(NLParser::parseTimeString(typed)), expected) << typed.toStdString();
}

TEST(ParseTimeTest, FormatsStoredTimesForChips)
{
    // Minutes appear only when they are not zero: "09:00" becomes "9 AM", but "00:05" becomes
    // "12:05 AM". Hours above 12 lose 12, so 14:30 reads "2:30 PM". Text that is no time comes
    // back as it is.
    const std::pair<QString, QString> rows[] = {
        {"09:00", "9 AM"},     {"14:30", "2:30 PM"},  {"00:00", "12 AM"}, {"12:00", "12 PM"},
        {"00:05", "12:05 AM"}, {"23:59", "11:59 PM"}, {"abc", "abc"},
    };
    for (const auto& [time, label] : rows)
        EXPECT_EQ(NLParser::formatTimeForChip(time), label) << time.toStdString();
}

} // namespace
} // namespace mk::test
