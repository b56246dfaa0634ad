/*
 * Locates a phrase in a line in two steps: a cheap look at the folded forms, then the regex
 * prepared by the constructor.
 */
#include "smartinput/KeywordPattern.h"

namespace mk {

KeywordPattern::KeywordPattern(const QString& keyword)
    : m_keyword(keyword), m_folded(FoldedText::fold(keyword)), m_regex(patternFor(keyword))
{
}

QString KeywordPattern::patternFor(const QString& keyword)
{
    return QStringLiteral("(?i)\\b") + Regex::escapedPattern(keyword) + QStringLiteral("\\b");
}

std::optional<TextRange> KeywordPattern::find(const FoldedText& text) const
{
    // The parser tries dozens of phrases per keystroke; most are absent.
    if (!text.mayContain(m_folded))
        return std::nullopt;
    // Searches the unfolded text, since folding can change lengths and the range must fit the
    // original.
    const std::optional<RegexMatch> match = m_regex.firstMatch(text.text);
    if (!match)
        return std::nullopt;
    return match->range();
}

} // namespace mk
