/*
 * Reads and writes tasks in their document and JSON forms from one field table, and counts
 * finished subtasks. The forms differ on empty values: a document leaves out empty lists of
 * subtasks or assignees and a false isDeleted, while JSON keeps them.
 */
#include "models/MKTask.h"

#include "models/FieldTable.h"

#include <algorithm>

namespace mk {

namespace {

using namespace fields;

// Snapshots bring thousands of tasks at a time: every field is found in one
// pass over the document.
constexpr auto taskFields = table<MKTask>(
    field("id", &MKTask::id, required | orDocumentId), field("title", &MKTask::title, required),
    field("notes", &MKTask::notes), field("dueDate", &MKTask::dueDate), field("dueTime", &MKTask::dueTime),
    field("priority", &MKTask::priority), field("projectId", &MKTask::projectId),
    field("isCompleted", &MKTask::isCompleted), field("completedAt", &MKTask::completedAt),
    field("createdAt", &MKTask::createdAt, nowWhenMissing), field("updatedAt", &MKTask::updatedAt, nowWhenMissing),
    field("recurringRule", &MKTask::recurringRule), field("sortOrder", &MKTask::sortOrder),
    field("kanbanColumn", &MKTask::kanbanColumn), field("subtasks", &MKTask::subtasks, omitEmpty),
    field("createdBy", &MKTask::createdBy), field("createdByName", &MKTask::createdByName),
    field("completedBy", &MKTask::completedBy), field("completedByName", &MKTask::completedByName),
    field("assigneeIds", &MKTask::assigneeIds, omitEmpty), field("assigneeNames", &MKTask::assigneeNames),
    field("reminderMinutes", &MKTask::reminderMinutes), field("isDeleted", &MKTask::isDeleted, omitFalse),
    field("deletedAt", &MKTask::deletedAt));

} // namespace

std::optional<MKTask> MKTask::from(const DocumentData& data, const std::optional<QString>& documentId,
                                   const Clock& clock)
{
    // The address is used only within this call, so the argument may be a temporary. An empty
    // optional leaves a missing id missing, and the required check then fails.
    return fromDocument<taskFields>(data, clock, &documentId);
}

DocumentData MKTask::toFirestoreData() const
{
    // A present but empty subtasks list is not written, so it reads back as absent and the two
    // records compare unequal.
    return toDocument<taskFields>(*this);
}

nlohmann::json MKTask::toJson() const
{
    return fields::toJson<taskFields>(*this);
}

MKTask MKTask::fromJson(const nlohmann::json& json)
{
    // Needs a key for each non-optional member, "isDeleted" included, though a document may lack
    // that one.
    return fields::fromJson<taskFields>(json);
}

std::optional<SubtaskProgress> MKTask::subtaskProgress() const
{
    if (!subtasks || subtasks->isEmpty())
        return std::nullopt;
    const auto done = std::count_if(subtasks->begin(), subtasks->end(), [](const SubTask& s) { return s.isCompleted; });
    // With three subtasks, two of them completed, this gives {2, 3}.
    return SubtaskProgress{qint64(done), qint64(subtasks->size())};
}

} // namespace mk
