#include "models/MKTask.h"

#include "models/JsonCodec.h"

#include <algorithm>

namespace mk {

namespace {

constexpr doc::KeyTable taskKeys{
    "id", "title", "notes", "dueDate", "dueTime", "priority", "projectId", "isCompleted",
    "completedAt", "createdAt", "updatedAt", "recurringRule", "sortOrder", "kanbanColumn",
    "subtasks", "createdBy", "createdByName", "completedBy", "completedByName", "assigneeIds",
    "assigneeNames", "reminderMinutes", "isDeleted", "deletedAt",
};

consteval std::size_t key(std::string_view name)
{
    return taskKeys.indexOf(name);
}

} // namespace

std::optional<MKTask> MKTask::from(const DocumentData& data, const std::optional<QString>& documentId,
                                   const Clock& clock)
{
    // Snapshots bring thousands of tasks at a time: every field is found in
    // one pass over the document.
    const doc::Fields fields(data, taskKeys);
    auto id = doc::string(fields[key("id")]);
    if (!id)
        id = documentId;
    auto title = doc::string(fields[key("title")]);
    if (!id || !title)
        return std::nullopt;

    MKTask task;
    task.id = std::move(*id);
    task.title = std::move(*title);
    task.notes = doc::string(fields[key("notes")]);
    task.dueDate = doc::timestamp(fields[key("dueDate")]);
    task.dueTime = doc::string(fields[key("dueTime")]);
    task.priority = doc::enumeration<TaskPriority>(fields[key("priority")]);
    task.projectId = doc::string(fields[key("projectId")]);
    task.isCompleted = doc::boolean(fields[key("isCompleted")]).value_or(false);
    task.completedAt = doc::timestamp(fields[key("completedAt")]);
    const auto createdAt = doc::timestamp(fields[key("createdAt")]);
    const auto updatedAt = doc::timestamp(fields[key("updatedAt")]);
    // The clock is read only when a time is missing, and then once for both.
    std::optional<Timestamp> now;
    if (!createdAt || !updatedAt)
        now = clock.now();
    task.createdAt = createdAt.value_or(now.value_or(Timestamp{}));
    task.updatedAt = updatedAt.value_or(now.value_or(Timestamp{}));
    task.recurringRule = RecurringRule::from(doc::map(fields[key("recurringRule")]));
    task.sortOrder = doc::integer(fields[key("sortOrder")]).value_or(0);
    task.kanbanColumn = doc::string(fields[key("kanbanColumn")]);
    task.subtasks = doc::recordList<SubTask>(fields[key("subtasks")]);
    task.createdBy = doc::string(fields[key("createdBy")]);
    task.createdByName = doc::string(fields[key("createdByName")]);
    task.completedBy = doc::string(fields[key("completedBy")]);
    task.completedByName = doc::string(fields[key("completedByName")]);
    task.assigneeIds = doc::stringList(fields[key("assigneeIds")]);
    task.assigneeNames = doc::stringMap(fields[key("assigneeNames")]);
    task.reminderMinutes = doc::integer(fields[key("reminderMinutes")]);
    task.isDeleted = doc::boolean(fields[key("isDeleted")]).value_or(false);
    task.deletedAt = doc::timestamp(fields[key("deletedAt")]);
    return task;
}

DocumentData MKTask::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "title", title);
    doc::put(data, "isCompleted", isCompleted);
    doc::put(data, "createdAt", createdAt);
    doc::put(data, "updatedAt", updatedAt);
    doc::put(data, "sortOrder", sortOrder);

    doc::put(data, "notes", notes);
    doc::put(data, "dueDate", dueDate);
    doc::put(data, "dueTime", dueTime);
    doc::put(data, "priority", priority);
    doc::put(data, "projectId", projectId);
    doc::put(data, "completedAt", completedAt);
    doc::put(data, "kanbanColumn", kanbanColumn);
    if (recurringRule)
        doc::put(data, "recurringRule", recurringRule->toFirestoreData());
    doc::put(data, "createdBy", createdBy);
    doc::put(data, "createdByName", createdByName);
    doc::put(data, "completedBy", completedBy);
    doc::put(data, "completedByName", completedByName);
    doc::put(data, "assigneeNames", assigneeNames);
    doc::put(data, "reminderMinutes", reminderMinutes);
    doc::put(data, "deletedAt", deletedAt);

    if (subtasks && !subtasks->isEmpty())
        doc::putRecords(data, "subtasks", *subtasks);
    if (assigneeIds && !assigneeIds->isEmpty())
        doc::put(data, "assigneeIds", *assigneeIds);

    if (isDeleted)
        doc::put(data, "isDeleted", true);
    return data;
}

