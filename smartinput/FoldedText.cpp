#include "smartinput/FoldedText.h"

#include "platform/IcuString.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace mk {

FoldedText::FoldedText(const QString& source) : text(source), folded(fold(source)) {}

QString FoldedText::fold(const QString& text)
{
    // Typed lines are mostly ASCII, where folding is plain lower-casing.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toLower();
    icu::UnicodeString s = icustr::copy(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return icustr::toQString(s);
}

} // namespace mk
