#pragma once

#include "platform/Calendar.h"
#include "platform/Timestamp.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace mk {

// Remembers the recognised keywords the user typed past, and notices when the
// user then deletes into one: that keyword is broken and stays literal (the
// input bar passes brokenKeywords() to the parser as its skip set) until the
// text no longer holds its beginning, after which typing it anew counts again.
struct KeywordTracker {
    // A chip's matchedText, case as reported, to false (committed: recognised
    // and typed past) or true (broken).
    QHash<QString, bool> committed;

    QSet<QString> brokenKeywords() const;

    // One call per change of the input field. A text that ends with a space
    // and did not shrink is parsed (with `referenceDate` and `calendar`) to
    // commit the keywords recognised in it.
    void processTextChange(const QString& oldText, const QString& newText, Timestamp referenceDate,
                           const Calendar& calendar);

    // Whether `newText` still holds `keyword` as a whole word, in any letter
    // case. Only an edge where the keyword has a word character needs a word
    // boundary, so "!!", "#work" and "#\"x y\"" are found too.
    static bool stillPresent(const QString& keyword, const QString& newText);
};

} // namespace mk
