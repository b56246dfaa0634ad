/*
 * Reads one repetition phrase out of a line and returns its rule, its chip, the shortened text
 * and, for some forms, a first due day. Phrases with "every" or "ev" are tried first: month and
 * day, then ordinal day, then units and weekdays. Single words such as "daily" come last, and only
 * when the unit pattern found nothing. The three every-forms share readEveryPhrase, which checks
 * the skip set and strips "every", "other" and the count; each form then judges the rest. Rules
 * count weekdays from Monday and the calendar from Sunday, so calendar weekdays are converted
 * before they are compared.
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

// Recurrence rules number weekdays Monday 1 ... Sunday 7.
struct RecurrenceWeekday {
    QString full;
    QString abbr;
    qint64 num;
};

const std::array<RecurrenceWeekday, 7>& recurrenceWeekdays()
{
    static const std::array<RecurrenceWeekday, 7> table{{
        {QStringLiteral("monday"), QStringLiteral("mon"), 1},
        {QStringLiteral("tuesday"), QStringLiteral("tue"), 2},
        {QStringLiteral("wednesday"), QStringLiteral("wed"), 3},
        {QStringLiteral("thursday"), QStringLiteral("thu"), 4},
        {QStringLiteral("friday"), QStringLiteral("fri"), 5},
        {QStringLiteral("saturday"), QStringLiteral("sat"), 6},
        {QStringLiteral("sunday"), QStringLiteral("sun"), 7},
    }};
    return table;
}

struct RecurrenceWord {
    KeywordPattern pattern;
    RecurringRule rule;
    QString label;
};

// Rules that name no weekday leave `daysOfWeek` absent rather than empty; fields not set here keep
// their defaults.
RecurringRule makeRule(RecurringFrequency frequency, qint64 interval,
                       std::optional<QList<qint64>> daysOfWeek = std::nullopt)
{
    RecurringRule rule;
    rule.frequency = frequency;
    rule.interval = interval;
    rule.daysOfWeek = std::move(daysOfWeek);
    return rule;
}

// These lists are filled at program start, unlike the tables inside functions, so parseRecurring
// must not be called from a static initialiser in another file, which may run first.
const QList<qint64> kWeekdays{1, 2, 3, 4, 5};
const QList<qint64> kWeekend{6, 7};

// "weekly" stands before "biweekly" and rows are tried from the top, so this order needs
// whole-word matching; otherwise "biweekly" would be taken for "weekly".
const std::vector<RecurrenceWord>& recurrenceWords()
{
    using F = RecurringFrequency;
    static const std::vector<RecurrenceWord> table{
        {KeywordPattern(QStringLiteral("daily")), makeRule(F::daily, 1), QStringLiteral("Daily")},
        {KeywordPattern(QStringLiteral("weekly")), makeRule(F::weekly, 1), QStringLiteral("Weekly")},
        {KeywordPattern(QStringLiteral("monthly")), makeRule(F::monthly, 1), QStringLiteral("Monthly")},
        {KeywordPattern(QStringLiteral("yearly")), makeRule(F::yearly, 1), QStringLiteral("Yearly")},
        {KeywordPattern(QStringLiteral("annually")), makeRule(F::yearly, 1), QStringLiteral("Yearly")},
        {KeywordPattern(QStringLiteral("biweekly")), makeRule(F::weekly, 2), QStringLiteral("Every other week")},
        {KeywordPattern(QStringLiteral("bimonthly")), makeRule(F::monthly, 2), QStringLiteral("Every other month")},
        {KeywordPattern(QStringLiteral("weekdays")), makeRule(F::weekly, 1, kWeekdays), QStringLiteral("Weekdays")},
        {KeywordPattern(QStringLiteral("weekends")), makeRule(F::weekly, 1, kWeekend), QStringLiteral("Weekends")},
    };
    return table;
}

// The names go into the pattern unescaped, as they are plain letters. The caller has to enclose
// the list in a group, or the bars would split the whole pattern.
QString weekdayAlternation()
{
    QStringList names;
    for (const RecurrenceWeekday& d : recurrenceWeekdays())
        names << d.full;
    for (const RecurrenceWeekday& d : recurrenceWeekdays())
        names << d.abbr;
    return names.join(QLatin1Char('|'));
}

// "may" turns up twice, as its abbreviation is its full name; in an alternation that changes
// nothing.
QString monthAlternation()
{
    QStringList names;
    for (const NLParser::MonthEntry& m : NLParser::monthMap())
        names << m.full;
    for (const NLParser::MonthEntry& m : NLParser::monthMap())
        names << m.abbr;
    return names.join(QLatin1Char('|'));
}

// The caller uses the whole match and its range, not the groups; readEveryPhrase takes the words
// apart again. The final \b keeps "every jan 2025" from matching with 20 as the day.
const Regex& monthDayPattern()
{
    static const Regex regex(QStringLiteral("(?i)\\b(every|ev)\\s+(other\\s+)?(\\d+\\s+)?(") + monthAlternation() +
                             QStringLiteral(")\\s+(\\d{1,2})\\b"));
    return regex;
}

// The suffix is required: "every 15th" matches, "every 15" does not. There is no place for a
// count, so the digits are the day.
const Regex& ordinalDayPattern()
{
    static const Regex regex(QStringLiteral("(?i)\\b(every|ev)\\s+(other\\s+)?(\\d{1,2})(st|nd|rd|th)\\b"));
    return regex;
}

// The closing \b settles overlapping words: for "every weekday" the alternative "weeks?" fails in
// mid-word and the search moves on to "weekdays?".
const Regex& unitPattern()
{
    static const Regex regex(QStringLiteral("(?i)\\b(every|ev)\\s+(other\\s+)?(\\d+\\s+)?"
                                            "(days?|weeks?|months?|years?|weekdays?|weekends?|") +
                             weekdayAlternation() + QStringLiteral(")\\b"));
    return regex;
}

// The common start of an every-phrase: "every other 3 ..." read into its
// parts. `rest` is what follows the interval.
struct EveryPhrase {
    QString key;
    QString rest;
    bool other = false;
    // Stays 1 without a count and becomes 2 after "other"; a typed count overrides both.
    qint64 interval = 1;
    TextRange range;
};

// Nothing when the phrase is skipped.
std::optional<EveryPhrase> readEveryPhrase(const RegexMatch& match, const QSet<QString>& skipping, bool withCount)
{
    static const Regex leadingEvery(QStringLiteral("^(every|ev)\\s+"));
    static const Regex leadingOther(QStringLiteral("^other\\s+"));
    static const Regex leadingCount(QStringLiteral("^(\\d+)\\s+"));

    EveryPhrase phrase;
    phrase.key = skipKey(match.captured());
    phrase.range = match.range();
    if (skipping.contains(phrase.key))
        return std::nullopt;
    // "every other monday" leaves "other monday" here, then "monday" with `interval` 2 and `other`
    // set.
    phrase.rest = leadingEvery.replaceAll(phrase.key, QString()).value_or(phrase.key);
    if (phrase.rest.startsWith(QLatin1String("other"))) {
        phrase.other = true;
        phrase.interval = 2;
        phrase.rest = leadingOther.replaceAll(phrase.rest, QString()).value_or(phrase.rest);
    }
    // "every 2 jul 4" arrives as "2 jul 4" and leaves interval 2 and rest "jul 4". A count of 0 is
    // passed on, and the forms that use the count turn it away.
    if (withCount) {
        if (const std::optional<RegexMatch> count = leadingCount.firstMatch(phrase.rest)) {
            // A count too large to hold reads as 1; the flag "other" stays
            // and still decides the label.
            phrase.interval = TextUtil::parseInteger(TextUtil::trimmedWhitespaces(count->captured(1))).value_or(1);
            phrase.rest = TextUtil::trimmedWhitespaces(phrase.rest.mid(count->range().end()));
        }
    }
    return phrase;
}

NLChipInfo recurrenceChip(const QString& label, const QString& matchedText)
{
    return NLChipInfo{.emoji = chipEmoji::recurrence(),
                      .label = label,
                      .category = NLChipCategory::recurring,
                      .matchedText = matchedText};
}

// `phrase.range` was measured in the line the pattern ran on, so `text` must be that same line, or
// other characters are cut out.
NLParser::RecurringMatch hit(const RecurringRule& rule, const QString& label, const EveryPhrase& phrase,
                             const QString& text, std::optional<Timestamp> suggestedDate)
{
    return {rule, recurrenceChip(label, phrase.key), removingRange(text, phrase.range), suggestedDate};
}

// "every jan 15", "every other dec 25", "every 2 jul 4".
std::optional<NLParser::RecurringMatch> monthDayPhrase(const QString& text, const QSet<QString>& skipping,
                                                       Timestamp today, const Calendar& calendar)
{
    const std::optional<RegexMatch> match = monthDayPattern().firstMatch(text);
    if (!match)
        return std::nullopt;
    const std::optional<EveryPhrase> phrase = readEveryPhrase(*match, skipping, true);
    // An interval below 1 names no repetition at all.
    if (!phrase || phrase->interval < 1)
        return std::nullopt;
    // A tab between month and day leaves one piece: no phrase.
    const QStringList pieces = phrase->rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto& months = NLParser::monthMap();
    const auto month = std::find_if(months.cbegin(), months.cend(), [&](const NLParser::MonthEntry& m) {
        return m.full == pieces.at(0) || m.abbr == pieces.at(0);
    });
    const std::optional<qint64> day = TextUtil::parseInteger(pieces.at(1));
    if (month == months.cend() || !day || *day < 1 || *day > 31)
        return std::nullopt;

    // The day is not checked against the month: the calendar carries
    // "feb 31" into March.
    Timestamp suggested =
        calendar.date({.year = calendar.fields(today).year, .month = month->num, .day = int(*day)}).value_or(today);
    // Moves on by one year whatever the interval: this is only the next such date, and the spacing
    // after it is the rule's matter. Today's own date is not before `today` and stays.
    if (suggested < today)
        suggested = calendar.adding(CalendarUnit::Year, 1, suggested).value_or(suggested);

    const QString monthDay = shortLabel(month->full) + QLatin1Char(' ') + QString::number(*day);
    // "other" is asked first, as it also sets the interval to 2 and would otherwise read "Every
    // 2yr".
    QString label;
    if (phrase->other)
        label = QStringLiteral("Every other ") + monthDay;
    else if (phrase->interval >= 2)
        label = QStringLiteral("Every ") + QString::number(phrase->interval) + QStringLiteral("yr ") + monthDay;
    else
        label = QStringLiteral("Yearly ") + monthDay;
    return hit(makeRule(RecurringFrequency::yearly, phrase->interval), label, *phrase, text, suggested);
}

// "every 15th", "every other 1st".
std::optional<NLParser::RecurringMatch> ordinalDayPhrase(const QString& text, const QSet<QString>& skipping,
                                                         Timestamp today, const Calendar& calendar)
{
    static const Regex ordinalSuffix(QStringLiteral("(st|nd|rd|th)$"));
    static const Regex leadingDigits(QStringLiteral("^\\d+"));

    const std::optional<RegexMatch> match = ordinalDayPattern().firstMatch(text);
    if (!match)
        return std::nullopt;
    // With no count read, the interval can only be 1, or 2 after "other", so no check for values
    // below 1 is needed.
    const std::optional<EveryPhrase> phrase = readEveryPhrase(*match, skipping, false);
    if (!phrase)
        return std::nullopt;
    const std::optional<qint64> day = TextUtil::parseInteger(
        ordinalSuffix.replaceAll(phrase->rest, QString()).value_or(phrase->rest));
    if (!day || *day < 1 || *day > 31)
        return std::nullopt;

    const DateFields now = calendar.fields(today);
    std::optional<Timestamp> suggested;
    // On the 10th, "every 10th" and "every 15th" stay in this month; for "every 5th" the date is
    // left empty and the step below fills it.
    if (*day >= now.day)
        suggested = calendar.date({.year = now.year, .month = now.month, .day = int(*day)});
    if (!suggested || *suggested < today) {
        // The month is found by adding one to `today` and reading its fields, so December leads to
        // January of the next year without arithmetic here.
        if (const std::optional<Timestamp> nextMonth = calendar.adding(CalendarUnit::Month, 1, today)) {
            const DateFields later = calendar.fields(*nextMonth);
            suggested = calendar.date({.year = later.year, .month = later.month, .day = int(*day)});
        }
    }

    // The suffix as typed: "every 2st" keeps its "st".
    const QString suffix = leadingDigits.replaceAll(phrase->rest, QString()).value_or(phrase->rest);
    const QString label = (phrase->other ? QStringLiteral("Every other ") : QStringLiteral("Monthly ")) +
                          QString::number(*day) + suffix;
    return hit(makeRule(RecurringFrequency::monthly, phrase->interval), label, *phrase, text, suggested);
}

// The first day from today on whose weekday (Monday 1 ... Sunday 7) is in
// `days`; today itself when it matches.
std::optional<Timestamp> nextMatchingDay(const QList<qint64>& days, Timestamp today, const Calendar& calendar)
{
    // The calendar counts from Sunday 1, the lists from Monday 1, so comparing without this
    // conversion would be off. Today counts here: "every friday" typed on a Friday starts at once,
    // whereas parseDate reads a bare "friday" as a week ahead.
    const int todayWeekday = mondayFirstWeekday(calendar.weekday(today));
    if (days.contains(todayWeekday))
        return today;
    // Days follow each other without gaps, so the weekday `offset` days on is
    // known without asking the calendar; only the chosen day is built.
    for (int offset = 1; offset <= 7; ++offset) {
        // From Friday (5), offset 3 gives (5 - 1 + 3) % 7 + 1 = 1, Monday. Shifting to 0...6
        // before the modulo keeps Sunday at 7 instead of 0.
        const int weekday = (todayWeekday - 1 + offset) % 7 + 1;
        if (!days.contains(weekday))
            continue;
        if (const std::optional<Timestamp> candidate = calendar.adding(CalendarUnit::Day, offset, today))
            return candidate;
    }
    return std::nullopt;
}

// With "Weekly" and "week", interval 1 gives "Weekly", "other" gives "Every other week" and 3
// gives "Every 3 weeks". The caller rules out intervals below 1 first, so the plural fits.
QString unitLabel(const EveryPhrase& phrase, const char* one, const char* unit)
{
    if (phrase.interval == 1)
        return QLatin1String(one);
    if (phrase.other)
        return QStringLiteral("Every other ") + QLatin1String(unit);
    return QStringLiteral("Every ") + QString::number(phrase.interval) + QLatin1Char(' ') + QLatin1String(unit) +
           QLatin1Char('s');
}

// Keeps "nothing found" apart from "found but refused or unusable"; parseRecurring tries the
// single words only in the first case.
struct UnitOutcome {
    bool matched = false; // the unit pattern found something in the text
    std::optional<NLParser::RecurringMatch> result;
};

// "every 2 weeks", "every other monday", "every weekday".
UnitOutcome unitPhrase(const QString& text, const QSet<QString>& skipping, Timestamp today, const Calendar& calendar)
{
    const std::optional<RegexMatch> match = unitPattern().firstMatch(text);
    if (!match)
        return {};
    UnitOutcome outcome{true, std::nullopt};
    const std::optional<EveryPhrase> phrase = readEveryPhrase(*match, skipping, true);
    if (!phrase)
        return outcome;

    // "every 2 weeks" has the rest "weeks", which must become "week" to meet the table below. No
    // weekday name or abbreviation ends in s, so those stay whole.
    QString unit = phrase->rest;
    if (unit.endsWith(QLatin1Char('s')) && unit != QLatin1String("weekdays") && unit != QLatin1String("weekends"))
        unit.chop(1);

    using F = RecurringFrequency;
    // Weekday and weekend phrases are settled ahead of the check on the interval, since their
    // rules use a fixed interval of 1: "every 2 weekdays" repeats weekly.
    if (unit == QLatin1String("weekday") || unit == QLatin1String("weekdays")) {
        // The count and "other" mean nothing here.
        outcome.result = hit(makeRule(F::weekly, 1, kWeekdays), QStringLiteral("Weekdays"), *phrase, text,
                             nextMatchingDay(kWeekdays, today, calendar));
        return outcome;
    }
    if (unit == QLatin1String("weekend") || unit == QLatin1String("weekends")) {
        outcome.result = hit(makeRule(F::weekly, 1, kWeekend), QStringLiteral("Weekends"), *phrase, text,
                             nextMatchingDay(kWeekend, today, calendar));
        return outcome;
    }
    // "every 0 days" names no repetition: no phrase.
    if (phrase->interval < 1)
        return outcome;

    struct Unit {
        const char* word;
        F frequency;
        const char* one;
    };
    static constexpr Unit units[] = {{"day", F::daily, "Daily"},
                                     {"week", F::weekly, "Weekly"},
                                     {"month", F::monthly, "Monthly"},
                                     {"year", F::yearly, "Yearly"}};
    for (const Unit& u : units) {
        if (unit == QLatin1String(u.word)) {
            // These units name no particular day, so no first due day is suggested.
            outcome.result = hit(makeRule(u.frequency, phrase->interval), unitLabel(*phrase, u.one, u.word), *phrase,
                                 text, std::nullopt);
            return outcome;
        }
    }

    const auto& days = recurrenceWeekdays();
    const auto day = std::find_if(days.cbegin(), days.cend(),
                                  [&](const RecurrenceWeekday& d) { return d.full == unit || d.abbr == unit; });
    if (day == days.cend())
        return outcome;
    const QString dayLabel = shortLabel(day->full);
    QString label;
    if (phrase->other)
        label = QStringLiteral("Every other ") + dayLabel;
    else if (phrase->interval >= 2)
        label = QStringLiteral("Every ") + QString::number(phrase->interval) + QLatin1Char(' ') + dayLabel +
                QLatin1Char('s');
    else
        label = QStringLiteral("Every ") + dayLabel;
    // "every 2 mon" gives a weekly rule with interval 2 and the list {1}; the first due day is the
    // coming Monday, or today if it is one.
    const QList<qint64> weekdays{day->num};
    outcome.result = hit(makeRule(F::weekly, phrase->interval, weekdays), label, *phrase, text,
                         nextMatchingDay(weekdays, today, calendar));
    return outcome;
}

// "daily", "biweekly", "weekends": the first word of the table present wins,
// wherever it stands.
std::optional<NLParser::RecurringMatch> singleWord(const FoldedText& folded, const QSet<QString>& skipping)
{
    const QString& text = folded.text;
    for (const RecurrenceWord& word : recurrenceWords()) {
        const QString& key = word.pattern.keyword();
        if (skipping.contains(key))
            continue;
        // Unlike "every weekday", the single word "weekdays" comes back without a first due day.
        if (const std::optional<TextRange> range = word.pattern.find(folded))
            return NLParser::RecurringMatch{word.rule, recurrenceChip(word.label, key), removingRange(text, *range),
                                            std::nullopt};
    }
    return std::nullopt;
}

} // namespace

NLParser::RecurringMatch NLParser::parseRecurring(const QString& text, const QSet<QString>& skipping, Timestamp today,
                                                  const Calendar& calendar)
{
    const FoldedText folded(text);
    // Every every-phrase starts with "every" or "ev".
    UnitOutcome unit;
    if (folded.mayContain(QStringLiteral("ev"))) {
        // The three patterns cannot match the same words, so their order matters only when a line
        // holds several phrases: "every monday and every 15th" gives the 15th.
        if (std::optional<RecurringMatch> m = monthDayPhrase(text, skipping, today, calendar))
            return *m;
        if (std::optional<RecurringMatch> m = ordinalDayPhrase(text, skipping, today, calendar))
            return *m;
        unit = unitPhrase(text, skipping, today, calendar);
        if (unit.result)
            return *unit.result;
    }
    // A unit phrase in the text, even a skipped one, keeps the single words
    // from being looked at.
    if (!unit.matched) {
        if (std::optional<RecurringMatch> m = singleWord(folded, skipping))
            return *m;
    }
    return {std::nullopt, std::nullopt, text, std::nullopt};
}

} // namespace mk
