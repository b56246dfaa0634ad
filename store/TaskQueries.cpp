#include "store/TaskQueries.h"

#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/TaskLists.h"

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "store/LowercaseMatch.h"
#include "store/NotificationService.h"
#include "store/TaskMerging.h"

#include <QHashFunctions>
#include <algorithm>
#include <vector>

namespace mk {

namespace {

using TaskRefs = std::vector<const MKTask*>;

// allTasksIncludingShared() without copying: the queries run inside view
// updates over thousands of tasks and keep only a few of them. Same rule:
// each id at the place it first occurs, the preferred copy winning, and
// soft-deleted tasks dropped after the merge. The own list already holds one
// copy per id, so only the shared tasks are looked up, through the own
// list's index: the cost is one pointer per own task.
TaskRefs mergedTasks(const TaskLists& lists)
{
    const QList<MKTask>& own = lists.tasks();
    const QMap<QString, QList<MKTask>>& shared = lists.sharedProjectTasks();
    TaskRefs out;
    out.reserve(size_t(own.size()));
    for (const MKTask& t : own)
        out.push_back(&t);
    if (!shared.isEmpty()) {
        // Shared ids come from other users: QHash's per-process seed keeps
        // chosen ids from colliding on purpose.
        QHash<QStringView, size_t> slotOf;
        for (const QList<MKTask>& list : shared)
            for (const MKTask& task : list) {
                size_t slot = 0;
                if (const qsizetype i = lists.ownIndex(task.id); i >= 0) {
                    slot = size_t(i);
                } else if (auto it = slotOf.constFind(QStringView(task.id)); it != slotOf.constEnd()) {
                    slot = *it;
                } else {
                    slotOf.insert(QStringView(task.id), out.size());
                    out.push_back(&task);
                    continue;
                }
                if (TaskMerging::shouldPreferTask(task, *out[slot]))
                    out[slot] = &task;
            }
    }
    std::erase_if(out, [](const MKTask* t) { return t->isDeleted; });
    return out;
}

QList<MKTask> copied(const TaskRefs& refs)
{
    QList<MKTask> out;
    out.reserve(qsizetype(refs.size()));
    for (const MKTask* t : refs)
        out.append(*t);
    return out;
}

// Within one day: timed tasks first, by their "HH:mm" text; untimed ones by
// sortOrder.
bool timeOrderLess(const MKTask& a, const MKTask& b)
{
    if (a.dueTime.has_value() != b.dueTime.has_value())
        return a.dueTime.has_value();
    if (a.dueTime)
        return *a.dueTime < *b.dueTime;
    return a.sortOrder < b.sortOrder;
}

bool hiddenBy(const MKTask& t, const QSet<QString>& hidden)
{
    return t.projectId && hidden.contains(*t.projectId);
}

// The start of the day `days` after the day of `now`; now itself when the
// calendar cannot form it.
Timestamp dayStartAfter(const Calendar& calendar, Timestamp now, qint64 days)
{
    const auto moved = calendar.adding(CalendarUnit::Day, days, now);
    return moved ? calendar.startOfDay(*moved) : now;
}

} // namespace

TaskQueries::TaskQueries(StoreContext& context, const TaskLists& lists, const ProjectStore& projects)
    : m_context(context), m_lists(lists), m_projects(projects)
{
}

QList<MKTask> TaskQueries::tasksForProject(const std::optional<QString>& projectId) const
{
    QList<MKTask> picked;
    if (projectId) {
        for (const Project& p : m_projects.projects()) {
            if (p.id != *projectId || !p.isShared)
                continue;
            const auto permissions = m_projects.permissions(p);
            if (permissions && !permissions->canView)
                return {};
            QList<MKTask> shared = TaskMerging::deduplicatedTasks(m_lists.sharedProjectTasks().value(*projectId));
            shared.removeIf([](const MKTask& t) { return t.isDeleted; });
            return shared;
        }
    }
    for (const MKTask& t : m_lists.tasks())
        if (!t.isDeleted && t.projectId == projectId)
            picked.append(t);
    return TaskMerging::deduplicatedTasks(std::move(picked));
}

int TaskQueries::taskCount(const std::optional<QString>& projectId) const
{
    const auto open = [](const MKTask& t) { return !t.isCompleted; };
    if (projectId) {
        for (const Project& p : m_projects.projects())
            if (p.id == *projectId && p.isShared) {
                const QList<MKTask> list = tasksForProject(projectId);
                return int(std::count_if(list.cbegin(), list.cend(), open));
            }
    }
    // The own list holds one copy per id: counting needs no copies.
    const QList<MKTask>& own = m_lists.tasks();
    return int(std::count_if(own.cbegin(), own.cend(),
                             [&](const MKTask& t) { return !t.isDeleted && t.projectId == projectId && open(t); }));
}

QList<MKTask> TaskQueries::todayTasks() const
{
    const Calendar calendar;
    // On or before today's day means before the start of tomorrow.
    const Timestamp tomorrow = dayStartAfter(calendar, m_context.clock.now(), 1);
    const QSet<QString> hidden = m_projects.hiddenFromTodayProjectIds();

    TaskRefs refs = mergedTasks(m_lists);
    std::erase_if(refs, [&](const MKTask* t) {
        return t->isCompleted || hiddenBy(*t, hidden) || !t->dueDate || !(*t->dueDate < tomorrow);
    });
    // The due day plays no part: an overdue 09:00 task sorts among today's.
    std::stable_sort(refs.begin(), refs.end(), [](const MKTask* a, const MKTask* b) { return timeOrderLess(*a, *b); });
    return copied(refs);
}

QList<MKTask> TaskQueries::upcomingTasks(int days) const
{
    const Calendar calendar;
    const Timestamp now = m_context.clock.now();
    const Timestamp start = dayStartAfter(calendar, now, 1);
    const Timestamp end = dayStartAfter(calendar, now, qint64(days) + 1);
    if (!(start < end))
        return {};
    const QSet<QString> hidden = m_projects.hiddenFromTodayProjectIds();

    TaskRefs refs = mergedTasks(m_lists);
    std::erase_if(refs, [&](const MKTask* t) {
        return t->isCompleted || !t->dueDate || hiddenBy(*t, hidden) || *t->dueDate < start || !(*t->dueDate < end);
    });

    // Day of each kept task, found among the window's day starts rather than
    // by asking the calendar once per task; a very long window asks per task.
    constexpr int kMaxListedDays = 1000;
    std::vector<Timestamp> dayStarts;
    if (days <= kMaxListedDays) {
        for (Timestamp d = start; d < end;) {
            dayStarts.push_back(d);
            const Timestamp next = dayStartAfter(calendar, d, 1);
            if (!(d < next))
                break;
            d = next;
        }
    }
    struct Keyed {
        const MKTask* task;
        qint64 day;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(refs.size());
    for (const MKTask* t : refs) {
        const qint64 day = dayStarts.empty()
                               ? calendar.startOfDay(*t->dueDate).micros
                               : qint64(std::upper_bound(dayStarts.begin(), dayStarts.end(), *t->dueDate) -
                                        dayStarts.begin());
        keyed.push_back({t, day});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.day != b.day)
            return *a.task->dueDate < *b.task->dueDate;
        return timeOrderLess(*a.task, *b.task);
    });

