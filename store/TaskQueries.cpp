#include "store/TaskQueries.h"

#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/TaskLists.h"

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "store/LowercaseMatch.h"
#include "store/NotificationService.h"
#include "store/TaskMerging.h"
#include "store/TimeOrder.h"
#include "store/TodayQuery.h"

#include <QHashFunctions>
#include <algorithm>
#include <vector>

namespace mk {

namespace {

using TaskRefs = TaskQueries::TaskRefs;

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

// Visits the open tasks with a due date among what mergedTasks() lists, in
// its order, with what the lists by day read of each. While no shared
// project holds tasks that comes from the index, which a pass reads many
// times faster than the tasks themselves.
template <typename Visit>
void forEachDueTask(const TaskLists& lists, DueIndex& index, Visit visit)
{
    if (index.refresh(lists)) {
        const QList<MKTask>& tasks = lists.tasks();
        const std::vector<DueIndex::Entry>& entries = index.entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].open && entries[i].hasDue)
                visit(&tasks[qsizetype(i)], entries[i]);
        return;
    }
    for (const MKTask* t : mergedTasks(lists)) {
        const DueIndex::Entry e = DueIndex::entryOf(*t);
        if (e.open && e.hasDue)
            visit(t, e);
    }
}

// Whether a project hidden from Today holds the task.
bool hiddenBy(const MKTask* t, const DueIndex::Entry& e, const QSet<QString>& hidden)
{
    return e.inProject && !hidden.isEmpty() && hidden.contains(*t->projectId);
}

} // namespace

TaskQueries::TaskQueries(StoreContext& context, const TaskLists& lists, const ProjectStore& projects)
    : m_context(context), m_lists(lists), m_projects(projects), m_badge(lists)
{
}

QList<MKTask> TaskQueries::tasksForProject(const std::optional<QString>& projectId) const
{
    if (m_projects.tasksMovingIn(projectId))
        return {};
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
    const QList<MKTask>& own = m_lists.tasks();
    const std::vector<qsizetype>& positions = m_projectIndex.positions(m_lists, projectId);
    picked.reserve(qsizetype(positions.size()));
    for (qsizetype i : positions)
        picked.append(own[i]);
    return TaskMerging::deduplicatedTasks(std::move(picked));
}

int TaskQueries::taskCount(const std::optional<QString>& projectId) const
{
    if (m_projects.tasksMovingIn(projectId))
        return 0;
    const auto open = [](const MKTask& t) { return !t.isCompleted; };
    if (projectId) {
        for (const Project& p : m_projects.projects())
            if (p.id == *projectId && p.isShared) {
                const QList<MKTask> list = tasksForProject(projectId);
                return int(std::count_if(list.cbegin(), list.cend(), open));
            }
    }
    // The own list holds one copy per id: counting needs no copies.
    return m_projectIndex.openCount(m_lists, projectId);
}

QList<MKTask> TaskQueries::todayTasks() const
{
    return copied(todayTaskRefs());
}

QList<MKTask> TaskQueries::upcomingTasks(int days) const
{
    return copied(upcomingTaskRefs(days));
}

QList<MKTask> TaskQueries::searchTasks(const QString& query) const
{
    return copied(searchTaskRefs(query));
}

TaskRefs TaskQueries::allTaskRefsIncludingShared() const
{
    return m_projects.tasksWhole() ? mergedTasks(m_lists) : TaskRefs();
}

QList<MKTask> TaskQueries::allTasksIncludingShared() const
{
    return m_projects.tasksWhole() ? m_lists.allTasksIncludingShared() : QList<MKTask>();
}

// Visits Today's tasks, unordered. The list and its count both come from
// here, so a count can never disagree with the list it counts.
template <typename Visit>
void TaskQueries::forEachTodayTask(Visit visit) const
{
    const Calendar calendar;
    // On or before today's day means before the start of tomorrow.
    const TodayWindow window = TodayWindow::of(calendar, m_context.clock.now(), std::nullopt);
    if (!m_projects.tasksWhole())
        return;
    const QSet<QString> hidden = m_projects.hiddenFromTodayProjectIds();
    forEachDueTask(m_lists, m_due, [&](const MKTask* t, const DueIndex::Entry& e) {
        if (window.sectionOf(e.open, e.due, hiddenBy(t, e, hidden)) == TodaySection::today)
            visit(t, e);
    });
}

