/*
 * Holds the wording of the smart input help as two fixed lists: sections of keyword and
 * description pairs, and general tips. SmartInputReferenceView walks both in order, making a card
 * from each section and a bullet line from each tip, so the order here is the order on screen.
 * Nothing is derived from the parser's rules, so a change in what the parser accepts has to be
 * repeated here by hand.
 */
#include "ui/inputbar/SmartInputReference.h"

namespace mk {

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. The view looks a section's items up again by its position, for example 2 for
// Recurring, which works because the list is const and cannot change between calls.
const QList<SmartInputReferenceSection>& smartInputReferenceSections()
{
    // The braces fill the structs by position (title, emoji, items; then keyword, description), so
    // two swapped strings would still compile. In a keyword, a slash with spaces round it
    // separates alternatives, while one without belongs to the phrase: "2/14 / 12/25" shows two
    // dates. Emoji above U+FFFF need the eight-digit escape; the clock, U+23F0, fits the
    // four-digit one.
    static const QList<SmartInputReferenceSection> sections{
        {QStringLiteral("Dates"),
         QStringLiteral("\U0001F4C5"),
         {
             {QStringLiteral("today"), QStringLiteral("Due today")},
             {QStringLiteral("tomorrow / tmrw / tmw"), QStringLiteral("Due tomorrow")},
             {QStringLiteral("monday / mon ... sunday / sun"), QStringLiteral("Due next occurrence of that day")},
             {QStringLiteral("next friday / next mon"), QStringLiteral("Due that day in the following week")},
             {QStringLiteral("this friday / this mon"), QStringLiteral("Due the nearest upcoming occurrence")},
             {QStringLiteral("tonight"), QStringLiteral("Due today at 8 PM")},
             {QStringLiteral("this morning / this afternoon"), QStringLiteral("Due today at 9 AM / 2 PM")},
             {QStringLiteral("tomorrow night / fri night"), QStringLiteral("Due that day at 8 PM")},
             {QStringLiteral("tomorrow morning / fri afternoon"), QStringLiteral("Due that day at 9 AM / 2 PM")},
             {QStringLiteral("next friday night"), QStringLiteral("Due next week's Friday at 8 PM")},
             {QStringLiteral("next week"), QStringLiteral("Due 1 week from today")},
             {QStringLiteral("next month"), QStringLiteral("Due 1 month from today")},
             {QStringLiteral("end of month / eom"), QStringLiteral("Due last day of current month")},
             {QStringLiteral("in 3 days / in 2 weeks / in 1 month"),
              QStringLiteral("Due N days/weeks/months from today")},
             {QStringLiteral("feb 15 / march 3 / jan 1"), QStringLiteral("Due on specific date")},
             {QStringLiteral("2/14 / 12/25"), QStringLiteral("Due on MM/DD date")},
         }},
        {QStringLiteral("Times"),
         QStringLiteral("\u23F0"),
         {
             {QStringLiteral("at 2pm / 2:30pm / 2pm"), QStringLiteral("Set due time (12h)")},
             {QStringLiteral("at 14:00"), QStringLiteral("Set due time (24h)")},
         }},
        {QStringLiteral("Recurring"),
         QStringLiteral("\U0001F504"),
         {
             {QStringLiteral("every day / ev day / daily"), QStringLiteral("Repeat daily")},
             {QStringLiteral("every week / ev week / weekly"), QStringLiteral("Repeat weekly")},
             {QStringLiteral("every month / ev month / monthly"), QStringLiteral("Repeat monthly")},
             {QStringLiteral("every year / ev year / yearly / annually"), QStringLiteral("Repeat yearly")},
             {QStringLiteral("every monday / ev mon"), QStringLiteral("Repeat on a specific day")},
             {QStringLiteral("every other day / ev other week"), QStringLiteral("Repeat with interval of 2")},
             {QStringLiteral("every 3 days / every 2 weeks"), QStringLiteral("Repeat with custom interval")},
             {QStringLiteral("biweekly / bimonthly"), QStringLiteral("Every other week/month")},
             {QStringLiteral("weekdays / weekends"), QStringLiteral("Mon-Fri or Sat-Sun")},
             {QStringLiteral("every 1st / ev 22nd"), QStringLiteral("Monthly on a specific day")},
             {QStringLiteral("every feb 15 / ev march 3"), QStringLiteral("Yearly on a specific date")},
         }},
        {QStringLiteral("Priority"),
         QStringLiteral("\U0001F534"),
         {
             {QStringLiteral("!!!"), QStringLiteral("High priority")},
             {QStringLiteral("!!"), QStringLiteral("Medium priority")},
         }},
        {QStringLiteral("Projects"),
         QStringLiteral("\U0001F4C1"),
         {
             {QStringLiteral("#ProjectName"), QStringLiteral("Assign to project (or create it)")},
             {QStringLiteral("#\"Multi Word Project\""), QStringLiteral("Project names with spaces")},
         }},
    };
    return sections;
}

// Made once like the sections. The view shows each string as plain text, so the escaped quotes
// appear on screen as ordinary quotation marks.
const QStringList& smartInputReferenceTips()
{
    static const QStringList tips{
        QStringLiteral("Keywords are stripped from the task title automatically"),
        QStringLiteral("Combine keywords freely: \"Call Bob tomorrow at 3pm every week !!!\""),
        QStringLiteral("Use \"by\" before dates: \"Report by friday\""),
        QStringLiteral("Backspace into a keyword to break it \u2014 retype fully to reactivate"),
        QStringLiteral("Disable Smart Input in Settings to type literal keywords"),
    };
    return tips;
}

} // namespace mk
