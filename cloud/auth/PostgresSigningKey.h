#pragma once

#include "cloud/auth/AuthError.h"
#include "platform/P256PrivateKey.h"

#include <QString>

namespace mk::pg {
class Connection;
}

namespace mk::auth {

// The token-signing key of a server on PostgreSQL, kept in its database
// (mk_signing_key, DER PKCS#8) so every server process on it, on any
// machine, signs and checks tokens with the same key. The first process to
// start on a new database makes it; the others, also those starting at the
// same moment, read that one.
class PostgresSigningKey final {
public:
    PostgresSigningKey() = delete;

    // The database's key. When it has none yet and `importFolder` holds a
    // key (SigningKeyStore's file, from a server that kept it there), that
    // key is taken, so the tokens it signed stay good; otherwise a new one.
    // *movedIn tells whether this call took the folder's key in.
    static AuthResult<P256PrivateKey> loadOrCreate(pg::Connection& db, const QString& importFolder = {},
                                                   bool* movedIn = nullptr);
};

} // namespace mk::auth
