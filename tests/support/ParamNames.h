#pragma once

#include <QString>
#include <ostream>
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

// A table row's name as a failure message prints it.
inline std::string rowText(const QString& text)
{
    return text.toStdString();
}
inline std::string rowText(const std::string& text)
{
    return text;
}
inline std::string rowText(const char* text)
{
    return text ? text : "";
}
inline std::string rowText(const char16_t* text)
{
    return QString::fromUtf16(text).toStdString();
}

} // namespace mk::test

// Prints a table row of type `Type` by its name (its member `field`) where
// a failure names the case ("where GetParam() = …"), not as the bytes of its
// struct. Written beside the row's type, in its namespace.
#define MK_PRINT_ROW_AS(Type, field)                                                                                   \
    [[maybe_unused]] inline void PrintTo(const Type& row, std::ostream* os)                                            \
    {                                                                                                                  \
        *os << ::mk::test::rowText(row.field);                                                                         \
    }
