#pragma once

#include "models/MKTask.h"
#include "platform/Timestamp.h"
#include "store/ListChange.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace mk {

class TaskLists;

// The badge's two counts (open tasks overdue, open tasks due today), kept
// from the own list's change sets so a delivery of one task costs a look at
// that task instead of a pass over every task. Counted afresh when it
// cannot patch: on a new day and after a change of the whole list. Tasks of
// shared projects are merged in on each call, which costs a look at each
// shared task only.
class BadgeCounts {
public:
    struct Counts {
        int overdue = 0;
        int dueToday = 0;
    };

    explicit BadgeCounts(const TaskLists& lists);
    ~BadgeCounts();
    BadgeCounts(const BadgeCounts&) = delete;
    BadgeCounts& operator=(const BadgeCounts&) = delete;

    // The counts over the merged own and shared tasks for the day running
    // from `today` to `tomorrow`.
    Counts counts(Timestamp today, Timestamp tomorrow);

private:
    enum class Due : quint8 { none, overdue, today };

    static Due dueOf(const MKTask& t, Timestamp today, Timestamp tomorrow);
    void noteOwnChange(const ListChange& change);
    void recount(Timestamp today, Timestamp tomorrow);
    void add(Due due, int step);
    static void add(Counts& counts, Due due, int step);
    // Brings the own tasks' counts up to date.
    void patchOwn(Timestamp today, Timestamp tomorrow);

    const TaskLists& m_lists;
    QMetaObject::Connection m_listening;
    // Own tasks that count, by id.
    QHash<QString, Due> m_due;
    Counts m_counts;
    Timestamp m_today;
    Timestamp m_tomorrow;
    bool m_current = false;
    // Ids the own list changed since the counts were last brought up to date.
    QSet<QString> m_dirty;
};

} // namespace mk
