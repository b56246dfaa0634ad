/*
 * Carries the four sharing flags between store documents, JSON and the struct through one field
 * table, and turns older role strings into the same flags.
 */
#include "models/SharingPermissions.h"

#include "models/FieldTable.h"

namespace mk {

namespace {

using namespace fields;

// Viewing needs a fallback of its own, because the plain fallback for a flag is false and would
// hide the project from the member.
constexpr auto recordFields = table<SharingPermissions>(
    field("canView", &SharingPermissions::canView, none, [](const DocumentData&) { return true; }),
    field("canAdd", &SharingPermissions::canAdd), field("canEdit", &SharingPermissions::canEdit),
    field("canComplete", &SharingPermissions::canComplete));

} // namespace

SharingPermissions SharingPermissions::from(const DocumentData& data)
{
    // Every field has a default, so a document always gives rights.
    return *fromDocument<recordFields>(data, Clock::system());
}

DocumentData SharingPermissions::toFirestoreData() const
{
    return toDocument<recordFields>(*this);
}

SharingPermissions SharingPermissions::migrateRoleToPermissions(const QString& role)
{
    // The values follow the struct's field order, view, add, edit, complete, so a completer may do
    // everything but edit. Reordering the fields would silently change these rights.
    if (role == QLatin1String("completer"))
        return {true, true, false, true};
    if (role == QLatin1String("viewer"))
        return viewOnly();
    // "owner", "editor" and every unknown role.
    return all();
}

nlohmann::json SharingPermissions::toJson() const
{
    return fields::toJson<recordFields>(*this);
}

SharingPermissions SharingPermissions::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<recordFields>(json);
}

} // namespace mk
