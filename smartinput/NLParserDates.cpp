/*
 * Looks for one due day in a line of text and returns it with its chip and the line without the
 * matched words. The forms are tried in a fixed order: keywords such as "tomorrow", "in 3 weeks",
 * weekdays, month and day, then figures such as "3/15"; the first form that yields a date wins,
 * wherever it stands in the line. A "by" before a date word is cut out first, and later ranges
 * refer to the shortened text. The tables are built once, on first use, so they hold no dates: the
 * reference day is handed in on each call.
 */
#include "platform/TextUtil.h"
#include "smartinput/ChipEmoji.h"
#include "smartinput/FoldedText.h"
#include "smartinput/KeywordPattern.h"
#include "smartinput/NLParser.h"
#include "smartinput/ParserText.h"

#include <functional>
#include <vector>

namespace mk {

namespace {

using DateFunc = std::function<std::optional<Timestamp>(Timestamp today, const Calendar&)>;

struct DateKeyword {
    KeywordPattern pattern;
    DateFunc dateFunc;
    QString label;
};

struct WeekdayEntry {
    QString full;
    QString abbr;
    int calendarWeekday; // 1 = Sunday ... 7 = Saturday
};

struct WeekdayPhrase {
    KeywordPattern pattern;
    int calendarWeekday;
    bool next; // "next friday" rather than "this friday" or "friday"
    QString label;
};

// Builds the last day of the month `today` lies in: from 10 April, daysInMonth gives 30 and the
// result is 30 April. On the last day itself the result is that same day.
std::optional<Timestamp> endOfMonth(Timestamp today, const Calendar& calendar)
{
    const int days = calendar.daysInMonth(today);
    if (days <= 0)
        return std::nullopt;
    const DateFields f = calendar.fields(today);
    return calendar.date({.year = f.year, .month = f.month, .day = days});
}

// Row order is priority, not position in the text: "tomorrow, not today" gives today, because that
// row is tried first.
const std::vector<DateKeyword>& dateKeywords()
{
    // The closure copies unit and amount, because it lives on in the static table after this call
    // has returned.
    auto plus = [](CalendarUnit unit, qint64 amount) -> DateFunc {
        return
            [unit, amount](Timestamp today, const Calendar& calendar) { return calendar.adding(unit, amount, today); };
    };
    const DateFunc sameDay = [](Timestamp today, const Calendar&) { return std::optional<Timestamp>(today); };
    static const std::vector<DateKeyword> table{
        {KeywordPattern(QStringLiteral("today")), sameDay, QStringLiteral("Today")},
        {KeywordPattern(QStringLiteral("tomorrow")), plus(CalendarUnit::Day, 1), QStringLiteral("Tomorrow")},
        {KeywordPattern(QStringLiteral("tmrw")), plus(CalendarUnit::Day, 1), QStringLiteral("Tomorrow")},
        {KeywordPattern(QStringLiteral("tmw")), plus(CalendarUnit::Day, 1), QStringLiteral("Tomorrow")},
        {KeywordPattern(QStringLiteral("next week")), plus(CalendarUnit::Week, 1), QStringLiteral("Next week")},
        {KeywordPattern(QStringLiteral("next month")), plus(CalendarUnit::Month, 1), QStringLiteral("Next month")},
        {KeywordPattern(QStringLiteral("end of month")), endOfMonth, QStringLiteral("End of month")},
        {KeywordPattern(QStringLiteral("eom")), endOfMonth, QStringLiteral("End of month")},
    };
    return table;
}

// Both phrase tables keep this order, so of two full names in a line the earlier weekday wins:
// "friday or monday" gives Monday.
const std::array<WeekdayEntry, 7>& weekdays()
{
    static const std::array<WeekdayEntry, 7> table{{
        {QStringLiteral("monday"), QStringLiteral("mon"), 2},
        {QStringLiteral("tuesday"), QStringLiteral("tue"), 3},
        {QStringLiteral("wednesday"), QStringLiteral("wed"), 4},
        {QStringLiteral("thursday"), QStringLiteral("thu"), 5},
        {QStringLiteral("friday"), QStringLiteral("fri"), 6},
        {QStringLiteral("saturday"), QStringLiteral("sat"), 7},
        {QStringLiteral("sunday"), QStringLiteral("sun"), 1},
    }};
    return table;
}

// "next friday", "next fri", "this friday", "this fri", ... Monday first.
const std::vector<WeekdayPhrase>& prefixedWeekdays()
{
    static const std::vector<WeekdayPhrase> table = [] {
        std::vector<WeekdayPhrase> out;
        for (const WeekdayEntry& day : weekdays()) {
            for (const bool next : {true, false}) {
                const QString prefix = next ? QStringLiteral("next ") : QStringLiteral("this ");
                // "this" leaves no trace in the label: "this fri" shows as "Friday", "next fri" as
                // "Next Friday".
                const QString label = (next ? QStringLiteral("Next ") : QString()) + capitalizedFirst(day.full);
                for (const QString& name : {day.full, day.abbr})
                    out.push_back({KeywordPattern(prefix + name), day.calendarWeekday, next, label});
            }
        }
        return out;
    }();
    return table;
}

// The seven full names, then the seven abbreviations.
const std::vector<WeekdayPhrase>& bareWeekdays()
{
    static const std::vector<WeekdayPhrase> table = [] {
        std::vector<WeekdayPhrase> out;
        // The spelling is the outer loop so that a full name beats an abbreviation: "mon or
        // friday" gives Friday, although Monday comes first in the day table.
        for (const bool abbreviated : {false, true}) {
            for (const WeekdayEntry& day : weekdays())
                out.push_back({KeywordPattern(abbreviated ? day.abbr : day.full), day.calendarWeekday, false,
                               capitalizedFirst(day.full)});
        }
        return out;
    }();
    return table;
}

// Words that may follow a "by" that is to be dropped ("pay rent by friday").
bool startsWithDateWord(const QString& lowered)
{
    // The comparison is case-sensitive and starts at the first character, so the caller must pass
    // text already lowered and trimmed.
    static const std::array<QString, 22> words{
        QStringLiteral("today"),  QStringLiteral("tomorrow"), QStringLiteral("tmrw"),      QStringLiteral("tmw"),
        QStringLiteral("next"),   QStringLiteral("end"),      QStringLiteral("eom"),       QStringLiteral("in"),
        QStringLiteral("monday"), QStringLiteral("tuesday"),  QStringLiteral("wednesday"), QStringLiteral("thursday"),
        QStringLiteral("friday"), QStringLiteral("saturday"), QStringLiteral("sunday"),    QStringLiteral("mon"),
        QStringLiteral("tue"),    QStringLiteral("wed"),      QStringLiteral("thu"),       QStringLiteral("fri"),
        QStringLiteral("sat"),    QStringLiteral("sun")};
    return std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return lowered.startsWith(w); });
}

