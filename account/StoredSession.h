#pragma once

#include "account/CorvaneAccount.h"
#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace mk {

// The signed-in session as the device keeps it, under the item
// "corvane_session". Camel-case JSON keys; "refreshToken" left out when
// absent.
struct StoredSession {
    QString cas;
    std::optional<QString> refreshToken;
    Timestamp expiresAt;
    CorvaneAccount account;
    QString appSlug;
    Timestamp issuedAt;

    bool isExpired(Timestamp now) const { return now >= expiresAt; }

    // Throws JsonDecodingError; every key but "refreshToken" is required.
    static StoredSession fromJson(const nlohmann::json& value);
    nlohmann::json toJson() const;

    friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

} // namespace mk
