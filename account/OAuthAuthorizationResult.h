#pragma once

#include <QString>

#include <optional>

namespace mk {

// What a finished browser authorization hands back.
struct OAuthAuthorizationResult {
    QString authorizationCode;
    std::optional<QString> codeVerifier;
    std::optional<QString> state;
};

} // namespace mk
