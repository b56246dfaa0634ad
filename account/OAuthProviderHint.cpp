/*
 * Maps provider hints to their text names and back, with both directions relying on one switch.
 */
#include "account/OAuthProviderHint.h"

namespace mk::OAuthProviderHints {

QString rawValue(OAuthProviderHint hint)
{
    switch (hint) {
    case OAuthProviderHint::Apple: return QStringLiteral("apple");
    case OAuthProviderHint::Google: return QStringLiteral("google");
    case OAuthProviderHint::Email: return QStringLiteral("email");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<OAuthProviderHint> fromRawValue(const QString& raw)
{
    // A new hint must be listed here too, or its name will not be read back.
    for (OAuthProviderHint h : {OAuthProviderHint::Apple, OAuthProviderHint::Google, OAuthProviderHint::Email})
        if (rawValue(h) == raw)
            return h;
    return std::nullopt;
}

} // namespace mk::OAuthProviderHints
