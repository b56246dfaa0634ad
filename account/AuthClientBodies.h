#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace mk {

// The JSON bodies the identity-server client sends. Snake-case keys; an
// absent optional is left out, never written as null.

struct ExchangeBody {
    QString appSlug;
    QString code;
    std::optional<QString> codeVerifier;
    std::optional<QString> redirectUri;
    std::optional<QString> clientVersion;
    std::optional<QString> installId;

    nlohmann::json toJson() const;
};

struct RefreshBody {
    QString appSlug;
    QString refreshToken;
    std::optional<QString> clientVersion;

    nlohmann::json toJson() const;
};

struct AppleAuthcodeBody {
    QString appSlug;
    QString authorizationCode;
    std::optional<QString> identityToken;
    std::optional<QString> installId;

    nlohmann::json toJson() const;
};

struct AppDataTokenBody {
    QString appSlug;

    nlohmann::json toJson() const;
};

} // namespace mk
