#pragma once

#include "models/MKTask.h"

#include <QString>
#include <optional>

namespace mk {

// What the user typed into the input bar or quick add, read into a task's
// parts; `build` makes the one new task both create.
struct NewTask {
    QString title;
    std::optional<Timestamp> dueDate;
    std::optional<QString> dueTime;
    std::optional<TaskPriority> priority;
    std::optional<RecurringRule> recurringRule;
    // Absent: the Inbox.
    std::optional<QString> projectId;
    qint64 sortOrder = 0;

    // A fresh id, open and not deleted, created and updated at `now`; a task
    // in a project starts in the board's "todo" column.
    MKTask build(Timestamp now) const;
};

} // namespace mk
