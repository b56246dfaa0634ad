#include "models/SharedProjectMember.h"

#include "models/JsonCodec.h"

namespace mk {

std::optional<SharedProjectMember> SharedProjectMember::from(const DocumentData& data, const Clock& clock)
{
    if (doc::isEmpty(data))
        return std::nullopt;
    auto userId = doc::string(data, "userId");
    auto displayName = doc::string(data, "displayName");
    if (!userId || !displayName)
        return std::nullopt;

    const auto role = doc::string(data, "role");
    SharedProjectMember member;
    member.userId = std::move(*userId);
    member.displayName = std::move(*displayName);
    member.email = doc::string(data, "email");
    if (const DocumentData* permissions = doc::map(data, "permissions"))
        member.permissions = SharingPermissions::from(*permissions);
    else if (role)
        member.permissions = SharingPermissions::migrateRoleToPermissions(*role);
    else
        member.permissions = SharingPermissions::all();
    if (const auto isOwner = doc::boolean(data, "isOwner"))
        member.isOwner = *isOwner;
    else
        member.isOwner = role == QLatin1String("owner");
    member.joinedAt = doc::timestamp(data, "joinedAt").value_or(clock.now());
    return member;
}

DocumentData SharedProjectMember::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "userId", userId);
    doc::put(data, "displayName", displayName);
    doc::put(data, "permissions", permissions.toFirestoreData());
    doc::put(data, "isOwner", isOwner);
    doc::put(data, "joinedAt", joinedAt);
    doc::put(data, "email", email);
    return data;
}

nlohmann::json SharedProjectMember::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "userId", userId);
    put(json, "displayName", displayName);
    put(json, "email", email);
    put(json, "permissions", permissions);
    put(json, "isOwner", isOwner);
    put(json, "joinedAt", joinedAt);
    return json;
}

SharedProjectMember SharedProjectMember::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    SharedProjectMember member;
    member.userId = required<QString>(json, "userId");
    member.displayName = required<QString>(json, "displayName");
    member.email = optional<QString>(json, "email");
    member.permissions = required<SharingPermissions>(json, "permissions");
    member.isOwner = required<bool>(json, "isOwner");
    member.joinedAt = required<Timestamp>(json, "joinedAt");
    return member;
}

} // namespace mk