// 1...7 days ahead: the coming such weekday, a week ahead on that weekday.
int daysUntil(int calendarWeekday, Timestamp today, const Calendar& calendar)
{
    // On a Wednesday (4), Friday (6) is 2 days ahead; Monday (2) gives -2, hence 5; Wednesday
    // itself gives 0, hence 7. A bare weekday therefore never means today.
    const int diff = calendarWeekday - calendar.weekday(today);
    return diff >= 1 ? diff : diff + 7;
}

// A month and day in the year of today, or of the next year when that day
// has passed. The calendar carries an impossible day into the next month.
std::optional<Timestamp> upcomingMonthDay(int month, int day, Timestamp today, const Calendar& calendar)
{
    const std::optional<Timestamp> date = calendar.date(
        {.year = calendar.fields(today).year, .month = month, .day = day});
    if (!date)
        return std::nullopt;
    // `today` is the start of its day, so today's own date is not before it and keeps this year.
    // On 10 June, "6/10" stays and "6/9" moves to next year. If the calendar cannot add the year,
    // the past date stands.
    if (*date < today)
        return calendar.adding(CalendarUnit::Year, 1, *date).value_or(*date);
    return date;
}

// `matchedText` is the same string the stage looks up in `skipping`. Keep the two alike, so that a
// skip entry made from the chip meets that lookup.
NLChipInfo dateChip(const QString& label, const QString& matchedText)
{
    return NLChipInfo{
        .emoji = chipEmoji::day(), .label = label, .category = NLChipCategory::date, .matchedText = matchedText};
}

// `range` must have been found in this very `text`, which is the line after a "by" was dropped; a
// range from the raw input would cut the wrong characters.
NLParser::DateMatch hit(Timestamp date, const QString& label, const QString& matchedText, const QString& text,
                        TextRange range)
{
    return {date, dateChip(label, matchedText), removingRange(text, range)};
}

// The phrase the pattern finds first, with its skip key; none when the user
// has struck that phrase out.
struct KeyedMatch {
    RegexMatch match;
    QString key;
};

