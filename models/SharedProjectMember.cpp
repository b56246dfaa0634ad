/*
 * Carries a member between store documents, JSON and the struct through one field table, which all
 * four conversions share. A field added to the struct is left out of every form until it has a
 * line in the table. Older documents are handled there too, by fallbacks that work out rights and
 * ownership from the role string.
 */
#include "models/SharedProjectMember.h"

#include "models/FieldTable.h"

namespace mk {

namespace {

using namespace fields;

constexpr auto recordFields = table<SharedProjectMember>(
    field("userId", &SharedProjectMember::userId, required),
    field("displayName", &SharedProjectMember::displayName, required), field("email", &SharedProjectMember::email),
    // Members written before rights existed carry a role instead.
    field("permissions", &SharedProjectMember::permissions, none,
          [](const DocumentData& data) {
              // With no role string either, the member gets every right; "viewer" would give view
              // alone. The owner fallback below differs: without a role it gives false.
              const auto role = doc::string(data, "role");
              return role ? SharingPermissions::migrateRoleToPermissions(*role) : SharingPermissions::all();
          }),
    field("isOwner", &SharedProjectMember::isOwner, none,
          [](const DocumentData& data) { return doc::string(data, "role") == QLatin1String("owner"); }),
    field("joinedAt", &SharedProjectMember::joinedAt, nowWhenMissing));

} // namespace

std::optional<SharedProjectMember> SharedProjectMember::from(const DocumentData& data, const Clock& clock)
{
    return fromDocument<recordFields>(data, clock);
}

DocumentData SharedProjectMember::toFirestoreData() const
{
    return toDocument<recordFields>(*this);
}

nlohmann::json SharedProjectMember::toJson() const
{
    return fields::toJson<recordFields>(*this);
}

SharedProjectMember SharedProjectMember::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<recordFields>(json);
}

} // namespace mk
