#include "models/Project.h"

#include "models/JsonCodec.h"

namespace mk {

QStringList Project::defaultKanbanColumns()
{
    return {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")};
}

std::optional<Project> Project::from(const DocumentData& data, const Clock& clock)
{
    if (doc::isEmpty(data))
        return std::nullopt;
    auto id = doc::string(data, "id");
    auto name = doc::string(data, "name");
    if (!id || !name)
        return std::nullopt;

    const Timestamp now = clock.now();
    const auto myRole = doc::string(data, "myRole");
    Project project;
    project.id = std::move(*id);
    project.name = std::move(*name);

    if (const DocumentData* permissions = doc::map(data, "myPermissions"))
        project.myPermissions = SharingPermissions::from(*permissions);
    else if (myRole)
        project.myPermissions = SharingPermissions::migrateRoleToPermissions(*myRole);
    if (const auto amOwner = doc::boolean(data, "amOwner"))
        project.amOwner = amOwner;
    else if (myRole)
        project.amOwner = *myRole == QLatin1String("owner");

    project.icon = doc::string(data, "icon");
    project.color = doc::string(data, "color");
    project.sortOrder = doc::integer(data, "sortOrder").value_or(0);
    // Anything but exactly "kanban" opens as a list.
    project.defaultView = doc::string(data, "defaultView") == QLatin1String("kanban") ? ProjectViewMode::kanban
                                                                                       : ProjectViewMode::list;
    project.kanbanColumns = doc::stringList(data, "kanbanColumns").value_or(defaultKanbanColumns());
    project.createdAt = doc::timestamp(data, "createdAt").value_or(now);
    project.updatedAt = doc::timestamp(data, "updatedAt").value_or(now);
    project.ownerId = doc::string(data, "ownerId");
    project.memberIds = doc::stringList(data, "memberIds");
    project.isShared = doc::boolean(data, "isShared").value_or(false);
    project.hideFromToday = doc::boolean(data, "hideFromToday").value_or(false);
    project.hideFromInbox = doc::boolean(data, "hideFromInbox").value_or(false);
    project.isSharedInbox = doc::boolean(data, "isSharedInbox").value_or(false);
    project.isPersonalInbox = doc::boolean(data, "isPersonalInbox").value_or(false);
    project.friendshipId = doc::string(data, "friendshipId");
    project.sharedProjectId = doc::string(data, "sharedProjectId");
    project.members = doc::recordList<SharedProjectMember>(data, "members", clock);
    project.memberLimit = doc::integer(data, "memberLimit");
    project.teamId = doc::string(data, "teamId");
    project.linkedProductId = doc::string(data, "linkedProductId");
    project.linkedProductSlug = doc::string(data, "linkedProductSlug");
    project.linkedMilestoneId = doc::string(data, "linkedMilestoneId");
    project.groupId = doc::string(data, "groupId");
    project.isDeleted = doc::boolean(data, "isDeleted").value_or(false);
    project.deletedAt = doc::timestamp(data, "deletedAt");
    return project;
}

DocumentData Project::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "name", name);
    doc::put(data, "sortOrder", sortOrder);
    doc::put(data, "defaultView", defaultView);
    doc::put(data, "kanbanColumns", kanbanColumns);
    doc::put(data, "createdAt", createdAt);
    doc::put(data, "updatedAt", updatedAt);
    doc::put(data, "isShared", isShared);
    doc::put(data, "hideFromToday", hideFromToday);
    doc::put(data, "hideFromInbox", hideFromInbox);
    doc::put(data, "isSharedInbox", isSharedInbox);
    doc::put(data, "isPersonalInbox", isPersonalInbox);

