/*
 * Collects the figures behind the statistics from the parts of the document store and passes on
 * their change signals. calculator() reads the virtual getters once to build a StatsCalculator;
 * FirestoreStatsStore answers each getter from the part that holds the data and keeps no copy of
 * its own.
 */
#include "ui/stats/StatsStore.h"

#include "platform/Calendar.h"
#include "stats/StatsCalculator.h"
#include "store/FirestoreService.h"
#include "store/ProjectStore.h"
#include "store/StreaksAndCounters.h"
#include "store/TaskLists.h"
#include "store/TaskListsPublisher.h"
#include "store/TaskQueries.h"

namespace mk {

// The values go in by position, so their order must match what StatsCalculator expects.
StatsCalculator StatsStore::calculator(const Clock* clock) const
{
    return StatsCalculator{allTasksIncludingShared(), streakData(), statsData(), projectCount(), Calendar(), clock};
}

// Only a reference to the parts is kept, so the store must outlive this object.
FirestoreStatsStore::FirestoreStatsStore(FirestoreService& store, QObject* parent)
    : StatsStore(parent), m_parts(store.parts())
{
    const TaskListsPublisher* tasks = &m_parts.taskPublisher;
    // Signals are connected straight to signals: each one is re-emitted without a slot, and
    // listeners then read the new value through the getters.
    connect(tasks, &TaskListsPublisher::tasksChanged, this, &StatsStore::tasksChanged);
    connect(tasks, &TaskListsPublisher::sharedProjectTasksChanged, this, &StatsStore::sharedProjectTasksChanged);
    // The lists across projects are held while a project's tasks move.
    connect(&m_parts.projects, &ProjectStore::tasksWholeChanged, this, &StatsStore::sharedProjectTasksChanged);
    connect(&m_parts.projects, &ProjectStore::projectsChanged, this, &StatsStore::projectsChanged);
    connect(&m_parts.counters, &StreaksAndCounters::streakDataChanged, this, &StatsStore::streakDataChanged);
    connect(&m_parts.counters, &StreaksAndCounters::statsDataChanged, this, &StatsStore::statsDataChanged);
}

QList<MKTask> FirestoreStatsStore::allTasksIncludingShared() const
{
    return m_parts.queries.allTasksIncludingShared();
}

std::optional<StreakData> FirestoreStatsStore::streakData() const
{
    return m_parts.counters.streakData();
}

std::optional<StatsData> FirestoreStatsStore::statsData() const
{
    return m_parts.counters.statsData();
}

qint64 FirestoreStatsStore::projectCount() const
{
    return qint64(m_parts.projects.projects().size());
}

bool FirestoreStatsStore::tasksWhole() const
{
    return m_parts.projects.tasksWhole();
}

qint64 FirestoreStatsStore::todayTaskCount() const
{
    return qint64(m_parts.queries.todayTaskCount());
}

} // namespace mk