// Only the first match is tested. With "in 2 days" refused, "in 2 days or in 3 weeks" gives
// nothing here and the later forms get their turn.
std::optional<KeyedMatch> firstUnskippedMatch(const Regex& pattern, const QString& text, const QSet<QString>& skipping)
{
    std::optional<RegexMatch> match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    QString key = skipKey(match->captured());
    if (skipping.contains(key))
        return std::nullopt;
    return KeyedMatch{std::move(*match), std::move(key)};
}

// For "in 3 weeks" the key loses its "in", the rest splits into "3" and "weeks", and the calendar
// adds three weeks to `today`.
std::optional<NLParser::DateMatch> inUnits(const FoldedText& folded, Timestamp today, const Calendar& calendar,
                                           const QSet<QString>& skipping)
{
    const QString& text = folded.text;
    static const Regex pattern(QStringLiteral("(?i)\\bin\\s+(\\d+)\\s+(days?|weeks?|months?)\\b"));
    static const Regex leadingIn(QStringLiteral("^in\\s+"));
    if (!folded.mayContain(QStringLiteral("in")))
        return std::nullopt;
    const std::optional<KeyedMatch> match = firstUnskippedMatch(pattern, text, skipping);
    if (!match)
        return std::nullopt;
    const QString& key = match->key;
    // A tab between number and unit fails here: the pieces are cut at spaces.
    const QStringList pieces =
        leadingIn.replaceAll(key, QString()).value_or(key).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    // The pattern admits any number of digits, so a number too large for 64 bits has to be turned
    // away here.
    const std::optional<qint64> amount = TextUtil::parseInteger(pieces.at(0));
    if (!amount)
        return std::nullopt;
    const QString& unitWord = pieces.at(1);
    // The pattern lets through only days, weeks and months, so whatever is not one of the first
    // two is a month. Comparing the start of the word covers singular and plural.
    CalendarUnit unit = CalendarUnit::Month;
    QString unitLabel = QStringLiteral(" month");
    if (unitWord.startsWith(QLatin1String("day"))) {
        unit = CalendarUnit::Day;
        unitLabel = QStringLiteral(" day");
    } else if (unitWord.startsWith(QLatin1String("week"))) {
        unit = CalendarUnit::Week;
        unitLabel = QStringLiteral(" week");
    }
    const std::optional<Timestamp> date = calendar.adding(unit, *amount, today);
    if (!date)
        return std::nullopt;
    // The label is rebuilt from the number, not copied: "in 1 days" becomes "In 1 day", and "in 0
    // days" stays plural.
    const QString label = QStringLiteral("In ") + QString::number(*amount) + unitLabel +
                          (*amount == 1 ? QString() : QStringLiteral("s"));
    return hit(*date, label, key, text, match->match.range());
}

std::optional<NLParser::DateMatch> monthAndDay(const FoldedText& folded, Timestamp today, const Calendar& calendar,
                                               const QSet<QString>& skipping)
{
    const QString& text = folded.text;
    static const Regex pattern = [] {
        QStringList fulls;
        QStringList abbrs;
        for (const NLParser::MonthEntry& m : NLParser::monthMap()) {
            fulls << m.full;
            abbrs << m.abbr;
        }
        // The closing \b after at most two digits keeps a year from being read as a day: "jan
        // 2025" does not match.
        return Regex(QStringLiteral("(?i)\\b(") + fulls.join(QLatin1Char('|')) + QLatin1Char('|') +
                     abbrs.join(QLatin1Char('|')) + QStringLiteral(")\\s+(\\d{1,2})\\b"));
    }();
    // Every month name holds its abbreviation.
    const auto& months = NLParser::monthMap();
    if (std::none_of(months.cbegin(), months.cend(),
                     [&](const NLParser::MonthEntry& m) { return folded.mayContain(m.abbr); }))
        return std::nullopt;
    const std::optional<KeyedMatch> match = firstUnskippedMatch(pattern, text, skipping);
    if (!match)
        return std::nullopt;
    const QString& key = match->key;
    const QStringList pieces = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto month = std::find_if(months.cbegin(), months.cend(), [&](const NLParser::MonthEntry& m) {
        return m.full == pieces.at(0) || m.abbr == pieces.at(0);
    });
    const std::optional<qint64> day = TextUtil::parseInteger(pieces.at(1));
    if (month == months.cend() || !day || *day < 1 || *day > 31)
        return std::nullopt;
    const std::optional<Timestamp> date = upcomingMonthDay(month->num, int(*day), today, calendar);
    if (!date)
        return std::nullopt;
    const QString label = shortLabel(month->full) + QLatin1Char(' ') + QString::number(*day);
    return hit(*date, label, key, text, match->match.range());
}

