#include "models/Friend.h"

#include "models/FieldTable.h"

namespace mk {

namespace {

using namespace fields;

// Friends are built from friendship documents, never stored as records: the
// JSON form is their only stored form.
constexpr auto friendFields = table<Friend>(
    field("id", &Friend::id),
    field("userId", &Friend::userId),
    field("displayName", &Friend::displayName),
    field("email", &Friend::email),
    field("friendCode", &Friend::friendCode),
    field("addedAt", &Friend::addedAt));

} // namespace

nlohmann::json Friend::toJson() const
{
    return fields::toJson<friendFields>(*this);
}

Friend Friend::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<friendFields>(json);
}

} // namespace mk
