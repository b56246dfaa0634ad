#pragma once

#include "cloud/docdb/CallerIdentity.h"
#include "cloud/docdb/Value.h"
#include "platform/Timestamp.h"

#include <QString>

namespace mk::auth {

// What a token says once its signature, issuer, audience and times checked out.
struct VerifiedToken {
    QString uid;
    // Every claim of the payload, registered ones ("iss", "exp", …) included.
    docdb::Map claims;
    Timestamp issuedAt;
    Timestamp expiresAt;

    // The claim as text when it is a non-empty string; nullopt for a missing
    // claim and for any other type.
    std::optional<QString> stringClaim(const QString& name) const;

    // Who the database and the callable functions see: the uid, the
    // "legacy_uid" claim and the "email" claim (each only when a non-empty string).
    docdb::CallerIdentity callerIdentity() const;
};

} // namespace mk::auth
