/*
 * Turns the store's figures into the texts of the statistics screen and reports when one of them
 * changes. A store signal only requests a refresh through m_storeTurn; refresh() then takes a
 * calculator from the store, builds a new state with stateOf() and compares it with the old one.
 * m_computedDay remembers the day that was counted, which lets refreshIfDayTurned() skip the work
 * within one day.
 */
#include "ui/stats/StatsScreenModel.h"

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "stats/StatsCalculator.h"
#include "ui/stats/ShareCardBodies.h"
#include "ui/stats/StatsStore.h"

namespace mk {

namespace {

QString count(qint64 n)
{
    return QString::number(n);
}

QString percent(qint64 n)
{
    return QString::number(n) + QStringLiteral("%");
}

} // namespace

// The pointer leads into `sections`, so it holds only as long as this state is neither changed nor
// destroyed. Null when no title matches.
const StatsSectionState* StatsScreenState::section(const QString& title) const
{
    for (const StatsSectionState& s : sections)
        if (s.title == title)
            return &s;
    return nullptr;
}

std::optional<QString> StatsScreenState::value(const QString& title, const QString& label) const
{
    if (const StatsSectionState* s = section(title))
        for (const StatsRowState& row : s->rows)
            if (row.label == label)
                return row.value;
    return std::nullopt;
}

StatsScreenModel::StatsScreenModel(StatsStore& store, const Clock* clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock)
{
    for (auto signal : {&StatsStore::tasksChanged, &StatsStore::sharedProjectTasksChanged, &StatsStore::projectsChanged,
                        &StatsStore::streakDataChanged, &StatsStore::statsDataChanged})
        connect(&m_store, signal, this, [this] { m_storeTurn.request(); });
    // The first figures are set without changed(), as nothing can be connected to it while the
    // constructor runs.
    m_computedDay = currentDay();
    m_state = stateOf(calculator(), m_store.todayTaskCount());
}

Timestamp StatsScreenModel::currentDay() const
{
    // Cut to the start of the day, so that two moments of one day compare equal.
    return Calendar().startOfDay(Clock::orSystem(m_clock).now());
}

void StatsScreenModel::refreshIfDayTurned()
{
    if (currentDay() != m_computedDay)
        refresh();
}

StatsCalculator StatsScreenModel::calculator() const
{
    return m_store.calculator(m_clock);
}

void StatsScreenModel::refresh()
{
    // Counted afresh: a store change still waiting has nothing to add.
    m_storeTurn.cancel();
    // The figures stay as they were while a project's tasks move: a part of
    // them would count fewer.
    if (!m_store.tasksWhole())
        return;
    // Moved on only after the check above: a refresh that was turned away keeps the old day, and
    // refreshIfDayTurned() tries again.
    m_computedDay = currentDay();
    StatsScreenState next = stateOf(calculator(), m_store.todayTaskCount());
    if (next == m_state)
        return;
    m_state = std::move(next);
    emit changed();
}

StatsScreenState StatsScreenModel::stateOf(const StatsCalculator& stats, qint64 remainingToday)
{
    StatsScreenState s;
    const qint64 current = stats.currentStreak();
    s.currentStreak = QString::asprintf("%lld", static_cast<long long>(current));
    s.streakUnit = current == 1 ? tr("day") : tr("days");
    s.canShare = stats.streakData && current > 0;

    QList<StatsRowState> streakRows{{tr("Longest Streak"), dayCount(stats.longestStreak())}};
    const std::optional<QString> started = stats.streakStartDate();
    // A start date alone is not enough: with a current streak of 0 the row is left out.
    if (started && stats.streakData && current > 0)
        streakRows.append({tr("Started"), *started});

    // One tally serves the day, week and month rows and the completed total, so they are counted
    // at the same moment.
    const StatsTally t = stats.tally();
    // Without stored totals the tasks at hand are counted instead.
    const qint64 created = stats.statsData ? stats.statsData->totalTasksCreated : qint64(stats.tasks.size());
    s.sections = {
        {tr("Today"),
         QStringLiteral("sun.max.fill"),
         {{tr("Completed"), count(t.completedToday)}, {tr("Remaining"), count(remainingToday)}}},
        {tr("This Week"),
         QStringLiteral("calendar"),
         {{tr("Completed"), count(t.completedThisWeek)}, {tr("Completion Rate"), percent(t.weekCompletionRate())}}},
        {tr("This Month"),
         QStringLiteral("chart.bar.fill"),
         {{tr("Completed"), count(t.completedThisMonth)},
          {tr("Created"), count(t.createdThisMonth)},
          {tr("Completion Rate"), percent(t.monthCompletionRate())}}},
        {tr("Streak"), QStringLiteral("flame.fill"), streakRows},
        {tr("All Time"),
         QStringLiteral("infinity"),
         {{tr("Tasks Completed"), count(stats.totalCompleted(t))},
          {tr("Tasks Created"), count(created)},
          {tr("Projects"), count(stats.projectCount)}}},
    };
    return s;
}

} // namespace mk
