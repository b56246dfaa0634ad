#pragma once

#include "models/MKTask.h"
#include "platform/Calendar.h"
#include "platform/Timestamp.h"
#include "store/StoreValues.h"

#include <QList>
#include <QString>
#include <optional>

namespace mk {

class Clock;

// The counted figures, all read against one moment in one walk over the
// tasks: at 100,000 tasks each walk reads tens of megabytes, so a screen
// showing every figure asks for them together.
struct StatsTally {
    qint64 completedToday = 0;
    qint64 completedThisWeek = 0;
    qint64 dueThisWeek = 0;
    qint64 remainingThisWeek = 0;
    qint64 completedThisMonth = 0;
    qint64 createdThisMonth = 0;
    qint64 dueThisMonth = 0;
    // Completed tasks of the list, whatever the stored counter says.
    qint64 completedInList = 0;

    qint64 weekCompletionRate() const;
    qint64 monthCompletionRate() const;
};

// The statistics figures of one snapshot of the store. A plain value: every
// figure is computed afresh, against the clock's current moment, each time it
// is read, so a calculator kept past midnight gives the new day's figures.
// Weeks run Monday to Sunday whatever the locale says.
struct StatsCalculator {
    QList<MKTask> tasks;
    std::optional<StreakData> streakData;
    std::optional<StatsData> statsData;
    qint64 projectCount = 0;
    Calendar calendar;
    // Where "now" comes from; the system clock when none.
    const Clock* clock = nullptr;

    Timestamp weekStart() const;
    Timestamp monthStart() const;

    // Every counted figure in one walk; the figures below each read one.
    StatsTally tally() const;

    qint64 completedToday() const;
    qint64 completedThisWeek() const;
    qint64 totalDueThisWeek() const;
    qint64 remainingThisWeek() const;
    qint64 weekCompletionRate() const;
    qint64 completedThisMonth() const;
    qint64 createdThisMonth() const;
    qint64 totalDueThisMonth() const;
    qint64 monthCompletionRate() const;

    // The streak's start day as "MMM d, yyyy"; nothing without a valid one.
    std::optional<QString> streakStartDate() const;
    // The stored counter when there is one, whatever it says; else the
    // completed tasks of the list.
    qint64 totalCompleted() const;
    qint64 totalCompleted(const StatsTally& counted) const;
    // The year of the earliest creation; "2024" without tasks.
    QString memberSinceYear() const;

    // The current and longest streak, 0 without a streak document.
    qint64 currentStreak() const { return streakData ? streakData->currentStreak : 0; }
    qint64 longestStreak() const { return streakData ? streakData->longestStreak : 0; }

    // A rounded percentage (halves away from zero), unclamped; 0 when
    // nothing is due.
    static qint64 completionRate(qint64 completed, qint64 due);

private:
    Timestamp now() const;
    Timestamp weekEnd(Timestamp start) const;
    Timestamp monthEnd(Timestamp start) const;
};

} // namespace mk
