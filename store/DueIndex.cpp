/*
 * Keeps one compact row per own task, at the same index as the task in the own list. refresh()
 * returns at once when the list's generation is unchanged, else replays the layout steps since
 * then, and rebuilds when they are unavailable or do not fit. Call it before reading entries(),
 * and read them only when it returned true.
 */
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
    // Zero is a filler here, so readers must look at hasDue first.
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
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<Entry>().swap(m_entries);
        return false;
    }
    const QList<MKTask>& tasks = lists.tasks();
    if (m_built && m_generation == lists.generation() && m_entries.size() == size_t(tasks.size()))
        return true;
    const auto steps = m_built ? lists.layoutStepsSince(m_generation) : std::nullopt;
    if (!steps) {
        rebuild(lists);
        return true;
    }
    // The places first, every step in turn; then the touched tasks, read
    // where they are now (one a later step dropped is gone).
    for (const LayoutStep& step : *steps)
        if (!step.apply(m_entries, Entry{})) {
            rebuild(lists);
            return true;
        }
    for (const LayoutStep& step : *steps)
        for (const QString& id : step.touched)
            if (const qsizetype i = lists.ownIndex(id); i >= 0 && size_t(i) < m_entries.size())
                m_entries[size_t(i)] = entryOf(tasks[i]);
    // A differing size means rows and tasks no longer pair up by index, so the replayed rows are
    // dropped.
    if (m_entries.size() != size_t(tasks.size())) {
        rebuild(lists);
        return true;
    }
    m_generation = lists.generation();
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
    m_built = true;
}

} // namespace mk
