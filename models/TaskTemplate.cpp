#include "models/TaskTemplate.h"

#include "models/JsonCodec.h"

#include <algorithm>

namespace mk {

std::optional<TaskTemplate> TaskTemplate::from(const DocumentData& data, const Clock& clock)
{
    auto id = doc::string(data, "id");
    auto name = doc::string(data, "name");
    if (!id || !name)
        return std::nullopt;

    const Timestamp now = clock.now();
    TaskTemplate t;
    t.id = std::move(*id);
    t.name = std::move(*name);
    t.icon = doc::string(data, "icon").value_or(defaultIcon());
    t.items = doc::recordList<TemplateItem>(data, "items").value_or(QList<TemplateItem>());
    std::stable_sort(t.items.begin(), t.items.end(),
                     [](const TemplateItem& a, const TemplateItem& b) { return a.sortOrder < b.sortOrder; });
    t.sortOrder = doc::integer(data, "sortOrder").value_or(0);
    t.groupId = doc::string(data, "groupId");
    t.projectId = doc::string(data, "projectId");
    t.sharedTemplateId = doc::string(data, "sharedTemplateId");
    t.ownerId = doc::string(data, "ownerId");
    t.ownerName = doc::string(data, "ownerName");
    t.createdAt = doc::timestamp(data, "createdAt").value_or(now);
    t.updatedAt = doc::timestamp(data, "updatedAt").value_or(now);
    t.isDeleted = doc::boolean(data, "isDeleted").value_or(false);
    t.deletedAt = doc::timestamp(data, "deletedAt");
    return t;
}

DocumentData TaskTemplate::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "name", name);
    doc::put(data, "icon", icon);
    doc::putRecords(data, "items", items);
    doc::put(data, "sortOrder", sortOrder);
    doc::put(data, "groupId", groupId);
    doc::put(data, "projectId", projectId);
    doc::put(data, "sharedTemplateId", sharedTemplateId);
    doc::put(data, "ownerId", ownerId);
    doc::put(data, "ownerName", ownerName);
    doc::put(data, "createdAt", createdAt);
    doc::put(data, "updatedAt", updatedAt);
    if (isDeleted)
        doc::put(data, "isDeleted", true);
    doc::put(data, "deletedAt", deletedAt);
    return data;
}

nlohmann::json TaskTemplate::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "name", name);
    put(json, "icon", icon);
    put(json, "items", items);
    put(json, "sortOrder", sortOrder);
    put(json, "groupId", groupId);
    put(json, "projectId", projectId);
    put(json, "sharedTemplateId", sharedTemplateId);
    put(json, "ownerId", ownerId);
    put(json, "ownerName", ownerName);
    put(json, "createdAt", createdAt);
    put(json, "updatedAt", updatedAt);
    put(json, "isDeleted", isDeleted);
    put(json, "deletedAt", deletedAt);
    return json;
}

TaskTemplate TaskTemplate::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    TaskTemplate t;
    t.id = required<QString>(json, "id");
    t.name = required<QString>(json, "name");
    t.icon = required<QString>(json, "icon");
    t.items = required<QList<TemplateItem>>(json, "items");
    t.sortOrder = required<qint64>(json, "sortOrder");
    t.groupId = optional<QString>(json, "groupId");
    t.projectId = optional<QString>(json, "projectId");
    t.sharedTemplateId = optional<QString>(json, "sharedTemplateId");
    t.ownerId = optional<QString>(json, "ownerId");
    t.ownerName = optional<QString>(json, "ownerName");
    t.createdAt = required<Timestamp>(json, "createdAt");
    t.updatedAt = required<Timestamp>(json, "updatedAt");
    t.isDeleted = required<bool>(json, "isDeleted");
    t.deletedAt = optional<Timestamp>(json, "deletedAt");
    return t;
}

} // namespace mk
