/*
 * Recognises times in typed text in two ways and hands back the text without the part it used.
 * parseTimeOfDay looks for a day joined to a part of the day, such as "tomorrow night", in a
 * constant table of phrases, and yields a date, a preset time and two chips. parseTime looks for a
 * clock time with regular expressions, has parseTimeString turn it into 24-hour "HH:mm", and makes
 * one chip from that. Both take a set of keys to skip, compared with the same strings the chips
 * carry as matchedText.
 */
#include "platform/TextUtil.h"
#include "smartinput/ChipEmoji.h"
#include "smartinput/FoldedText.h"
#include "smartinput/KeywordPattern.h"
#include "smartinput/NLParser.h"
#include "smartinput/ParserText.h"

#include <vector>

namespace mk {

namespace {

// The weekday rules never give today itself: a phrase naming today's own weekday means 7 days
// ahead, or 14 with "next".
enum class DayRule {
    today,
    tomorrow,
    nextWeekday, // 8...14 days ahead
    weekday, // 1...7 days ahead
};

struct WeekdayName {
    const char* full;
    const char* abbr;
    int calendarWeekday; // 1 = Sunday ... 7 = Saturday
};

// Each abbreviation must also occur inside its full name, because parseTimeOfDay tests only for
// the abbreviation before it tries either form.
constexpr std::array<WeekdayName, 7> weekdayNames()
{
    return {{{"monday", "mon", 2},
             {"tuesday", "tue", 3},
             {"wednesday", "wed", 4},
             {"thursday", "thu", 5},
             {"friday", "fri", 6},
             {"saturday", "sat", 7},
             {"sunday", "sun", 1}}};
}

// One phrase of a day and a part of the day, in the order they are tried.
struct TimeOfDayPhrase {
    KeywordPattern pattern;
    DayRule rule;
    int calendarWeekday; // for the weekday rules, else 0; 1 = Sunday ... 7 = Saturday
    QString dateLabel;
    const NLParser::TimeSlot* slot;
};

// Built on first use and then kept: 3 fixed phrases, 9 for tomorrow (3 words by 3 slots) and 84
// for weekdays (2 rules, 7 days, 2 names, 3 slots), 96 in all. Order matters, since parseTimeOfDay
// takes the first entry that matches, not the phrase that stands first in the text.
const std::vector<TimeOfDayPhrase>& timeOfDayPhrases()
{
    static const std::vector<TimeOfDayPhrase> table = [] {
        // Must stay a reference: the entries keep pointers into this static array, and
        // parseTimeOfDay subtracts the array's start from them to get a slot index.
        const auto& timeSlots = NLParser::timeOfDaySlots();
        const NLParser::TimeSlot& morning = timeSlots[0];
        const NLParser::TimeSlot& afternoon = timeSlots[1];
        const NLParser::TimeSlot& night = timeSlots[2];
        std::vector<TimeOfDayPhrase> out{
            {KeywordPattern(QStringLiteral("tonight")), DayRule::today, 0, QStringLiteral("Tonight"), &night},
            {KeywordPattern(QStringLiteral("this morning")), DayRule::today, 0, QStringLiteral("Today"), &morning},
            {KeywordPattern(QStringLiteral("this afternoon")), DayRule::today, 0, QStringLiteral("Today"), &afternoon},
        };
        for (const char* word : {"tomorrow", "tmrw", "tmw"}) {
            for (const NLParser::TimeSlot& slot : timeSlots)
                out.push_back({KeywordPattern(QLatin1String(word) + QLatin1Char(' ') + slot.word), DayRule::tomorrow, 0,
                               QStringLiteral("Tomorrow"), &slot});
        }
        // The "next" phrases go in first. "next friday night" also contains "friday night", so in
        // the other order the plain weekday would win, 7 days too early, and leave "next" behind
        // in the text.
        for (const bool next : {true, false}) {
            for (const WeekdayName& day : weekdayNames()) {
                const QString full = QLatin1String(day.full);
                // Made from the full name even for the short form, so "fri night" is labelled
                // "Friday".
                const QString label = (next ? QStringLiteral("Next ") : QString()) + capitalizedFirst(full);
                for (const QString& name : {full, QString(QLatin1String(day.abbr))}) {
                    for (const NLParser::TimeSlot& slot : timeSlots) {
                        const QString phrase = (next ? QStringLiteral("next ") : QString()) + name + QLatin1Char(' ') +
                                               slot.word;
                        out.push_back({KeywordPattern(phrase), next ? DayRule::nextWeekday : DayRule::weekday,
                                       day.calendarWeekday, label, &slot});
                    }
                }
            }
        }
        return out;
    }();
    return table;
}

std::optional<Timestamp> dayFor(const TimeOfDayPhrase& phrase, Timestamp today, const Calendar& calendar)
{
    switch (phrase.rule) {
    case DayRule::today: return today;
    case DayRule::tomorrow: return calendar.adding(CalendarUnit::Day, 1, today);
    case DayRule::nextWeekday:
    case DayRule::weekday: {
        // With today a Wednesday (4), Friday (6) gives diff 2, so 2 days ahead, or 9 with "next".
        // Monday (2) gives -2, so 5 or 12. Wednesday itself gives 0, which counts as a full week:
        // 7 or 14.
        const int diff = phrase.calendarWeekday - calendar.weekday(today);
        const int offset = (diff >= 1 ? diff : diff + 7) + (phrase.rule == DayRule::nextWeekday ? 7 : 0);
        return calendar.adding(CalendarUnit::Day, offset, today);
    }
    }
    return std::nullopt;
}

NLChipInfo clockChip(const QString& time, const QString& key)
{
    return NLChipInfo{.emoji = chipEmoji::time(),
                      .label = NLParser::formatTimeForChip(time),
                      .category = NLChipCategory::time,
                      .matchedText = key};
}

// The decimal integers among the ":"-separated pieces of `text`.
QList<qint64> timeNumbers(const QString& text)
{
    // Pieces that are not integers are dropped without notice, so callers must check for an empty
    // list. "9:" gives just 9.
    QList<qint64> out;
    for (const QString& piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> n = TextUtil::parseInteger(piece))
            out.append(*n);
    }
    return out;
}

} // namespace

