/*
 * Keeps the own tasks' overdue and due-today totals by remembering the bucket each counted task
 * fell into. A change signal only collects ids; the next counts() call takes each id's old bucket
 * out and puts its present one in, or recounts everything when the day's bounds moved or the whole
 * list changed. Shared copies are laid over a copy of the totals, so the kept ones stay own-only.
 */
#include "store/BadgeCounts.h"

#include "store/TaskLists.h"
#include "store/TaskMerging.h"

namespace mk {

BadgeCounts::BadgeCounts(const TaskLists& lists) : m_lists(lists)
{
    // The context object is the lists, not this object, so the captured this is guarded only by
    // the disconnect in the destructor.
    m_listening = QObject::connect(&lists, &TaskLists::tasksChanged, &lists,
                                   [this] { noteOwnChange(m_lists.tasksChange()); });
}

BadgeCounts::~BadgeCounts()
{
    QObject::disconnect(m_listening);
}

void BadgeCounts::noteOwnChange(const ListChange& change)
{
    // Nothing is collected while a full recount is already due, since that reads every task
    // anyway.
    if (!m_current)
        return;
    if (change.whole) {
        m_current = false;
        m_dirty.clear();
        return;
    }
    for (const QStringList* ids : {&change.added, &change.changed, &change.removed})
        for (const QString& id : *ids)
            m_dirty.insert(id);
}

void BadgeCounts::add(Due due, int step)
{
    add(m_counts, due, step);
}

void BadgeCounts::add(Counts& counts, Due due, int step)
{
    if (due == Due::overdue)
        counts.overdue += step;
    else if (due == Due::today)
        counts.dueToday += step;
}

BadgeCounts::Due BadgeCounts::dueOf(const MKTask& t, Timestamp today, Timestamp tomorrow)
{
    if (t.isDeleted || t.isCompleted || !t.dueDate)
        return Due::none;
    // The day is half-open: due exactly at today counts as today, due exactly at tomorrow not at
    // all.
    if (*t.dueDate < today)
        return Due::overdue;
    return *t.dueDate < tomorrow ? Due::today : Due::none;
}

void BadgeCounts::recount(Timestamp today, Timestamp tomorrow)
{
    m_due.clear();
    m_dirty.clear();
    m_counts = {};
    for (const MKTask& t : m_lists.tasks()) {
        const Due due = dueOf(t, today, tomorrow);
        if (due == Due::none)
            continue;
        m_due.insert(t.id, due);
        add(due, 1);
    }
    m_today = today;
    m_tomorrow = tomorrow;
    m_current = true;
}

void BadgeCounts::patchOwn(Timestamp today, Timestamp tomorrow)
{
    if (!m_current || today != m_today || tomorrow != m_tomorrow) {
        recount(today, tomorrow);
        return;
    }
    for (const QString& id : std::as_const(m_dirty)) {
        // The old bucket is read from m_due, because the task itself already has its new values or
        // is gone.
        if (const auto it = m_due.constFind(id); it != m_due.constEnd()) {
            add(*it, -1);
            m_due.erase(it);
        }
        if (const MKTask* t = m_lists.ownTask(id)) {
            const Due due = dueOf(*t, today, tomorrow);
            if (due != Due::none) {
                m_due.insert(id, due);
                add(due, 1);
            }
        }
    }
    m_dirty.clear();
}

BadgeCounts::Counts BadgeCounts::counts(Timestamp today, Timestamp tomorrow)
{
    patchOwn(today, tomorrow);
    const QMap<QString, QList<MKTask>>& shared = m_lists.sharedProjectTasks();
    if (shared.isEmpty())
        return m_counts;
    // Each id the shared lists hold counts once, as the copy the merge
    // prefers: the own copy first, then the shared ones in project order.
    struct Merged {
        const MKTask* own = nullptr;
        const MKTask* winner = nullptr;
    };
    // The keys are views into the shared tasks' ids, so the map is good only while those lists
    // stand still.
    QHash<QStringView, Merged> merged;
    for (const QList<MKTask>& list : shared)
        for (const MKTask& task : list) {
            auto it = merged.find(QStringView(task.id));
            if (it == merged.end()) {
                const MKTask* own = m_lists.ownTask(task.id);
                it = merged.insert(QStringView(task.id), Merged{own, own ? own : &task});
                if (!own)
                    continue;
            }
            if (TaskMerging::shouldPreferTask(task, *it->winner))
                it->winner = &task;
        }
    Counts total = m_counts;
    for (const Merged& m : std::as_const(merged)) {
        if (m.own == m.winner)
            continue;
        // An own copy that is overdue and loses to a shared one due today moves one from overdue
        // to dueToday.
        if (m.own)
            add(total, dueOf(*m.own, today, tomorrow), -1);
        add(total, dueOf(*m.winner, today, tomorrow), 1);
    }
    return total;
}

} // namespace mk
