#pragma once

#include "models/MKTask.h"
#include "store/TaskRefs.h"

#include <QtGlobal>
#include <vector>

namespace mk {

// The order of the lists by day: by day, within a day the timed tasks first
// by their "HH:mm" text, then the untimed ones by sortOrder, ties in the
// order the tasks were added. Tens of thousands of tasks are ordered by
// counting instead of comparing: the cost grows with the number of tasks,
// not faster, and nothing follows a task's pointer while ordering. Times of
// another shape, or days outside the counted range, fall back to comparing.
class TimeOrder {
public:
    // Days are numbered from 0 to dayCount - 1.
    explicit TimeOrder(qint64 dayCount) : m_dayCount(dayCount) {}

    // What add() needs of a task's time: its "HH:mm" digits as a number,
    // kUntimed, or kOtherShape.
    static constexpr int kUntimed = -1;
    static constexpr int kOtherShape = -2;
    static int clockOf(const MKTask& task);

    void reserve(size_t n) { m_entries.reserve(n); }
    void add(const MKTask* task, qint64 day) { add(task, day, clockOf(*task), task->sortOrder); }
    // The same, with the task's clockOf() and sortOrder known beforehand.
    void add(const MKTask* task, qint64 day, int clock, qint64 sortOrder);
    TaskRefs sorted();

private:
    struct Entry {
        // Timed: the time's digits as a number; untimed: sortOrder, sign
        // flipped so unsigned order is numeric order.
        quint64 rank = 0;
        qint64 day = 0;
        const MKTask* task = nullptr;
        bool untimed = false;
    };

    TaskRefs sortedByComparing() const;

    qint64 m_dayCount = 0;
    std::vector<Entry> m_entries;
    bool m_countable = true;
};

} // namespace mk
