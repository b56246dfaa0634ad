/*
 * Carries a checklist item between its map in the task's document, JSON and the struct, with one
 * field table behind all four conversions.
 */
#include "models/SubTask.h"

#include "models/FieldTable.h"

namespace mk {

namespace {

using namespace fields;

constexpr auto recordFields = table<SubTask>(field("id", &SubTask::id, required),
                                             field("title", &SubTask::title, required),
                                             field("isCompleted", &SubTask::isCompleted));

} // namespace

std::optional<SubTask> SubTask::from(const DocumentData& data)
{
    // The table has no time field, so the clock fills nothing in here; it is passed because the
    // shared reader takes one.
    return fromDocument<recordFields>(data, Clock::system());
}

DocumentData SubTask::toFirestoreData() const
{
    return toDocument<recordFields>(*this);
}

nlohmann::json SubTask::toJson() const
{
    return fields::toJson<recordFields>(*this);
}

SubTask SubTask::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<recordFields>(json);
}

} // namespace mk
