#pragma once

#include "cloud/functions/CallContext.h"

namespace mk::functions {

class FunctionsServer;

// "deleteCurrentUserAccount": removes the caller's own data — every document
// of its own tree (DataPaths::userRoot) for each of the caller's ids (the uid and a legacy uid
// its token carries) — and the e-mail look-up and friend-code entries that
// point at those ids, then the sign-in account of each id where the identity
// server runs beside it. Answers {"deleted": <documents removed>}. Shared
// projects, friendships and friend requests are left to the sharing
// service's own clean-up.
//
// Invariant: an answer of success means the caller's documents and sign-in
// account are gone wherever they were kept (the change log holds no earlier
// version of a deleted document); the sign-in goes last, so a deletion cut
// short leaves a way to sign in and ask again.
class DeleteCurrentUserAccount final {
public:
    DeleteCurrentUserAccount() = delete;

    static inline const QString name = QStringLiteral("deleteCurrentUserAccount");

    static QCoro::Task<CallResult> run(CallContext context);
    static void registerOn(FunctionsServer& server);
};

} // namespace mk::functions
