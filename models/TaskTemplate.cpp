/*
 * Carries a template, its items included, between store documents, JSON and the struct through one
 * field table. Reading a document adds a step the table can't express, putting the items in order;
 * the JSON reader returns them as the table gives them. The clock passed to the document reader
 * supplies the creation and update times when they are missing.
 */
#include "models/TaskTemplate.h"

#include "models/FieldTable.h"

#include <algorithm>

namespace mk {

namespace {

using namespace fields;

constexpr auto templateFields = table<TaskTemplate>(
    field("id", &TaskTemplate::id, required), field("name", &TaskTemplate::name, required),
    field("icon", &TaskTemplate::icon, none, [](const DocumentData&) { return TaskTemplate::defaultIcon(); }),
    field("items", &TaskTemplate::items), field("sortOrder", &TaskTemplate::sortOrder),
    field("groupId", &TaskTemplate::groupId), field("projectId", &TaskTemplate::projectId),
    field("sharedTemplateId", &TaskTemplate::sharedTemplateId), field("ownerId", &TaskTemplate::ownerId),
    field("ownerName", &TaskTemplate::ownerName), field("createdAt", &TaskTemplate::createdAt, nowWhenMissing),
    field("updatedAt", &TaskTemplate::updatedAt, nowWhenMissing),
    field("isDeleted", &TaskTemplate::isDeleted, omitFalse), field("deletedAt", &TaskTemplate::deletedAt));

} // namespace

std::optional<TaskTemplate> TaskTemplate::from(const DocumentData& data, const Clock& clock)
{
    auto t = fromDocument<templateFields>(data, clock);
    // A stable sort keeps items with equal positions in their stored order: A at 1, B at 0 and C
    // at 1 become B, A, C.
    if (t)
        std::stable_sort(t->items.begin(), t->items.end(),
                         [](const TemplateItem& a, const TemplateItem& b) { return a.sortOrder < b.sortOrder; });
    return t;
}

DocumentData TaskTemplate::toFirestoreData() const
{
    return toDocument<templateFields>(*this);
}

nlohmann::json TaskTemplate::toJson() const
{
    return fields::toJson<templateFields>(*this);
}

TaskTemplate TaskTemplate::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<templateFields>(json);
}

} // namespace mk
