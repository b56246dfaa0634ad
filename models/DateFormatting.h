#pragma once

#include "platform/DateFormat.h"
#include "platform/Timestamp.h"

#include <QString>
#include <optional>

namespace mk {

class Calendar;

// The shared date formats. Each formatter is built once, on first use, and
// shared; all use the current time zone, and all but the two machine formats
// the user's current locale, read at each use.
class DateFormatting {
public:
    DateFormatting() = delete;

    static const DateFormat& shortDate(); // "MMM d"
    static const DateFormat& monthYear(); // "MMMM yyyy"
    static const DateFormat& weekday(); // "EEEE"
    static const DateFormat& weekdayShortDate(); // "EEEE, MMM d"
    static const DateFormat& weekdayFullDate(); // "EEEE, MMMM d"
    static const DateFormat& dateStringFormat(); // "EEEE, MMMM d"
    static const DateFormat& mediumDate(); // medium date style
    static const DateFormat& shortTime(); // short time style
    static const DateFormat& timeHourMinute(); // "h:mm a"
    static const DateFormat& shortDateYear(); // "MMM d, yyyy"
    static const DateFormat& isoDate(); // "yyyy-MM-dd", en_US_POSIX
    static const DateFormat& isoDateTime(); // "yyyy-MM-dd HH:mm:ss", en_US_POSIX

    // Whether the current locale's preferred hour format has no AM/PM marker;
    // asked afresh on every call.
    static bool localePrefers24Hour();

    // "Today", "Tomorrow", "Yesterday", else the `shortDate` text.
    static QString relativeLabel(Timestamp date);
    static QString relativeLabel(Timestamp date, Timestamp now, const Calendar& calendar);

    // A stored "HH:mm" time of day as display text, 24-hour ("09:05") or
    // 12-hour ("9:05 AM", "3 PM"); absent `use24Hour` follows the locale.
    // Text that is not a valid time of day comes back unchanged.
    static QString displayTime(const QString& time, std::optional<bool> use24Hour = std::nullopt);
};

} // namespace mk
