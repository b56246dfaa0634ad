/*
 * Merges an editor save into the stored task, one group of members at a time, by comparing the
 * editor's two copies and never looking at what `current` holds.
 */
#include "ui/tasks/EditorSaveMerge.h"

namespace mk {

namespace {

// Copies the members from `edited` into `current` when any of them differs
// between `opened` and `edited`.
template <typename... Members>
void takeIfChanged(const MKTask& opened, const MKTask& edited, MKTask& current, Members... members)
{
    // One difference copies the whole group: a changed due time writes the due date as well.
    if (((opened.*members != edited.*members) || ...))
        ((current.*members = edited.*members), ...);
}

} // namespace

void takeEditedFields(const MKTask& opened, const MKTask& edited, MKTask& current)
{
    takeIfChanged(opened, edited, current, &MKTask::title);
    takeIfChanged(opened, edited, current, &MKTask::notes);
    takeIfChanged(opened, edited, current, &MKTask::dueDate, &MKTask::dueTime);
    takeIfChanged(opened, edited, current, &MKTask::reminderMinutes);
    takeIfChanged(opened, edited, current, &MKTask::projectId, &MKTask::kanbanColumn);
    takeIfChanged(opened, edited, current, &MKTask::priority);
    takeIfChanged(opened, edited, current, &MKTask::recurringRule);
    // The checklist counts as one value, so editing a single item writes the whole list.
    takeIfChanged(opened, edited, current, &MKTask::subtasks);
    takeIfChanged(opened, edited, current, &MKTask::assigneeIds, &MKTask::assigneeNames);
}

} // namespace mk
