/*
 * Converts a project to and from documents and JSON through one table that ties each stored name
 * to a member and its rules. All four conversions use that table, so a new stored field needs one
 * entry there. tasksMoving has no entry, so neither form carries it.
 */
#include "models/Project.h"

#include "models/FieldTable.h"

namespace mk {

QStringList Project::defaultKanbanColumns()
{
    return {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")};
}

namespace {

using namespace fields;

// The user's own rights, from before rights existed: a role.
std::optional<QString> myRole(const DocumentData& data)
{
    // Read directly from the document, since the table has no "myRole" entry; that also keeps the
    // role out of what is written.
    return doc::string(data, "myRole");
}

// The strings are the stored names: changing one loses touch with existing data, while a member
// can be renamed freely.
constexpr auto projectFields = table<Project>(
    field("id", &Project::id, required), field("name", &Project::name, required), field("icon", &Project::icon),
    field("color", &Project::color), field("sortOrder", &Project::sortOrder),
    // Anything but exactly "kanban" opens as a list.
    field("defaultView", &Project::defaultView, none, [](const DocumentData&) { return ProjectViewMode::list; }),
    field("kanbanColumns", &Project::kanbanColumns, none,
          [](const DocumentData&) { return Project::defaultKanbanColumns(); }),
    field("createdAt", &Project::createdAt, nowWhenMissing), field("updatedAt", &Project::updatedAt, nowWhenMissing),
    field("ownerId", &Project::ownerId), field("memberIds", &Project::memberIds), field("isShared", &Project::isShared),
    field("hideFromToday", &Project::hideFromToday), field("hideFromInbox", &Project::hideFromInbox),
    field("isSharedInbox", &Project::isSharedInbox), field("isPersonalInbox", &Project::isPersonalInbox),
    field("friendshipId", &Project::friendshipId), field("sharedProjectId", &Project::sharedProjectId),
    field("members", &Project::members), field("memberLimit", &Project::memberLimit),
    // The user's own rights are the user's reference's business: read, but
    // never written back.
    field("myPermissions", &Project::myPermissions, readOnly,
          [](const DocumentData& data) -> std::optional<SharingPermissions> {
              // Fallback for a document that has a role but no stored permissions.
              if (const auto role = myRole(data))
                  return SharingPermissions::migrateRoleToPermissions(*role);
              // Absent means the rights are unknown, which differs from a set of rights that
              // grants nothing.
              return std::nullopt;
          }),
    field("amOwner", &Project::amOwner, readOnly,
          [](const DocumentData& data) -> std::optional<bool> {
              // The match is exact: "owner" gives true, while "Owner" or "editor" gives false.
              if (const auto role = myRole(data))
                  return *role == QLatin1String("owner");
              // Without a role, ownership stays unknown instead of becoming false.
              return std::nullopt;
          }),
    field("teamId", &Project::teamId), field("linkedProductId", &Project::linkedProductId),
    field("linkedProductSlug", &Project::linkedProductSlug), field("linkedMilestoneId", &Project::linkedMilestoneId),
    field("groupId", &Project::groupId), field("isDeleted", &Project::isDeleted, omitFalse),
    field("deletedAt", &Project::deletedAt));

} // namespace

std::optional<Project> Project::from(const DocumentData& data, const Clock& clock)
{
    // The clock fills in createdAt or updatedAt when the document lacks them.
    return fromDocument<projectFields>(data, clock);
}

DocumentData Project::toFirestoreData() const
{
    return toDocument<projectFields>(*this);
}

nlohmann::json Project::toJson() const
{
    return fields::toJson<projectFields>(*this);
}

Project Project::fromJson(const nlohmann::json& json)
{
    // Returns a plain project, so failure cannot show as an empty result the way it does in from.
    return fields::fromJson<projectFields>(json);
}

} // namespace mk
