#pragma once

#include "models/MKTask.h"

#include <QList>
#include <QMap>
#include <QString>

namespace mk {

// The same task id can reach the store more than once (the user's own list
// and a shared project's list, or two documents that decode to one id); these
// pick one copy per id without sorting.
class TaskMerging {
public:
    TaskMerging() = delete;

    // Whether the candidate replaces the existing copy of the same id: the
    // later update, then the later completion (none counts as the distant
    // past), then the later creation, then a candidate with a project id that
    // differs from the existing copy's.
    static bool shouldPreferTask(const MKTask& candidate, const MKTask& existing);

    // One copy per id, each at the place its id first occurs.
    static QList<MKTask> deduplicatedTasks(const QList<MKTask>& tasks);
    // The same, moving the tasks instead of copying them: listeners hand
    // over lists of thousands.
    static QList<MKTask> deduplicatedTasks(QList<MKTask>&& tasks);

    // The own tasks, then every shared project's tasks, one copy per id,
    // without soft-deleted tasks.
    static QList<MKTask> allTasksIncludingShared(const QList<MKTask>& own,
                                                 const QMap<QString, QList<MKTask>>& sharedByProject);
};

} // namespace mk