TaskRefs TaskQueries::todayTaskRefs() const
{
    // The due day plays no part: an overdue 09:00 task sorts among today's.
    TimeOrder order(1);
    forEachTodayTask([&](const MKTask* t, const DueIndex::Entry& e) { order.add(t, 0, e.clock, e.sortOrder); });
    return order.sorted();
}

qsizetype TaskQueries::todayTaskCount() const
{
    qsizetype n = 0;
    forEachTodayTask([&](const MKTask*, const DueIndex::Entry&) { ++n; });
    return n;
}

TaskRefs TaskQueries::upcomingTaskRefs(int days) const
{
    const Calendar calendar;
    const Timestamp now = m_context.clock.now();
    const TodayWindow window = TodayWindow::of(calendar, now, days);
    if (!window.comingEnd || !m_projects.tasksWhole())
        return {};
    const Timestamp start = window.tomorrow;
    const Timestamp end = *window.comingEnd;
    const QSet<QString> hidden = m_projects.hiddenFromTodayProjectIds();

    // Day of each kept task, found among the window's day starts rather than
    // by asking the calendar once per task; a very long window asks per task.
    constexpr int kMaxListedDays = 1000;
    std::vector<Timestamp> dayStarts;
    if (days <= kMaxListedDays) {
        for (Timestamp d = start; d < end;) {
            dayStarts.push_back(d);
            const Timestamp next = TodayWindow::dayStartAfter(calendar, d, 1);
            if (!(d < next))
                break;
            d = next;
        }
    }
    // Days differ exactly when due moments fall in different days, so the
    // day's number orders them as their due moments do.
    TimeOrder order(qint64(dayStarts.size()));
    forEachDueTask(m_lists, m_due, [&](const MKTask* t, const DueIndex::Entry& e) {
        if (window.sectionOf(e.open, e.due, hiddenBy(t, e, hidden)) != TodaySection::coming)
            return;
        const Timestamp due = Timestamp::fromMicros(e.due);
        const qint64 day = dayStarts.empty()
                               ? calendar.startOfDay(due).micros
                               : qint64(std::upper_bound(dayStarts.begin(), dayStarts.end(), due) - dayStarts.begin()) -
                                     1;
        order.add(t, day, e.clock, e.sortOrder);
    });
    return order.sorted();
}

TaskRefs TaskQueries::searchTaskRefs(const QString& query) const
{
    if (!m_projects.tasksWhole())
        return {};
    const LowercaseMatch match(query);
    const auto matches = [&](const MKTask* t) {
        return match.in(t->title, m_folded) || (t->notes && match.in(*t->notes, m_folded));
    };
    TaskRefs refs = mergedTasks(m_lists);
    if (!m_corpus.isCurrent(m_lists.generation(), refs.size()))
        m_corpus.rebuild(refs, m_lists.generation());
    const std::optional<std::vector<quint32>> hits = m_corpus.find(TextUtil::lowercased(query));
    if (!hits) {
        m_folded.trim(2 * qsizetype(refs.size()) + 64);
        std::erase_if(refs, [&](const MKTask* t) { return !matches(t); });
        return refs;
    }
    // The buffer's hits and the few tasks it leaves out, in list order.
    TaskRefs out;
    out.reserve(hits->size());
    const std::vector<quint32>& irregular = m_corpus.irregular();
    auto other = irregular.begin();
    for (quint32 i : *hits) {
        for (; other != irregular.end() && *other < i; ++other)
            if (matches(refs[*other]))
                out.push_back(refs[*other]);
        if (other != irregular.end() && *other == i)
            ++other; // an empty needle finds every task
        out.push_back(refs[i]);
    }
    for (; other != irregular.end(); ++other)
        if (matches(refs[*other]))
            out.push_back(refs[*other]);
    return out;
}

void TaskQueries::updateBadgeCount() const
{
    // The badge keeps its number until the moved tasks are whole again.
    if (!m_projects.tasksWhole())
        return;
    const Calendar calendar;
    const Timestamp now = m_context.clock.now();
    const Timestamp today = calendar.startOfDay(now);
    const Timestamp tomorrow = TodayWindow::dayStartAfter(calendar, now, 1);
    // Projects hidden from Today still count: the badge is about what is due.
    const BadgeCounts::Counts counts = m_badge.counts(today, tomorrow);
    m_context.notifications.updateBadgeCount(counts.overdue, counts.dueToday);
}

} // namespace mk
