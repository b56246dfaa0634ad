#include "models/Friend.h"

#include "models/JsonCodec.h"

namespace mk {

nlohmann::json Friend::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "userId", userId);
    put(json, "displayName", displayName);
    put(json, "email", email);
    put(json, "friendCode", friendCode);
    put(json, "addedAt", addedAt);
    return json;
}

Friend Friend::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    Friend f;
    f.id = required<QString>(json, "id");
    f.userId = required<QString>(json, "userId");
    f.displayName = required<QString>(json, "displayName");
    f.email = optional<QString>(json, "email");
    f.friendCode = required<QString>(json, "friendCode");
    f.addedAt = required<Timestamp>(json, "addedAt");
    return f;
}

} // namespace mk