nlohmann::json MKTask::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "title", title);
    put(json, "notes", notes);
    put(json, "dueDate", dueDate);
    put(json, "dueTime", dueTime);
    put(json, "priority", priority);
    put(json, "projectId", projectId);
    put(json, "isCompleted", isCompleted);
    put(json, "completedAt", completedAt);
    put(json, "createdAt", createdAt);
    put(json, "updatedAt", updatedAt);
    put(json, "recurringRule", recurringRule);
    put(json, "sortOrder", sortOrder);
    put(json, "kanbanColumn", kanbanColumn);
    put(json, "subtasks", subtasks);
    put(json, "createdBy", createdBy);
    put(json, "createdByName", createdByName);
    put(json, "completedBy", completedBy);
    put(json, "completedByName", completedByName);
    put(json, "assigneeIds", assigneeIds);
    put(json, "assigneeNames", assigneeNames);
    put(json, "reminderMinutes", reminderMinutes);
    put(json, "isDeleted", isDeleted);
    put(json, "deletedAt", deletedAt);
    return json;
}

MKTask MKTask::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    MKTask task;
    task.id = required<QString>(json, "id");
    task.title = required<QString>(json, "title");
    task.notes = optional<QString>(json, "notes");
    task.dueDate = optional<Timestamp>(json, "dueDate");
    task.dueTime = optional<QString>(json, "dueTime");
    task.priority = optional<TaskPriority>(json, "priority");
    task.projectId = optional<QString>(json, "projectId");
    task.isCompleted = required<bool>(json, "isCompleted");
    task.completedAt = optional<Timestamp>(json, "completedAt");
    task.createdAt = required<Timestamp>(json, "createdAt");
    task.updatedAt = required<Timestamp>(json, "updatedAt");
    task.recurringRule = optional<RecurringRule>(json, "recurringRule");
    task.sortOrder = required<qint64>(json, "sortOrder");
    task.kanbanColumn = optional<QString>(json, "kanbanColumn");
    task.subtasks = optional<QList<SubTask>>(json, "subtasks");
    task.createdBy = optional<QString>(json, "createdBy");
    task.createdByName = optional<QString>(json, "createdByName");
    task.completedBy = optional<QString>(json, "completedBy");
    task.completedByName = optional<QString>(json, "completedByName");
    task.assigneeIds = optional<QStringList>(json, "assigneeIds");
    task.assigneeNames = optional<QMap<QString, QString>>(json, "assigneeNames");
    task.reminderMinutes = optional<qint64>(json, "reminderMinutes");
    task.isDeleted = required<bool>(json, "isDeleted");
    task.deletedAt = optional<Timestamp>(json, "deletedAt");
    return task;
}

std::optional<SubtaskProgress> MKTask::subtaskProgress() const
{
    if (!subtasks || subtasks->isEmpty())
        return std::nullopt;
    const auto done = std::count_if(subtasks->begin(), subtasks->end(),
                                    [](const SubTask& s) { return s.isCompleted; });
    return SubtaskProgress{qint64(done), qint64(subtasks->size())};
}

} // namespace mk
