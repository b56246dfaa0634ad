/*
 * Reads text claims out of a verified token and builds the caller identity from them, leaving a
 * missing, empty or non-text claim as nullopt.
 */
#include "cloud/auth/VerifiedToken.h"

namespace mk::auth {

std::optional<QString> VerifiedToken::stringClaim(const QString& name) const
{
    const docdb::Value* value = claims.value(name);
    if (!value || !value->asString() || value->asString()->isEmpty())
        return std::nullopt;
    return *value->asString();
}

docdb::CallerIdentity VerifiedToken::callerIdentity() const
{
    return {uid, stringClaim(QStringLiteral("legacy_uid")), stringClaim(QStringLiteral("email"))};
}

} // namespace mk::auth
