#pragma once

#include "cloud/identity/IdentityAccountRequest.h"

#include "cloud/identity/AccountStore.h"

#include <QUrl>
#include <variant>

class QHttpServerResponse;

namespace mk {

class IdentityAccounts;

// The live session behind a request's "Authorization: Bearer cas_..." header,
// or the 401 that refuses it. With `requireProof`, the request must also
// carry one valid, unseen DPoP proof for `ownUrl` made with the session's key
// (the first proof binds a session that has none yet).
class BearerSession final {
public:
    BearerSession() = delete;

    static std::variant<SessionRecord, QHttpServerResponse> authenticate(IdentityAccounts& accounts,
                                                                         const IdentityAccountRequest& request,
                                                                         const QUrl& ownUrl, bool requireProof,
                                                                         const char* invalidTokenCode);
};

} // namespace mk