// Step 6: "3/15". Any failure here ends the stage.
std::optional<NLParser::DateMatch> figures(const QString& text, Timestamp today, const Calendar& calendar,
                                           const QSet<QString>& skipping)
{
    // The month stands first: "3/15" is 15 March, while "15/3" fails the range check below.
    static const Regex pattern(QStringLiteral("\\b(\\d{1,2})/(\\d{1,2})\\b"));
    if (!text.contains(QLatin1Char('/')))
        return std::nullopt;
    const std::optional<RegexMatch> match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    const QString typed = match->captured();
    if (skipping.contains(typed))
        return std::nullopt;
    const QStringList pieces = typed.split(QLatin1Char('/'));
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<qint64> month = TextUtil::parseInteger(pieces.at(0));
    const std::optional<qint64> day = TextUtil::parseInteger(pieces.at(1));
    if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    const std::optional<Timestamp> date = upcomingMonthDay(int(*month), int(*day), today, calendar);
    if (!date)
        return std::nullopt;
    return hit(*date, typed, typed, text, match->range());
}

} // namespace

NLParser::DateMatch NLParser::parseDate(const QString& input, Timestamp today, const Calendar& calendar,
                                        const QSet<QString>& skipping)
{
    static const Regex byPattern(QStringLiteral("(?i)\\bby\\s+"));

    FoldedText folded(input);
    // "by" before a date word goes with the date; only the first "by" counts.
    const bool mayHoldBy = folded.mayContain(QStringLiteral("by"));
    // The "by" is searched in the raw input, so its range fits `input` and is cut from there. In
    // "pay rent by friday" the text after it is "friday", so "pay rent friday" goes on.
    if (const std::optional<RegexMatch> by = mayHoldBy ? byPattern.firstMatch(input) : std::nullopt) {
        const QString after = TextUtil::lowercased(TextUtil::trimmedWhitespaces(input.mid(by->range().end())));
        if (startsWithDateWord(after))
            folded = FoldedText(removingRange(input, by->range()));
    }
    const QString& text = folded.text;

    for (const DateKeyword& keyword : dateKeywords()) {
        // Each spelling is refused by itself: with "tomorrow" struck out, "tmrw" still counts.
        if (skipping.contains(keyword.pattern.keyword()))
            continue;
        const std::optional<TextRange> range = keyword.pattern.find(folded);
        if (!range)
            continue;
        if (const std::optional<Timestamp> date = keyword.dateFunc(today, calendar))
            return hit(*date, keyword.label, keyword.pattern.keyword(), text, *range);
    }

    if (std::optional<DateMatch> m = inUnits(folded, today, calendar, skipping))
        return *m;

    // Every weekday phrase holds its day's three-letter abbreviation.
    std::array<bool, 8> dayMayBePresent{}; // by calendar weekday
    bool anyDay = false;
    // The inner assignment stores the answer per weekday and the outer one ORs it into `anyDay`,
    // so all seven slots get filled. Weekdays run from 1 to 7, which is why the array has eight
    // slots and slot 0 stays unused.
    for (const WeekdayEntry& day : weekdays())
        anyDay |= dayMayBePresent[day.calendarWeekday] = folded.mayContain(day.abbr);
    if (anyDay) {
        // Prefixed phrases must come first: "next friday" also holds "friday", and the bare table
        // would take it seven days too early and leave "next" in the text.
        for (const auto* table : {&prefixedWeekdays(), &bareWeekdays()}) {
            for (const WeekdayPhrase& phrase : *table) {
                if (!dayMayBePresent[phrase.calendarWeekday] || skipping.contains(phrase.pattern.keyword()))
                    continue;
                const std::optional<TextRange> range = phrase.pattern.find(folded);
                if (!range)
                    continue;
                // On a Wednesday, "friday" and "this friday" are 2 days ahead and "next friday" 9;
                // "wednesday" is 7 and "next wednesday" 14.
                const int offset = daysUntil(phrase.calendarWeekday, today, calendar) + (phrase.next ? 7 : 0);
                if (const std::optional<Timestamp> date = calendar.adding(CalendarUnit::Day, offset, today))
                    return hit(*date, phrase.label, phrase.pattern.keyword(), text, *range);
            }
        }
    }

    if (std::optional<DateMatch> m = monthAndDay(folded, today, calendar, skipping))
        return *m;
    if (std::optional<DateMatch> m = figures(text, today, calendar, skipping))
        return *m;
    // The text returned here may already have lost its "by", so a caller must keep its own copy
    // when no date comes back.
    return {std::nullopt, std::nullopt, text};
}

} // namespace mk
