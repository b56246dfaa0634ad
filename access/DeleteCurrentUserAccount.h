#pragma once

#include "cloud/functions/CallContext.h"

namespace mk::functions {

class FunctionsServer;

// "deleteCurrentUserAccount": removes the caller's own data — every document
// of its own tree (DataPaths::userRoot) for each of the caller's ids (the uid and a legacy uid
// its token carries) — and the e-mail look-up and friend-code entries that
// point at those ids. Answers {"deleted": <documents removed>}. Shared
// projects, friendships and friend requests are left to the sharing
// service's own clean-up.
class DeleteCurrentUserAccount final {
public:
    DeleteCurrentUserAccount() = delete;

    static inline const QString name = QStringLiteral("deleteCurrentUserAccount");

    static QCoro::Task<CallResult> run(CallContext context);
    static void registerOn(FunctionsServer& server);
};

} // namespace mk::functions
