#pragma once

#include <QString>

namespace mk {

// Whether every UTF-16 unit is ASCII, so case folding needs no tables. One pass
// that ORs the units together: the hot search paths ask this of every title.
inline bool isAscii(const QString& s)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    char16_t bits = 0;
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        bits |= p[i];
    return bits < 0x80;
}

} // namespace mk
