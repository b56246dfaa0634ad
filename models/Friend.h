#pragma once

#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace mk {

// One friendship as the signed-in user sees it. The store makes these field
// by field from friendship documents; the record is never written.
struct Friend {
    // The friendship document's id.
    QString id;
    // The other user.
    QString userId;
    QString displayName;
    std::optional<QString> email;
    QString friendCode;
    Timestamp addedAt;

    // The one id a friendship between two users can have: "fr_" and the
    // lower-case hex SHA-256 of both ids, sorted and joined by a line break.
    // The app, the access rules and the server functions all name a pair by
    // it, so two acceptances can never make two friendships.
    static QString pairId(const QString& a, const QString& b);
    // The pair's shared Inbox: "sharedinbox_" and the pair id.
    static QString sharedInboxId(const QString& friendshipId);

    nlohmann::json toJson() const;
    static Friend fromJson(const nlohmann::json& json);

    friend bool operator==(const Friend&, const Friend&) = default;
};

} // namespace mk
