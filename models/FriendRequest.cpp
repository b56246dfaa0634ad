/*
 * Maps a friend request to and from its document and JSON forms through one field table, which the
 * four methods hand to the shared templates as a compile-time argument. Reading a document can
 * yield nothing, while decoding JSON throws on a missing key or a value of the wrong type.
 */
#include "models/FriendRequest.h"

#include "models/FieldTable.h"

namespace mk {

namespace {

using namespace fields;

constexpr auto recordFields = table<FriendRequest>(
    field("id", &FriendRequest::id, required), field("fromUserId", &FriendRequest::fromUserId, required),
    field("fromDisplayName", &FriendRequest::fromDisplayName, required),
    field("fromEmail", &FriendRequest::fromEmail, required), field("toUserId", &FriendRequest::toUserId, required),
    field("toDisplayName", &FriendRequest::toDisplayName), field("toEmail", &FriendRequest::toEmail),
    field("status", &FriendRequest::status, required), field("createdAt", &FriendRequest::createdAt, nowWhenMissing));

} // namespace

std::optional<FriendRequest> FriendRequest::from(const DocumentData& data, const Clock& clock)
{
    return fromDocument<recordFields>(data, clock);
}

DocumentData FriendRequest::toFirestoreData() const
{
    return toDocument<recordFields>(*this);
}

nlohmann::json FriendRequest::toJson() const
{
    // Qualified because the member of the same name hides the template here.
    return fields::toJson<recordFields>(*this);
}

FriendRequest FriendRequest::fromJson(const nlohmann::json& json)
{
    return fields::fromJson<recordFields>(json);
}

} // namespace mk
