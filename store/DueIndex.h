#pragma once

#include "store/TaskRefs.h"

#include <QtGlobal>
#include <vector>

namespace mk {

class TaskLists;

// What the lists by day read of every own active task, side by side: a
// hundred thousand tasks take a few megabytes here and stay in the caches,
// where the tasks themselves take tens of megabytes and do not. One entry
// per task, in the own list's order. It follows the list's emissions by the
// places they emptied and filled and the tasks they touched, and is built
// afresh only when the list was laid out afresh.
class DueIndex {
public:
    struct Entry {
        qint64 due = 0; // microseconds, when hasDue
        qint64 sortOrder = 0;
        // TimeOrder::clockOf() of the task.
        qint16 clock = 0;
        bool hasDue = false;
        // Neither completed nor soft-deleted.
        bool open = false;
        bool inProject = false;
    };

    static Entry entryOf(const MKTask& task);

    // In step with the own list; empty and false while shared projects hold
    // tasks (the merge then decides the list).
    bool refresh(const TaskLists& lists);
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    void rebuild(const TaskLists& lists);

    std::vector<Entry> m_entries;
    quint64 m_generation = 0;
    bool m_built = false;
};

} // namespace mk
