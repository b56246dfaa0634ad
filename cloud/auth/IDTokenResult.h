#pragma once

#include "cloud/docdb/Value.h"
#include "platform/Timestamp.h"

#include <QString>

namespace mk::auth {

// An ID token with what it says, as getIDTokenResult() hands it out.
struct IDTokenResult {
    // The signed token itself: a credential, so never log it.
    QString token;
    // All claims: registered ones ("sub", "iat", …) and the custom ones the
    // sign-in carried ("email", "legacy_uid", "name", …).
    docdb::Map claims;
    Timestamp issuedAt;
    Timestamp expiresAt;
    // When the user signed in (the "auth_time" claim).
    Timestamp authTime;
};

} // namespace mk::auth
