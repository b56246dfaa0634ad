#include "models/SharingPermissions.h"

#include "models/JsonCodec.h"

namespace mk {

SharingPermissions SharingPermissions::from(const DocumentData& data)
{
    return {
        doc::boolean(data, "canView").value_or(true),
        doc::boolean(data, "canAdd").value_or(false),
        doc::boolean(data, "canEdit").value_or(false),
        doc::boolean(data, "canComplete").value_or(false),
    };
}

DocumentData SharingPermissions::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "canView", canView);
    doc::put(data, "canAdd", canAdd);
    doc::put(data, "canEdit", canEdit);
    doc::put(data, "canComplete", canComplete);
    return data;
}

SharingPermissions SharingPermissions::migrateRoleToPermissions(const QString& role)
{
    if (role == QLatin1String("completer"))
        return {true, true, false, true};
    if (role == QLatin1String("viewer"))
        return viewOnly();
    // "owner", "editor" and every unknown role.
    return all();
}

nlohmann::json SharingPermissions::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "canView", canView);
    put(json, "canAdd", canAdd);
    put(json, "canEdit", canEdit);
    put(json, "canComplete", canComplete);
    return json;
}

SharingPermissions SharingPermissions::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    return {required<bool>(json, "canView"), required<bool>(json, "canAdd"), required<bool>(json, "canEdit"),
            required<bool>(json, "canComplete")};
}

} // namespace mk
