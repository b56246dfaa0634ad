#include "store/BadgeCounts.h"

#include "store/TaskLists.h"


namespace mk {

BadgeCounts::BadgeCounts(const TaskLists& lists) : m_lists(lists)
{
    m_listening =
        QObject::connect(&lists, &TaskLists::tasksChanged, &lists, [this] { noteOwnChange(m_lists.tasksChange()); });
}

BadgeCounts::~BadgeCounts()
{
    QObject::disconnect(m_listening);
}

void BadgeCounts::noteOwnChange(const ListChange& change)
{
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
    if (due == Due::overdue)
        m_counts.overdue += step;
    else if (due == Due::today)
        m_counts.dueToday += step;
}

BadgeCounts::Due BadgeCounts::dueOf(const MKTask& t, Timestamp today, Timestamp tomorrow)
{
    if (t.isDeleted || t.isCompleted || !t.dueDate)
        return Due::none;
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

std::optional<BadgeCounts::Counts> BadgeCounts::counts(Timestamp today, Timestamp tomorrow)
{
    if (!m_lists.sharedProjectTasks().isEmpty()) {
        m_current = false;
        m_dirty.clear();
        return std::nullopt;
    }
    if (!m_current || today != m_today || tomorrow != m_tomorrow) {
        recount(today, tomorrow);
        return m_counts;
    }
    for (const QString& id : std::as_const(m_dirty)) {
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
    return m_counts;
}

} // namespace mk
