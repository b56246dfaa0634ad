/*
 * Pins how moments and clock strings are turned into text, and when a task counts as overdue. Zone
 * and locale are process-wide inputs here, so tests set them with a scoped pin and then call the
 * formatters, which must follow whatever pin is in force. Functions that accept a moment, calendar
 * or clock style are tested first with explicit arguments and then with their defaults, which use
 * the real clock and the current locale. Expected strings are literal, so changes in the locale
 * data can show up as failures.
 */
#include "ModelTestSupport.h"
#include "models/DateFormatting.h"
#include "models/MKTask.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

struct Rendered {
    // Holds the accessor rather than a formatter, so the formatter is fetched while a pin is in
    // force and not when the table is built.
    const DateFormat& (*formatter)();
    const char* enUS;
    const char* deDE;
};

} // namespace

TEST(DateFormatting, FormattersInA12HourAndA24HourLocale)
{
    // The German column shows which formats follow the locale's own pattern and which keep a fixed
    // one. Fixed patterns translate the names but keep the order, as in \"März 5\", while
    // mediumDate and shortTime change shape altogether. The English shortTime has a narrow
    // no-break space before PM, whereas timeHourMinute has a plain space and stays on the 12-hour
    // clock in both locales.
    const Rendered table[] = {
        {&DateFormatting::shortDate, "Mar 5", "März 5"},
        {&DateFormatting::monthYear, "March 2025", "März 2025"},
        {&DateFormatting::weekday, "Wednesday", "Mittwoch"},
        {&DateFormatting::weekdayShortDate, "Wednesday, Mar 5", "Mittwoch, März 5"},
        {&DateFormatting::weekdayFullDate, "Wednesday, March 5", "Mittwoch, März 5"},
        {&DateFormatting::dateStringFormat, "Wednesday, March 5", "Mittwoch, März 5"},
        {&DateFormatting::mediumDate, "Mar 5, 2025", "05.03.2025"},
        {&DateFormatting::shortTime, "2:05\u202FPM", "14:05"},
        {&DateFormatting::timeHourMinute, "2:05 PM", "2:05 PM"},
        {&DateFormatting::shortDateYear, "Mar 5, 2025", "März 5, 2025"},
        {&DateFormatting::isoDate, "2025-03-05", "2025-03-05"},
        {&DateFormatting::isoDateTime, "2025-03-05 14:05:09", "2025-03-05 14:05:09"},
    };
    // One microsecond short of the next second: the expected 14:05:09 shows that fractions are cut
    // off, not rounded up.
    const Timestamp t = at(2025, 3, 5, 14, 5, 9).addMicros(999'999);
    {
        TimeZonePin pin(QStringLiteral("America/New_York"), QStringLiteral("en_US"));
        for (const Rendered& r : table)
            EXPECT_EQ(r.formatter().format(t), QString::fromUtf8(r.enUS)) << r.enUS;
        EXPECT_FALSE(DateFormatting::localePrefers24Hour());
    }
    {
        // A block of its own for each pin ends the first one before the second begins.
        TimeZonePin pin(QStringLiteral("America/New_York"), QStringLiteral("de_DE"));
        for (const Rendered& r : table)
            EXPECT_EQ(r.formatter().format(t), QString::fromUtf8(r.deDE)) << r.deDE;
        EXPECT_TRUE(DateFormatting::localePrefers24Hour());
    }
    // Repeated calls must hand out the same formatter object, while two accessors with the same
    // output still own separate ones.
    EXPECT_EQ(&DateFormatting::isoDate(), &DateFormatting::isoDate());
    EXPECT_NE(&DateFormatting::weekdayFullDate(), &DateFormatting::dateStringFormat());
}

TEST(DateFormatting, FormattersFollowTheCurrentZone)
{
    // 02:30 UTC is 11:30 in Tokyo (nine hours ahead) and 18:30 on the previous day in Los Angeles
    // (eight hours behind in early March). A formatter that kept the zone of its first use would
    // print Tokyo time both times.
    const Timestamp t = at(2025, 3, 5, 2, 30, 0, "UTC");
    TimeZonePin pin(QStringLiteral("Asia/Tokyo"), QStringLiteral("en_US"));
    EXPECT_EQ(DateFormatting::isoDateTime().format(t), "2025-03-05 11:30:00");
    TimeZonePin pin2(QStringLiteral("America/Los_Angeles"), QStringLiteral("en_US"));
    EXPECT_EQ(DateFormatting::isoDateTime().format(t), "2025-03-04 18:30:00");
}

TEST(DateFormatting, IsoDateIgnoresLocaleNumberingAndCalendar)
{
    // These locales would otherwise bring in another calendar or other digits; the Buddhist year,
    // for example, would be 2025 + 543 = 2568. The ISO form must stay Gregorian with ASCII digits.
    for (const char* locale : {"th_TH@calendar=buddhist", "ar_EG", "ja_JP@calendar=japanese", "fa_IR"}) {
        TimeZonePin pin(QStringLiteral("Europe/Berlin"), QString::fromLatin1(locale));
        EXPECT_EQ(DateFormatting::isoDate().format(at(2025, 3, 5, 12, 0, 0, "Europe/Berlin")), "2025-03-05") << locale;
    }
}

TEST(DateFormatting, DisplayTimeWithAnExplicitClock)
{
    struct Case {
        const char* input;
        const char* h24;
        const char* h12;
    };
    // An input is rewritten when its colon-separated pieces yield exactly two numbers that form a
    // valid hour and minute. Empty or non-numeric pieces are skipped, so \"x:9:5\" becomes 09:05,
    // but \" 9:05\" has just one usable number left and comes back unchanged. Three numbers, hour
    // 24, minute 60, non-ASCII digits and overflowing numbers also come back as they were. The
    // 12-hour form drops the minutes on the full hour, so 15:00 reads \"3 PM\".
    const Case cases[] = {
        {"7:5", "07:05", "7:05 AM"},
        {"09:05", "09:05", "9:05 AM"},
        {"14:05", "14:05", "2:05 PM"},
        {"15:00", "15:00", "3 PM"},
        {"00:00", "00:00", "12 AM"},
        {"12:00", "12:00", "12 PM"},
        {"12:30", "12:30", "12:30 PM"},
        {"23:59", "23:59", "11:59 PM"},
        {"0:0", "00:00", "12 AM"},
        {"::9::5", "09:05", "9:05 AM"},
        {"x:9:5", "09:05", "9:05 AM"},
        {"+9:05", "09:05", "9:05 AM"},
        {"24:00", "24:00", "24:00"},
        {"9", "9", "9"},
        {"10:60", "10:60", "10:60"},
        {"-1:30", "-1:30", "-1:30"},
        {"", "", ""},
        {"9:05:00", "9:05:00", "9:05:00"},
        {" 9:05", " 9:05", " 9:05"},
        {"٩:٠٥", "٩:٠٥", "٩:٠٥"},
        {"99999999999999999999:1", "99999999999999999999:1", "99999999999999999999:1"},
    };
    for (const Case& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(DateFormatting::displayTime(input, true), QString::fromUtf8(c.h24)) << c.input;
        EXPECT_EQ(DateFormatting::displayTime(input, false), QString::fromUtf8(c.h12)) << c.input;
    }
}

TEST(DateFormatting, DisplayTimeFollowsTheLocaleWhenNoClockIsGiven)
{
    {
        TimeZonePin pin(QStringLiteral("UTC"), QStringLiteral("en_US"));
        EXPECT_EQ(DateFormatting::displayTime(QStringLiteral("14:05")), "2:05 PM");
    }
    {
        TimeZonePin pin(QStringLiteral("UTC"), QStringLiteral("de_DE"));
        EXPECT_EQ(DateFormatting::displayTime(QStringLiteral("14:05")), "14:05");
        // An explicit clock style wins over the locale, which by itself would choose 24 hours
        // here.
        EXPECT_EQ(DateFormatting::displayTime(QStringLiteral("14:05"), false), "2:05 PM");
    }
}

TEST(DateFormatting, RelativeLabels)
{
    TimeZonePin pin(QStringLiteral("America/New_York"), QStringLiteral("en_US"));
    const Calendar calendar;
    const Timestamp now = at(2025, 3, 9, 0, 30); // the day clocks spring forward
    // Labels go by calendar day, not by elapsed hours. The day has 23 hours, so midnight on March
    // 10 is just 22.5 hours after now and is still \"Tomorrow\", as is 23:59 that evening, more
    // than 46 hours away. March 9 of the year before must not pass for today, and its label
    // carries no year.
    const std::pair<Timestamp, const char*> cases[] = {
        {at(2025, 3, 9, 23, 59), "Today"},     {at(2025, 3, 9, 0, 0), "Today"},     {at(2025, 3, 10, 0, 0), "Tomorrow"},
        {at(2025, 3, 10, 23, 59), "Tomorrow"}, {at(2025, 3, 8, 0, 0), "Yesterday"}, {at(2025, 3, 11, 9, 0), "Mar 11"},
        {at(2025, 3, 12, 9, 0), "Mar 12"},     {at(2024, 3, 9, 9, 0), "Mar 9"},     {at(2025, 3, 7, 23, 59), "Mar 7"},
    };
    for (const auto& [date, label] : cases)
        EXPECT_EQ(DateFormatting::relativeLabel(date, now, calendar), label) << label;

    const Timestamp realNow = Clock::system().now();
    EXPECT_EQ(DateFormatting::relativeLabel(realNow), "Today");
    // Three days ahead lies outside the range from yesterday to tomorrow, so the label falls back
    // to the short date.
    const Timestamp threeDaysAhead = *calendar.adding(CalendarUnit::Day, 3, realNow);
    EXPECT_EQ(DateFormatting::relativeLabel(threeDaysAhead), DateFormatting::shortDate().format(threeDaysAhead));
}

TEST(TaskOverdue, DependsOnTheDueDayOnly)
{
    TimeZonePin pin(QStringLiteral("America/New_York"));
    const Calendar calendar;
    const Timestamp now = at(2025, 3, 5, 10, 0);
    struct Case {
        const char* name;
        std::optional<Timestamp> due;
        bool completed;
        bool overdue;
    };
    // Now is 10:00 on March 5. A task due at 23:59 the evening before is overdue after ten hours,
    // while one due at 09:00 today is not, although that time has passed. Completion or a missing
    // due date rules it out.
    const Case cases[] = {
        {"due yesterday 23:59", at(2025, 3, 4, 23, 59), false, true},
        {"due yesterday, completed", at(2025, 3, 4, 23, 59), true, false},
        {"due today 00:00", at(2025, 3, 5, 0, 0), false, false},
        {"due today, earlier time", at(2025, 3, 5, 9, 0), false, false},
        {"due last year", at(2024, 3, 5), false, true},
        {"due tomorrow", at(2025, 3, 6), false, false},
        {"no due date", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        MKTask task;
        task.dueDate = c.due;
        task.isCompleted = c.completed;
        EXPECT_EQ(task.isOverdue(now, calendar), c.overdue) << c.name;
    }
    // Due on March 4 in New York but March 5 in Tokyo, asked on March 5 in both.
    MKTask task;
    // 23:00 on March 4 in New York is 13:00 on March 5 in Tokyo, and the asking time, 09:00 in New
    // York, is 23:00 on that same Tokyo day. The same two moments therefore give opposite answers
    // depending on the calendar.
    task.dueDate = at(2025, 3, 4, 23, 0);
    const Timestamp morning = at(2025, 3, 5, 9, 0);
    EXPECT_TRUE(task.isOverdue(morning, calendar));
    EXPECT_FALSE(task.isOverdue(morning, Calendar(QStringLiteral("Asia/Tokyo"))));

    const Timestamp realNow = Clock::system().now();
    // From here on the default clock and calendar are used, so the due dates have to be relative
    // to the real time.
    task.dueDate = *calendar.adding(CalendarUnit::Day, -2, realNow);
    EXPECT_TRUE(task.isOverdue());
    task.dueDate = realNow;
    EXPECT_FALSE(task.isOverdue());
}
