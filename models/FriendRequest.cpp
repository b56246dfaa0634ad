#include "models/FriendRequest.h"

#include "models/JsonCodec.h"

namespace mk {

std::optional<FriendRequest> FriendRequest::from(const DocumentData& data, const Clock& clock)
{
    if (doc::isEmpty(data))
        return std::nullopt;
    auto id = doc::string(data, "id");
    auto fromUserId = doc::string(data, "fromUserId");
    auto fromDisplayName = doc::string(data, "fromDisplayName");
    auto fromEmail = doc::string(data, "fromEmail");
    auto toUserId = doc::string(data, "toUserId");
    const auto status = doc::enumeration<FriendRequestStatus>(data, "status");
    if (!id || !fromUserId || !fromDisplayName || !fromEmail || !toUserId || !status)
        return std::nullopt;
    FriendRequest request;
    request.id = std::move(*id);
    request.fromUserId = std::move(*fromUserId);
    request.fromDisplayName = std::move(*fromDisplayName);
    request.fromEmail = std::move(*fromEmail);
    request.toUserId = std::move(*toUserId);
    request.toDisplayName = doc::string(data, "toDisplayName");
    request.toEmail = doc::string(data, "toEmail");
    request.status = *status;
    request.createdAt = doc::timestamp(data, "createdAt").value_or(clock.now());
    return request;
}

DocumentData FriendRequest::toFirestoreData() const
{
    DocumentData data;
    doc::put(data, "id", id);
    doc::put(data, "fromUserId", fromUserId);
    doc::put(data, "fromDisplayName", fromDisplayName);
    doc::put(data, "fromEmail", fromEmail);
    doc::put(data, "toUserId", toUserId);
    doc::put(data, "status", status);
    doc::put(data, "createdAt", createdAt);
    doc::put(data, "toDisplayName", toDisplayName);
    doc::put(data, "toEmail", toEmail);
    return data;
}

nlohmann::json FriendRequest::toJson() const
{
    using namespace jsoncodec;
    Json json = Json::object();
    put(json, "id", id);
    put(json, "fromUserId", fromUserId);
    put(json, "fromDisplayName", fromDisplayName);
    put(json, "fromEmail", fromEmail);
    put(json, "toUserId", toUserId);
    put(json, "toDisplayName", toDisplayName);
    put(json, "toEmail", toEmail);
    put(json, "status", status);
    put(json, "createdAt", createdAt);
    return json;
}

FriendRequest FriendRequest::fromJson(const nlohmann::json& json)
{
    using namespace jsoncodec;
    requireObject(json);
    FriendRequest request;
    request.id = required<QString>(json, "id");
    request.fromUserId = required<QString>(json, "fromUserId");
    request.fromDisplayName = required<QString>(json, "fromDisplayName");
    request.fromEmail = required<QString>(json, "fromEmail");
    request.toUserId = required<QString>(json, "toUserId");
    request.toDisplayName = optional<QString>(json, "toDisplayName");
    request.toEmail = optional<QString>(json, "toEmail");
    request.status = required<FriendRequestStatus>(json, "status");
    request.createdAt = required<Timestamp>(json, "createdAt");
    return request;
}

} // namespace mk
