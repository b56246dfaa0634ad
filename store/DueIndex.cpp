#include "store/DueIndex.h"

#include "store/TaskLists.h"
#include "store/TimeOrder.h"

#include <algorithm>

namespace mk {

namespace {

bool holdsSharedTasks(const TaskLists& lists)
{
    const auto& shared = lists.sharedProjectTasks();
    return std::any_of(shared.cbegin(), shared.cend(), [](const QList<MKTask>& l) { return !l.isEmpty(); });
}

} // namespace

DueIndex::Entry DueIndex::entryOf(const MKTask& t)
{
    Entry e;
    e.hasDue = t.dueDate.has_value();
    e.due = e.hasDue ? t.dueDate->micros : 0;
    e.sortOrder = t.sortOrder;
    e.clock = qint16(TimeOrder::clockOf(t));
    e.open = !t.isCompleted && !t.isDeleted;
    e.inProject = t.projectId.has_value();
    return e;
}

bool DueIndex::refresh(const TaskLists& lists)
{
    if (holdsSharedTasks(lists)) {
        m_built = false;
        std::vector<Entry>().swap(m_entries);
        return false;
    }
    const QList<MKTask>& tasks = lists.tasks();
    if (m_built && m_generation == lists.generation() && m_entries.size() == size_t(tasks.size()))
        return true;
    // One emission since the last look, and it kept every task where it
    // was: its change names the tasks to read again.
    const ListChange& change = lists.tasksChange();
    if (m_built && lists.generation() == m_generation + 1 && lists.layoutGeneration() == m_layoutGeneration
        && m_entries.size() == size_t(tasks.size()) && !change.whole && change.added.isEmpty()
        && change.removed.isEmpty()) {
        for (const QString& id : change.changed) {
            const qsizetype i = lists.ownIndex(id);
            if (i < 0) {
                rebuild(lists);
                return true;
            }
            m_entries[size_t(i)] = entryOf(tasks[i]);
        }
        m_generation = lists.generation();
        return true;
    }
    rebuild(lists);
    return true;
}

void DueIndex::rebuild(const TaskLists& lists)
{
    const QList<MKTask>& tasks = lists.tasks();
    m_entries.clear();
    m_entries.reserve(size_t(tasks.size()));
    for (const MKTask& t : tasks)
        m_entries.push_back(entryOf(t));
    m_generation = lists.generation();
    m_layoutGeneration = lists.layoutGeneration();
    m_built = true;
}

} // namespace mk