    doc::put(data, "icon", icon);
    doc::put(data, "color", color);
    doc::put(data, "friendshipId", friendshipId);
    doc::put(data, "ownerId", ownerId);
    doc::put(data, "memberIds", memberIds);
    doc::put(data, "sharedProjectId", sharedProjectId);
    if (members)
        doc::putRecords(data, "members", *members);
    doc::put(data, "memberLimit", memberLimit);
    doc::put(data, "teamId", teamId);
    doc::put(data, "linkedProductId", linkedProductId);
    doc::put(data, "linkedProductSlug", linkedProductSlug);
    doc::put(data, "linkedMilestoneId", linkedMilestoneId);
    doc::put(data, "groupId", groupId);
    doc::put(data, "deletedAt", deletedAt);
    if (isDeleted)
        doc::put(data, "isDeleted", true);
    return data;
}

nlohmann::json Project::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "name", name);
    put(json, "icon", icon);
    put(json, "color", color);
    put(json, "sortOrder", sortOrder);
    put(json, "defaultView", defaultView);
    put(json, "kanbanColumns", kanbanColumns);
    put(json, "createdAt", createdAt);
    put(json, "updatedAt", updatedAt);
    put(json, "ownerId", ownerId);
    put(json, "memberIds", memberIds);
    put(json, "isShared", isShared);
    put(json, "hideFromToday", hideFromToday);
    put(json, "hideFromInbox", hideFromInbox);
    put(json, "isSharedInbox", isSharedInbox);
    put(json, "isPersonalInbox", isPersonalInbox);
    put(json, "friendshipId", friendshipId);
    put(json, "sharedProjectId", sharedProjectId);
    put(json, "members", members);
    put(json, "memberLimit", memberLimit);
    put(json, "myPermissions", myPermissions);
    put(json, "amOwner", amOwner);
    put(json, "teamId", teamId);
    put(json, "linkedProductId", linkedProductId);
    put(json, "linkedProductSlug", linkedProductSlug);
    put(json, "linkedMilestoneId", linkedMilestoneId);
    put(json, "groupId", groupId);
    put(json, "isDeleted", isDeleted);
    put(json, "deletedAt", deletedAt);
    return json;
}

Project Project::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    Project project;
    project.id = required<QString>(json, "id");
    project.name = required<QString>(json, "name");
    project.icon = optional<QString>(json, "icon");
    project.color = optional<QString>(json, "color");
    project.sortOrder = required<qint64>(json, "sortOrder");
    project.defaultView = required<ProjectViewMode>(json, "defaultView");
    project.kanbanColumns = required<QStringList>(json, "kanbanColumns");
    project.createdAt = required<Timestamp>(json, "createdAt");
    project.updatedAt = required<Timestamp>(json, "updatedAt");
    project.ownerId = optional<QString>(json, "ownerId");
    project.memberIds = optional<QStringList>(json, "memberIds");
    project.isShared = required<bool>(json, "isShared");
    project.hideFromToday = required<bool>(json, "hideFromToday");
    project.hideFromInbox = required<bool>(json, "hideFromInbox");
    project.isSharedInbox = required<bool>(json, "isSharedInbox");
    project.isPersonalInbox = required<bool>(json, "isPersonalInbox");
    project.friendshipId = optional<QString>(json, "friendshipId");
    project.sharedProjectId = optional<QString>(json, "sharedProjectId");
    project.members = optional<QList<SharedProjectMember>>(json, "members");
    project.memberLimit = optional<qint64>(json, "memberLimit");
    project.myPermissions = optional<SharingPermissions>(json, "myPermissions");
    project.amOwner = optional<bool>(json, "amOwner");
    project.teamId = optional<QString>(json, "teamId");
    project.linkedProductId = optional<QString>(json, "linkedProductId");
    project.linkedProductSlug = optional<QString>(json, "linkedProductSlug");
    project.linkedMilestoneId = optional<QString>(json, "linkedMilestoneId");
    project.groupId = optional<QString>(json, "groupId");
    project.isDeleted = required<bool>(json, "isDeleted");
    project.deletedAt = optional<Timestamp>(json, "deletedAt");
    return project;
}

} // namespace mk
