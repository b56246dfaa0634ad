#include "store/LowercaseMatch.h"

#include "platform/TextUtil.h"
#include "store/AsciiText.h"
#include "store/FoldedTexts.h"

namespace mk {

namespace {

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Looks for the lower-case ASCII needle in `text`, lower-casing its ASCII
// letters on the fly. A hit is final even in a text with other characters:
// lower-casing those never moves or changes ASCII ones.
bool asciiContains(const QString& text, const QString& needle)
{
    const qsizetype n = needle.size();
    const qsizetype last = text.size() - n;
    if (n == 0)
        return true;
    const char16_t* h = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* k = reinterpret_cast<const char16_t*>(needle.constData());
    const char16_t first = k[0];
    const char16_t firstUpper = (first >= u'a' && first <= u'z') ? char16_t(first - (u'a' - u'A')) : first;
    for (qsizetype i = 0; i <= last; ++i) {
        if (h[i] != first && h[i] != firstUpper)
            continue;
        qsizetype j = 1;
        while (j < n && asciiLower(h[i + j]) == k[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

} // namespace

LowercaseMatch::LowercaseMatch(const QString& query)
    : m_needle(TextUtil::lowercased(query)), m_needleAscii(isAscii(m_needle))
{
}

bool LowercaseMatch::in(const QString& text) const
{
    if (m_needleAscii) {
        if (asciiContains(text, m_needle))
            return true;
        // A miss is final only for ASCII text: some other characters
        // lower-case into ASCII (the Kelvin sign into "k").
        if (isAscii(text))
            return false;
    }
    return TextUtil::lowercased(text).contains(m_needle);
}

bool LowercaseMatch::in(const QString& text, FoldedTexts& folded) const
{
    if (m_needleAscii) {
        if (asciiContains(text, m_needle))
            return true;
        if (isAscii(text))
            return false;
    }
    return folded.folded(text).contains(m_needle);
}

} // namespace mk
