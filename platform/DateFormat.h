#pragma once

#include "platform/Timestamp.h"

#include <QString>
#include <optional>

namespace mk {

enum class DateStyle { None, Short, Medium, Long, Full };

// Turns instants into text and back, by a UTS #35 pattern ("yyyy-MM-dd",
// "EEE, MMM d", "h:mm a") or by a locale's date and time styles, always in the
// Gregorian calendar.
//
// A DateFormat is a small description; the ICU formatter behind it is built
// on first use and kept in a per-thread cache, so copies are cheap and one
// value may be used from several threads. An empty locale or zone id stands
// for the default at the time of each call, so a format follows later changes
// of the default locale and zone.
class DateFormat {
public:
    // The fixed locale of machine-readable dates.
    static inline const QString kPosixLocale = QStringLiteral("en_US_POSIX");

    static DateFormat withPattern(const QString& pattern, const QString& localeId = {}, const QString& zoneId = {});
    // A pattern read and written the same way whatever the user's settings.
    static DateFormat machine(const QString& pattern, const QString& zoneId = {});
    // The locale's own date and time styles; DateStyle::None leaves a part out.
    static DateFormat withStyles(DateStyle date, DateStyle time, const QString& localeId = {},
                                 const QString& zoneId = {});

    QString format(Timestamp t) const;
    // The instant the whole of `text` stands for; nothing when the text does
    // not follow the format strictly (no trailing text, no carried-over day).
    // Fields the format lacks take their 1970-01-01 00:00 values.
    std::optional<Timestamp> parse(const QString& text) const;

    // The locale's best pattern for a skeleton: "jmm" gives "h:mm a" in en_US
    // and "HH:mm" in de_DE; "MMMd" gives "MMM d" and "d. MMM". Empty when the
    // skeleton is invalid.
    static QString patternForSkeleton(const QString& skeleton, const QString& localeId = {});

    QString pattern() const { return m_pattern; }
    QString localeId() const { return m_localeId; }
    QString zoneId() const { return m_zoneId; }

private:
    QString m_pattern; // empty for a styled format
    DateStyle m_dateStyle = DateStyle::None;
    DateStyle m_timeStyle = DateStyle::None;
    QString m_localeId;
    QString m_zoneId;
};

} // namespace mk