    QList<MKTask> out;
    out.reserve(qsizetype(keyed.size()));
    for (const Keyed& k : keyed)
        out.append(*k.task);
    return out;
}

QList<MKTask> TaskQueries::searchTasks(const QString& query) const
{
    const LowercaseMatch match(query);
    TaskRefs refs = mergedTasks(m_lists);
    m_folded.trim(2 * qsizetype(refs.size()) + 64);
    std::erase_if(refs, [&](const MKTask* t) {
        return !match.in(t->title, m_folded) && !(t->notes && match.in(*t->notes, m_folded));
    });
    return copied(refs);
}

void TaskQueries::updateBadgeCount() const
{
    const Calendar calendar;
    const Timestamp now = m_context.clock.now();
    const Timestamp today = calendar.startOfDay(now);
    const Timestamp tomorrow = dayStartAfter(calendar, now, 1);
    int overdue = 0;
    int dueToday = 0;
    // Projects hidden from Today still count: the badge is about what is due.
    for (const MKTask* t : mergedTasks(m_lists)) {
        if (t->isCompleted || !t->dueDate)
            continue;
        if (*t->dueDate < today)
            ++overdue;
        else if (*t->dueDate < tomorrow)
            ++dueToday;
    }
    m_context.notifications.updateBadgeCount(overdue, dueToday);
}

} // namespace mk