// The order is fixed: timeOfDayPhrases picks morning, afternoon and night by index. Each chip
// label is written out by hand and has to agree with the time beside it.
const std::array<NLParser::TimeSlot, 3>& NLParser::timeOfDaySlots()
{
    static const std::array<TimeSlot, 3> timeSlots{{
        {QStringLiteral("morning"), QStringLiteral("09:00"), QStringLiteral("9 AM")},
        {QStringLiteral("afternoon"), QStringLiteral("14:00"), QStringLiteral("2 PM")},
        {QStringLiteral("night"), QStringLiteral("20:00"), QStringLiteral("8 PM")},
    }};
    return timeSlots;
}

NLParser::TimeOfDayMatch NLParser::parseTimeOfDay(const QString& text, Timestamp today, const Calendar& calendar,
                                                  const QSet<QString>& skipping)
{
    const FoldedText folded(text);
    // Every phrase ends with a slot word ("tonight" ends with "night"), and
    // a weekday phrase holds its day's abbreviation.
    const auto& timeSlots = timeOfDaySlots();
    // A cheap test before the patterns run. A false entry rules out the phrases that need that
    // word; a true one only lets them be tried.
    std::array<bool, 3> slotMayBePresent{};
    bool anySlot = false;
    for (size_t i = 0; i < timeSlots.size(); ++i)
        anySlot |= slotMayBePresent[i] = folded.mayContain(timeSlots[i].word);
    if (!anySlot)
        return {std::nullopt, std::nullopt, {}, text};
    std::array<bool, 8> dayMayBePresent{}; // by calendar weekday; 0 for phrases without a weekday
    dayMayBePresent[0] = true;
    for (const WeekdayName& day : weekdayNames())
        dayMayBePresent[day.calendarWeekday] = folded.mayContain(QLatin1String(day.abbr));

    for (const TimeOfDayPhrase& phrase : timeOfDayPhrases()) {
        // The pointer difference is the slot's index, 0 to 2. Phrases without a weekday use day
        // entry 0, which is set to true above.
        if (!slotMayBePresent[phrase.slot - timeSlots.data()] || !dayMayBePresent[phrase.calendarWeekday])
            continue;
        // The phrase itself is both the skip key and the matchedText of both chips, so skipping it
        // drops the date and the time together.
        const QString& key = phrase.pattern.keyword();
        if (skipping.contains(key))
            continue;
        const std::optional<TextRange> range = phrase.pattern.find(folded);
        if (!range)
            continue;
        const std::optional<Timestamp> date = dayFor(phrase, today, calendar);
        // Ends the search, so the caller gets no match and the text unchanged.
        if (!date)
            break;
        QList<NLChipInfo> chips{
            NLChipInfo{.emoji = chipEmoji::day(),
                       .label = phrase.dateLabel,
                       .category = NLChipCategory::date,
                       .matchedText = key},
            NLChipInfo{.emoji = chipEmoji::time(),
                       .label = phrase.slot->timeLabel,
                       .category = NLChipCategory::time,
                       .matchedText = key},
        };
        return {date, phrase.slot->time, std::move(chips), removingRange(text, *range)};
    }
    return {std::nullopt, std::nullopt, {}, text};
}

