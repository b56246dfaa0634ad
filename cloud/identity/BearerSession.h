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
// (the first proof binds a session that has none yet). When the store cannot
// tell, the answer is a 503, never a 401.
class BearerSession final {
public:
    BearerSession() = delete;

    static std::variant<SessionRecord, QHttpServerResponse> authenticate(IdentityAccounts& accounts,
                                                                         const IdentityAccountRequest& request,
                                                                         const QUrl& ownUrl, bool requireProof,
                                                                         const char* invalidTokenCode);
    // The answer to a request whose session or proof the store could not
    // check now: 503, logged with `what`.
    static QHttpServerResponse unavailable(const char* what, const AccountStoreError& error);
};

} // namespace mk
