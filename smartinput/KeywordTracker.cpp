#include "smartinput/KeywordTracker.h"

#include "platform/Regex.h"
#include "platform/TextUtil.h"
#include "smartinput/NLParser.h"

#include <algorithm>

namespace mk {

namespace {

bool startsWithWordCharacter(const QString& text)
{
    static const Regex regex(QStringLiteral("^\\w"));
    return regex.matches(text);
}

bool endsWithWordCharacter(const QString& text)
{
    static const Regex regex(QStringLiteral("\\w$"));
    // "$" also matches before a final line break; the last character must
    // itself be the word character.
    const std::optional<RegexMatch> match = regex.firstMatch(text);
    return match && match->range().end() == text.size();
}

} // namespace

QSet<QString> KeywordTracker::brokenKeywords() const
{
    QSet<QString> out;
    for (auto it = committed.cbegin(); it != committed.cend(); ++it) {
        if (it.value())
            out.insert(it.key());
    }
    return out;
}

bool KeywordTracker::stillPresent(const QString& keyword, const QString& newText)
{
    QString pattern = QStringLiteral("(?i)");
    if (startsWithWordCharacter(keyword))
        pattern += QStringLiteral("\\b");
    pattern += Regex::escapedPattern(keyword);
    if (endsWithWordCharacter(keyword))
        pattern += QStringLiteral("\\b");
    return Regex(pattern).matches(newText);
}

void KeywordTracker::processTextChange(const QString& oldText, const QString& newText, Timestamp referenceDate,
                                       const Calendar& calendar)
{
    // Text added at the end never joins characters that were apart before
    // it, so it cannot take characters away: the common key, typed at the
    // end, needs no count of either text.
    const bool shortened = !newText.startsWith(oldText) &&
                           TextUtil::graphemeCount(newText) < TextUtil::graphemeCount(oldText);

    // Marking: a shortening change that leaves no whole occurrence of a
    // committed keyword means the user deleted into it.
    if (shortened) {
        for (auto it = committed.begin(); it != committed.end(); ++it) {
            if (!it.value() && !stillPresent(it.key(), newText))
                it.value() = true;
        }
    }

    // Forgetting: once not even the keyword's beginning is left, typing it
    // again should be recognised afresh.
    const QString loweredText = TextUtil::lowercased(newText);
    committed.removeIf([&](const QHash<QString, bool>::iterator& it) {
        if (!it.value())
            return false;
        const QString key = TextUtil::lowercased(it.key());
        const QString prefix = TextUtil::graphemePrefix(key, std::max<qsizetype>(1, TextUtil::graphemeCount(key) - 1));
        return !loweredText.contains(prefix);
    });

    // Committing: a typed (or pasted) space after a recognised keyword.
    if (!shortened && newText.endsWith(QLatin1Char(' '))) {
        const NLParseResult result = NLParser::parse(newText, referenceDate, brokenKeywords(), calendar);
        for (const NLChipInfo& chip : result.chips) {
            if (!committed.contains(chip.matchedText))
                committed.insert(chip.matchedText, false);
        }
    }
}

} // namespace mk
