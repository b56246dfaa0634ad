#pragma once

#include <QString>
#include <unicode/unistr.h>

namespace mk::icustr {

// QString and icu::UnicodeString are both UTF-16, so crossing the boundary is
// a pointer cast; the alias form copies nothing.

// A read-only view of `s`. Valid only while `s` lives unchanged.
inline icu::UnicodeString alias(const QString& s)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(s.utf16()), int32_t(s.size()));
}

// An owning copy, for ICU calls that keep the string beyond the call.
inline icu::UnicodeString copy(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()), int32_t(s.size()));
}

inline QString toQString(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

} // namespace mk::icustr
