#pragma once

#include "cloud/auth/AuthError.h"
#include "platform/P256PrivateKey.h"

#include <QString>

namespace mk::auth {

// Keeps the server's token-signing key in a folder of the local backend: the
// private key as DER PKCS#8 in a file only its owner may read (0600), in a
// folder only its owner may enter (0700). The key is made on first use and
// written atomically; a damaged key file is reported and left alone, since a
// new key would quietly void every token already handed out.
class SigningKeyStore final {
public:
    SigningKeyStore() = delete;

    static inline const QString keyFileName = QStringLiteral("signing-key.p8");

    // The key in `folder`, created (with the folder) when missing. Refuses a
    // folder or key file that belongs to another user or is a symbolic link;
    // narrows looser permissions back, with a warning.
    static AuthResult<P256PrivateKey> loadOrCreate(const QString& folder);
};

} // namespace mk::auth
