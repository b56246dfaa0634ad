#pragma once

#include <QString>

namespace mk {

// A text beside its full Unicode case folding. Case-insensitive regular
// expressions match exactly where the folded forms are equal, so "the folded
// text holds the folded phrase" is a cheap necessary test before a search.
struct FoldedText {
    explicit FoldedText(const QString& source);

    QString text;
    QString folded;

    // `foldedPhrase` must already be folded.
    bool mayContain(const QString& foldedPhrase) const { return folded.contains(foldedPhrase); }

    static QString fold(const QString& text);
};

} // namespace mk