// Tries a time with am or pm first, then a 24-hour one. A match whose key is in `skipping` ends
// the search at once with the text as it stands; no later time is looked for.
NLParser::TimeMatch NLParser::parseTime(const QString& input, const QSet<QString>& skipping)
{
    // The "at" and the minutes are optional here because am or pm already marks a time: "5pm" and
    // "at 5:30 pm" both match.
    static const Regex twelveHour(QStringLiteral("(?i)\\b(?:at\\s+)?(\\d{1,2})(?::(\\d{2}))?\\s*(am|pm)\\b"));
    static const Regex leadingAt(QStringLiteral("(?i)^at\\s+"));
    // Without am or pm the "at" is required, so "14:30" alone is left as plain text.
    static const Regex twentyFourHour(QStringLiteral("(?i)\\bat\\s+(\\d{1,2}):(\\d{2})\\b"));
    static const Regex anyAt(QStringLiteral("(?i)at\\s+"));

    QString text = input;
    const FoldedText folded(input);
    const bool mayHoldTwelveHour = folded.mayContain(QStringLiteral("am")) || folded.mayContain(QStringLiteral("pm"));
    if (const std::optional<RegexMatch> match = mayHoldTwelveHour ? twelveHour.firstMatch(text) : std::nullopt) {
        const QString key = skipKey(match->captured());
        if (skipping.contains(key))
            return {std::nullopt, std::nullopt, text};
        // Cut out before the time is checked, so an impossible one is gone from the text searched
        // below. "13pm at 14:30" becomes "at 14:30" and then yields 14:30.
        text = removingRange(text, match->range());
        const QString typed = leadingAt.replaceAll(match->captured(), QString()).value_or(match->captured());
        if (const std::optional<QString> time = parseTimeString(typed))
            return {time, clockChip(*time, key), text};
        // An impossible time ("13pm") is dropped; a 24-hour time may follow.
    }

    // `folded` still describes the whole input, so the "at" test may let through a text that no
    // longer holds one; the pattern then decides.
    const bool mayHoldTwentyFourHour = text.contains(QLatin1Char(':')) && folded.mayContain(QStringLiteral("at"));
    const std::optional<RegexMatch> match = mayHoldTwentyFourHour ? twentyFourHour.firstMatch(text) : std::nullopt;
    if (!match)
        return {std::nullopt, std::nullopt, text};
    const QString key = skipKey(match->captured());
    if (skipping.contains(key))
        return {std::nullopt, std::nullopt, text};
    // Kept apart from `text`, so that an impossible time such as "at 25:00" stays in the text
    // returned at the end, unlike an impossible am or pm time.
    const QString remaining = removingRange(text, match->range());
    const QString typed = anyAt.replaceAll(match->captured(), QString()).value_or(match->captured());
    if (const std::optional<QString> time = parseTimeString(typed))
        return {time, clockChip(*time, key), remaining};
    return {std::nullopt, std::nullopt, text};
}

// Gives "HH:mm", or nothing when there is no number or the hour or minute is out of range. Numbers
// after the second are ignored, and a missing minute counts as 0.
std::optional<QString> NLParser::parseTimeString(const QString& input)
{
    static const Regex suffix(QStringLiteral("(?i)(am|pm)"));

    const QString text = TextUtil::trimmedWhitespaces(input);
    const QString lowered = TextUtil::lowercased(text);
    const bool pm = lowered.endsWith(QLatin1String("pm"));
    const bool am = lowered.endsWith(QLatin1String("am"));
    const QList<qint64> numbers = timeNumbers(
        TextUtil::trimmedWhitespaces(suffix.replaceAll(text, QString()).value_or(text)));
    if (numbers.isEmpty())
        return std::nullopt;
    qint64 hour = numbers.at(0);
    const qint64 minute = numbers.size() > 1 ? numbers.at(1) : 0;
    // With am or pm the hour must be 1 to 12, so "0am" and "13pm" fail; without them it must be 0
    // to 23.
    const bool hourValid = (am || pm) ? (hour >= 1 && hour <= 12) : (hour >= 0 && hour <= 23);
    if (!hourValid || minute < 0 || minute > 59)
        return std::nullopt;
    // Twelve is the special case: "12pm" stays 12 and "12:30am" becomes "00:30", while "5:30pm"
    // becomes "17:30".
    if (pm && hour < 12)
        hour += 12;
    else if (am && hour == 12)
        hour = 0;
    return QString::asprintf("%02d:%02d", int(hour), int(minute));
}

QString NLParser::formatTimeForChip(const QString& time)
{
    // A time without any number comes back as it was. Ranges are not checked here; clockChip
    // passes only what parseTimeString accepted.
    const QList<qint64> numbers = timeNumbers(time);
    if (numbers.isEmpty())
        return time;
    const qint64 hour = numbers.at(0);
    const qint64 minute = numbers.size() > 1 ? numbers.at(1) : 0;
    const QString suffix = hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    // Hour 0 shows as 12 and hours past 12 lose 12. Minutes appear only when not zero: "00:05"
    // gives "12:05 AM" and "14:00" gives "2 PM".
    const qint64 shown = hour == 0 ? 12 : (hour <= 12 ? hour : hour - 12);
    QString label = QString::number(shown);
    if (minute != 0)
        label += QLatin1Char(':') + QString::asprintf("%02lld", static_cast<long long>(minute));
    return label + QLatin1Char(' ') + suffix;
}

} // namespace mk
