#pragma once

#include "models/RecurringRule.h"
#include "platform/Calendar.h"
#include "platform/Regex.h"
#include "platform/Timestamp.h"
#include "smartinput/NLChipInfo.h"
#include "smartinput/NLParseResult.h"

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <optional>

namespace mk {

// Turns one typed line into the fields of a new task: title, due day, due
// time, recurrence, priority and project tag, with one chip per recognised
// phrase. Pure: the result depends only on the arguments (apart from the
// random chip ids), so it may run on any thread.
//
// `skipping` holds phrases the user refused (dismissed chips, keywords the
// user deleted into); a phrase whose skip key is in it stays literal text.
class NLParser {
public:
    NLParser() = delete;

    struct MonthEntry {
        QString full;
        QString abbr;
        int num;
    };
    // january/jan/1 ... december/dec/12, all lower case; May's abbreviation
    // is its full name.
    static const std::array<MonthEntry, 12>& monthMap();

    // `referenceDate` is the moment the user types in; only its day in
    // `calendar` counts.
    static NLParseResult parse(const QString& text, Timestamp referenceDate, const QSet<QString>& skipping,
                               const Calendar& calendar);

    // The first whole-word, case-insensitive occurrence of `keyword`.
    static std::optional<TextRange> wordBoundaryRange(const QString& keyword, const QString& text);

    // The stages parse runs, in its order. Each takes the text the previous
    // stage left; on a hit it returns its value, its chip(s) and the text
    // without the matched characters, trimmed of spaces and tabs. Without a
    // hit the value is absent and parse ignores the rest. `today` is the
    // start of the reference day.

    struct RecurringMatch {
        std::optional<RecurringRule> rule;
        std::optional<NLChipInfo> chip;
        QString remaining;
        // A first due date: for month-day, ordinal-day and weekday phrases.
        std::optional<Timestamp> suggestedDate;
    };
    static RecurringMatch parseRecurring(const QString& text, const QSet<QString>& skipping, Timestamp today,
                                         const Calendar& calendar);

    struct TimeOfDayMatch {
        std::optional<Timestamp> date;
        std::optional<QString> time;
        // The day chip, then the time chip.
        QList<NLChipInfo> chips;
        QString remaining;
    };
    static TimeOfDayMatch parseTimeOfDay(const QString& text, Timestamp today, const Calendar& calendar,
                                         const QSet<QString>& skipping);

    struct TimeMatch {
        std::optional<QString> time;
        std::optional<NLChipInfo> chip;
        QString remaining;
    };
    static TimeMatch parseTime(const QString& text, const QSet<QString>& skipping);

    struct DateMatch {
        std::optional<Timestamp> date;
        std::optional<NLChipInfo> chip;
        QString remaining;
    };
    static DateMatch parseDate(const QString& text, Timestamp today, const Calendar& calendar,
                               const QSet<QString>& skipping);

    // "5pm", "5:30 PM", "17:30" -> "HH:mm"; nothing for an invalid time.
    static std::optional<QString> parseTimeString(const QString& text);
    // "14:30" -> "2:30 PM", "09:00" -> "9 AM".
    static QString formatTimeForChip(const QString& time);

    struct TimeSlot {
        QString word;
        QString time;
        QString timeLabel;
    };
    // morning 09:00, afternoon 14:00, night 20:00.
    static const std::array<TimeSlot, 3>& timeOfDaySlots();
};

} // namespace mk
