#pragma once

#include "platform/Timestamp.h"
#include "ui/components/OncePerTurn.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace mk {

class Clock;
struct StatsCalculator;
class StatsStore;

struct StatsRowState {
    QString label;
    QString value;
    friend bool operator==(const StatsRowState&, const StatsRowState&) = default;
};

struct StatsSectionState {
    QString title;
    QString icon;
    QList<StatsRowState> rows;
    friend bool operator==(const StatsSectionState&, const StatsSectionState&) = default;
};

// Everything the statistics screen shows, as texts.
struct StatsScreenState {
    // Today, This Week, This Month, Streak, All Time. The Streak section's
    // rows are the longest streak and, while there is one to show, the start.
    QList<StatsSectionState> sections;
    QString currentStreak;
    // "day" or "days" for the current streak.
    QString streakUnit;
    // Only while a streak is running.
    bool canShare = false;

    const StatsSectionState* section(const QString& title) const;
    // The value of `label` in section `title`; nothing when it is not shown.
    std::optional<QString> value(const QString& title, const QString& label) const;
    friend bool operator==(const StatsScreenState&, const StatsScreenState&) = default;
};

// The statistics screen's figures, recomputed from the store once per turn
// of the event loop in which it published changes that could move them; changed() only fires when a
// shown text really changed.
class StatsScreenModel : public QObject {
    Q_OBJECT
public:
    // `clock` null: the system clock.
    StatsScreenModel(StatsStore& store, const Clock* clock, QObject* parent = nullptr);

    const StatsScreenState& state() const
    {
        m_storeTurn.settle();
        return m_state;
    }
    // A calculator over the store as it is now.
    StatsCalculator calculator() const;
    StatsStore& store() const { return m_store; }
    const Clock* clock() const { return m_clock; }

    // Reads the store again (the day may have turned since the last read).
    void refresh();
    // The same, only when the day has turned since the figures were counted:
    // the store's changes are counted as they come, so nothing else can
    // have moved them.
    void refreshIfDayTurned();

    static StatsScreenState stateOf(const StatsCalculator& stats, qint64 remainingToday);

signals:
    void changed();

private:
    Timestamp currentDay() const;

    StatsStore& m_store;
    const Clock* m_clock;
    StatsScreenState m_state;
    // The start of the day the figures were counted on.
    Timestamp m_computedDay;
    // The store's changes of one turn, counted once at its end.
    mutable OncePerTurn m_storeTurn{this, [this] { refresh(); }};
};

} // namespace mk
