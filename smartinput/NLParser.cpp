/*
 * Turns one typed line into task fields by passing a working text through stages in a fixed order:
 * priority marks, project tag, recurrence, time of day, clock time, then date. A stage that
 * recognises a phrase records its field, usually with a chip, and hands on the remaining text, so
 * a later stage does not read the same words again. The caller's skip set goes to every stage.
 * Links are masked before the first stage and restored in the title at the end.
 */
#include "smartinput/NLParser.h"

#include "platform/TextUtil.h"
#include "smartinput/ChipEmoji.h"
#include "smartinput/FoldedText.h"
#include "smartinput/KeywordPattern.h"
#include "smartinput/ParserText.h"
#include "smartinput/TaskLinkDetector.h"

namespace mk {

namespace {

const QString kHighMark = QStringLiteral("!!!");
const QString kMediumMark = QStringLiteral("!!");

// The working text of one parse and what has been read from it so far.
struct Pipeline {
    QString text;
    NLParseResult result;
};

// The longer mark is tested first because "!!!" contains "!!". Only one branch runs, so a line
// yields at most one priority.
void readPriority(Pipeline& p, const QSet<QString>& skipping)
{
    auto take = [&](const QString& mark, TaskPriority priority, const QString& emoji, const QString& label) {
        p.result.priority = priority;
        p.result.chips.append(
            NLChipInfo{.emoji = emoji, .label = label, .category = NLChipCategory::priority, .matchedText = mark});
        // Removes every occurrence of the mark, not just the first: "a !! b !!" becomes "a  b",
        // whose double space lasts until collapsedTitle().
        p.text = TextUtil::trimmedWhitespaces(p.text.replace(mark, QString()));
    };
    // A skipped "!!!" still holds "!!", which then reads as medium.
    if (p.text.contains(kHighMark) && !skipping.contains(kHighMark))
        take(kHighMark, TaskPriority::high, chipEmoji::high(), priorityName(TaskPriority::high));
    else if (p.text.contains(kMediumMark) && !skipping.contains(kMediumMark))
        take(kMediumMark, TaskPriority::medium, chipEmoji::medium(), priorityName(TaskPriority::medium));
}

void readProjectTag(Pipeline& p, const QSet<QString>& skipping, const QStringList& linkSpans)
{
    static const Regex tagRegex(QStringLiteral("#\"([^\"]+)\"|#(\\w+)"));
    static const Regex loneHashRegex(QStringLiteral("(^|\\s)#\\s*$"));

    if (!p.text.contains(QLatin1Char('#')))
        return;
    // Only the first tag in the line is considered; if it is skipped, the text is left as it is
    // and no later tag is tried.
    const std::optional<RegexMatch> match = tagRegex.firstMatch(p.text);
    if (!match) {
        // A trailing "#" is the start of a tag still being typed: the bar
        // offers every project for it.
        if (loneHashRegex.matches(p.text))
            p.result.projectQuery = QString();
        return;
    }
    // A quoted name may hold a masked link; the name and key carry the link
    // itself, never its mask token.
    const QString tag = TaskLinkDetector::restoreLinks(match->captured(), linkSpans);
    // The skip set is compared with the lower-cased tag including its "#" and quotes, the same key
    // the chip reports: "#Work" gives the key "#work" but keeps the name "Work".
    const QString key = TextUtil::lowercased(tag);
    if (skipping.contains(key))
        return;
    // For #"x y", six characters long, mid(2, 3) drops the hash and both quotes and leaves x y; an
    // unquoted tag loses only its "#".
    const bool quoted = tag.startsWith(QLatin1String("#\"")) && tag.endsWith(QLatin1Char('"')) && tag.size() >= 3;
    const QString name = quoted ? tag.mid(2, tag.size() - 3) : tag.mid(1);
    p.text = removingRange(p.text, match->range());
    p.result.projectQuery = name;
    p.result.chips.append(NLChipInfo{
        .emoji = chipEmoji::project(), .label = name, .category = NLChipCategory::project, .matchedText = key});
}

QString collapsedTitle(const QString& text)
{
    static const Regex whitespaceRun(QStringLiteral("\\s+"));
    // If the replacement yields no value, the text is used uncollapsed rather than lost. Trimming
    // comes last, when line breaks and tabs at the ends are already spaces.
    return TextUtil::trimmedWhitespaces(whitespaceRun.replaceAll(text, QStringLiteral(" ")).value_or(text));
}

} // namespace

// Built on the first call and shared by reference afterwards. Month numbers start at 1, and "may"
// fills both name columns because it has no shorter form.
const std::array<NLParser::MonthEntry, 12>& NLParser::monthMap()
{
    static const std::array<MonthEntry, 12> map{{
        {QStringLiteral("january"), QStringLiteral("jan"), 1},
        {QStringLiteral("february"), QStringLiteral("feb"), 2},
        {QStringLiteral("march"), QStringLiteral("mar"), 3},
        {QStringLiteral("april"), QStringLiteral("apr"), 4},
        {QStringLiteral("may"), QStringLiteral("may"), 5},
        {QStringLiteral("june"), QStringLiteral("jun"), 6},
        {QStringLiteral("july"), QStringLiteral("jul"), 7},
        {QStringLiteral("august"), QStringLiteral("aug"), 8},
        {QStringLiteral("september"), QStringLiteral("sep"), 9},
        {QStringLiteral("october"), QStringLiteral("oct"), 10},
        {QStringLiteral("november"), QStringLiteral("nov"), 11},
        {QStringLiteral("december"), QStringLiteral("dec"), 12},
    }};
    return map;
}

// Uses the same pattern as KeywordPattern but compiles it on every call and has no folded
// pre-check, so a phrase tried on each keystroke is better kept as a KeywordPattern.
std::optional<TextRange> NLParser::wordBoundaryRange(const QString& keyword, const QString& text)
{
    const std::optional<RegexMatch> match = Regex(KeywordPattern::patternFor(keyword)).firstMatch(text);
    if (!match)
        return std::nullopt;
    return match->range();
}

NLParseResult NLParser::parse(const QString& text, Timestamp referenceDate, const QSet<QString>& skipping,
                              const Calendar& calendar)
{
    // Nothing inside a link (digits, "#", "today") may be read as a phrase.
    const TaskLinkDetector::MaskedText masked = TaskLinkDetector::maskLinks(text);
    // Drops the time of day of the reference, so the stages count from the start of the day.
    const Timestamp today = calendar.startOfDay(referenceDate);

    Pipeline p{TextUtil::trimmedWhitespaces(masked.masked), {}};
    readPriority(p, skipping);
    readProjectTag(p, skipping, masked.spans);

    std::optional<Timestamp> suggestedDate;
    if (RecurringMatch r = parseRecurring(p.text, skipping, today, calendar); r.rule) {
        p.result.recurringRule = r.rule;
        p.text = r.remaining;
        if (r.chip)
            p.result.chips.append(*r.chip);
        // Held back rather than stored at once, because a filled due date would keep the date
        // stage below from running.
        suggestedDate = r.suggestedDate;
    }

    std::optional<QString> pendingTime;
    if (TimeOfDayMatch r = parseTimeOfDay(p.text, today, calendar, skipping); r.date) {
        p.result.dueDate = r.date;
        pendingTime = r.time;
        p.text = r.remaining;
        p.result.chips.append(r.chips);
    }

    if (TimeMatch r = parseTime(p.text, skipping); r.time) {
        // An explicit clock time wins over the time of a time-of-day phrase;
        // that phrase's day stays.
        if (pendingTime)
            p.result.chips.removeIf([](const NLChipInfo& c) { return c.category == NLChipCategory::time; });
        pendingTime = r.time;
        p.text = r.remaining;
        if (r.chip)
            p.result.chips.append(*r.chip);
    }

    // A day set by a time-of-day phrase stands: the date stage is then not run, and a date phrase
    // still in the text stays in the title.
    if (!p.result.dueDate) {
        if (DateMatch r = parseDate(p.text, today, calendar, skipping); r.date) {
            p.result.dueDate = r.date;
            p.text = r.remaining;
            if (r.chip)
                p.result.chips.append(*r.chip);
        }
    }

    // Must come before the check for a lone time: a recurring task with a time takes its day from
    // the rule here and so gets no "Today" chip.
    if (p.result.recurringRule && !p.result.dueDate)
        p.result.dueDate = suggestedDate.value_or(today);
    // A time needs a day. Today is used even when that time has already passed, and the added chip
    // shows a day that no phrase in the line named.
    if (pendingTime && !p.result.dueDate) {
        p.result.dueDate = today;
        p.result.chips.append(NLChipInfo{.emoji = chipEmoji::day(),
                                         .label = QStringLiteral("Today"),
                                         .category = NLChipCategory::date,
                                         .matchedText = QString()});
    }
    p.result.dueTime = pendingTime;

    QString title = collapsedTitle(p.text);
    // A line made only of phrases keeps its words as the title.
    if (title.isEmpty())
        title = TextUtil::trimmedWhitespaces(masked.masked);
    // "!!!" alone leaves nothing after the priority stage, so its title is "!!!" again. Restoring
    // links only now keeps their contents out of reach of the stages and of the whitespace
    // collapsing.
    p.result.title = TaskLinkDetector::restoreLinks(title, masked.spans);
    return p.result;
}

} // namespace mk
