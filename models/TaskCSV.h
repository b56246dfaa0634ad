#pragma once

#include "models/MKTask.h"
#include "models/Project.h"

#include <QList>
#include <QString>

namespace mk {

// Tasks as CSV text: a header line and one line per task, every line ending
// in a line feed, every task field quoted.
class TaskCSV {
public:
    TaskCSV() = delete;

    static constexpr QLatin1StringView header{
        "Title,Status,Due Date,Due Time,Priority,Project,Notes,Subtasks,Created,Completed"};

    // Rows follow `tasks`' order; a task's project is the first in `projects`
    // with its id. Dates are rendered in the current time zone.
    static QString export_(const QList<MKTask>& tasks, const QList<Project>& projects);
};

} // namespace mk
