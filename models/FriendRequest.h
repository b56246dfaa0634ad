#pragma once

#include "models/DocumentCodec.h"
#include "models/FriendRequestStatus.h"
#include "platform/Clock.h"
#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// One friend request; its document is named by `id`.
struct FriendRequest {
    QString id;
    QString fromUserId;
    QString fromDisplayName;
    QString fromEmail;
    QString toUserId;
    std::optional<QString> toDisplayName;
    std::optional<QString> toEmail;
    FriendRequestStatus status = FriendRequestStatus::pending;
    Timestamp createdAt;

    // Nothing unless the five id, sender and recipient strings are present
    // and "status" is one of the raw strings. The document's name is not
    // consulted.
    static std::optional<FriendRequest> from(const DocumentData& data, const Clock& clock = Clock::system());
    // Only the record's own keys; never "updatedAt".
    DocumentData toFirestoreData() const;

    nlohmann::json toJson() const;
    static FriendRequest fromJson(const nlohmann::json& json);

    friend bool operator==(const FriendRequest&, const FriendRequest&) = default;
};

} // namespace mk
