#pragma once

#include <QString>
#include <ostream>

// Lets GoogleTest show a QString as text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace mk::test {

// Writes non-ASCII test text as UTF-16 literals, immune to source encoding.
inline QString u16(const char16_t* s)
{
    return QString::fromUtf16(s);
}

} // namespace mk::test
