#pragma once

#include "platform/Regex.h"
#include "platform/TextUtil.h"

#include <QString>

namespace mk {

// `text` without the characters of `range`, trimmed of spaces and tabs at
// both ends. Inner whitespace stays; the parser collapses it at the end.
inline QString removingRange(const QString& text, TextRange range)
{
    return TextUtil::trimmedWhitespaces(text.left(range.position) + text.mid(range.end()));
}

// "friday" -> "Friday".
inline QString capitalizedFirst(const QString& word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

// A table word as a short label: "september" -> "Sep".
inline QString shortLabel(const QString& word)
{
    return capitalizedFirst(word).left(3);
}

// The matched text of a phrase as the skip set holds it.
inline QString skipKey(const QString& matched)
{
    return TextUtil::trimmedWhitespaces(TextUtil::lowercased(matched));
}

} // namespace mk
