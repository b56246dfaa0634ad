#pragma once

#include "platform/Timestamp.h"

#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace mk {

// When a scheduled notification fires: the local wall-clock moments whose
// fields equal every component that is set. Components below the smallest
// set one count as their minimum (hour 8 alone means 8:00:00); the ones above
// it are free (hour 8 and minute 30 fire every day at 8:30). Seconds are
// always 0.
struct CalendarTrigger {
    std::optional<int> year;
    std::optional<int> month; // 1-12
    std::optional<int> day; // 1-31
    std::optional<int> hour; // 0-23
    std::optional<int> minute; // 0-59
    bool repeats = false; // false: fires once, then is no longer pending

    // Every day at hour:minute.
    static CalendarTrigger daily(int hour, int minute);
    // Once, at the year, month, day, hour and minute of `local` as written
    // (its own zone's wall clock).
    static CalendarTrigger once(const QDateTime& local);

    // At least one component set and every set one in range.
    bool isValid() const;

    // The first matching moment strictly after `after` on the wall clock of
    // `zone`; nullopt when none is left (a past year, or a date such as
    // 30 February). A wall-clock time skipped by a daylight-saving change
    // moves forward by the length of the skip (02:30 fires at 03:30).
    std::optional<Timestamp> nextFireDate(Timestamp after, const QTimeZone& zone) const;

    friend bool operator==(const CalendarTrigger&, const CalendarTrigger&) = default;
};

} // namespace mk
