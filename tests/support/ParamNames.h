#pragma once

#include <QString>
#include <string>

namespace mk::test {

// A GoogleTest case name made from a table row's text: the row's index (so
// names stay unique however the text reads) and then the text's letters and
// digits, runs of anything else becoming one underscore. Stable from run to
// run, so `ctest -R` can pick a row.
inline std::string paramName(size_t index, const QString& text, qsizetype maxLetters = 40)
{
    std::string name = "r" + std::to_string(index);
    bool gap = true;
    qsizetype kept = 0;
    for (const QChar c : text) {
        if (kept >= maxLetters)
            break;
        const char16_t u = c.unicode();
        const bool word = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (word) {
            if (gap)
                name += '_';
            name += char(u);
            gap = false;
            ++kept;
        } else {
            gap = true;
        }
    }
    return name;
}

} // namespace mk::test
