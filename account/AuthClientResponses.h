#pragma once

#include "platform/Timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace mk {

// The smaller answers of the identity server; decoders throw
// JsonDecodingError as CasResponse's does.

struct AppleAuthcodeResponse {
    bool ok = false;
    std::optional<QString> corvaneAccountId;
    std::optional<QString> email;
    std::optional<QString> cas;
    std::optional<QString> refreshToken;
    std::optional<Timestamp> expiresAt;
    std::optional<bool> isNewUser;

    static AppleAuthcodeResponse fromJson(const nlohmann::json& value);
};

struct AppDataTokenResponse {
    bool ok = false;
    QString appDataToken;
    Timestamp expiresAt;

    static AppDataTokenResponse fromJson(const nlohmann::json& value);
};

// The revoke answer: only "ok" is required, and its value is not judged.
struct EmptyResponse {
    bool ok = false;

    static EmptyResponse fromJson(const nlohmann::json& value);
};

// A failing answer's body; anything that is not such an object has no code.
struct ErrorPayload {
    std::optional<QString> error;

    static ErrorPayload fromBody(const QByteArray& body);
};

} // namespace mk
