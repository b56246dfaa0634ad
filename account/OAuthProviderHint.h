#pragma once

#include <QString>

#include <optional>

namespace mk {

// Which sign-in method the authorization page opens with.
enum class OAuthProviderHint { Apple, Google, Email };

namespace OAuthProviderHints {

QString rawValue(OAuthProviderHint hint);
std::optional<OAuthProviderHint> fromRawValue(const QString& raw);

} // namespace OAuthProviderHints

} // namespace mk
