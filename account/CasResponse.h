#pragma once

#include "account/CorvaneAccountID.h"
#include "account/LibVersionPolicy.h"
#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace mk {

// The identity server's app-session answer of the exchange and refresh
// endpoints (snake-case keys; the policy object inside is camel case).
struct CasResponse {
    bool ok = false;
    QString cas;
    std::optional<QString> sessionToken;
    std::optional<QString> refreshToken;
    std::optional<qint64> expiresIn;
    Timestamp expiresAt;
    CorvaneAccountID corvaneAccountId;
    QString email;
    QString appSlug;
    std::optional<QString> platform;
    std::optional<QString> appDataToken;
    std::optional<Timestamp> appDataTokenExpiresAt;
    std::optional<LibVersionPolicy> libVersionPolicy;

    // Throws JsonDecodingError: a missing or null required key, a wrong
    // type or a bad date fails the whole answer; unknown keys are ignored.
    static CasResponse fromJson(const nlohmann::json& value);
    nlohmann::json toJson() const;

    friend bool operator==(const CasResponse&, const CasResponse&) = default;
};

} // namespace mk
