#pragma once

#include "platform/Regex.h"
#include "smartinput/FoldedText.h"

#include <QString>
#include <optional>

namespace mk {

// A phrase matched as whole words in any letter case ("(?i)\b" + the phrase
// escaped + "\b"); a space inside the phrase matches exactly one space.
// Built once per phrase and kept in the parser's tables.
class KeywordPattern {
public:
    explicit KeywordPattern(const QString& keyword);

    const QString& keyword() const { return m_keyword; }
    std::optional<TextRange> find(const FoldedText& text) const;

    static QString patternFor(const QString& keyword);

private:
    QString m_keyword;
    QString m_folded;
    Regex m_regex;
};

} // namespace mk
