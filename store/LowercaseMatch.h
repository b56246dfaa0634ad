#pragma once

#include <QString>

namespace mk {

class FoldedTexts;

// Whether the lower-cased form of a text contains the lower-cased query.
// Searches run over thousands of titles on every keystroke, so ASCII texts
// are compared in place instead of being lower-cased into copies.
class LowercaseMatch {
public:
    explicit LowercaseMatch(const QString& query);

    bool in(const QString& text) const;
    // The same, taking the folded form of a text that is not plain ASCII
    // from the cache instead of folding it again.
    bool in(const QString& text, FoldedTexts& folded) const;

private:
    QString m_needle;
    bool m_needleAscii = true;
};

} // namespace mk
