#pragma once

#include "cloud/functions/CallContext.h"

namespace mk::functions {
class FunctionsServer;
}

namespace mk {

// The server side of friendship: the callable functions that make and remove
// the shared Inbox of two friends, and the part of account deletion that
// takes the caller's friendships and requests with it. They run with
// administrator rights, so each checks its caller against the stored
// documents and trusts nothing of the payload but the friendship id.
class SharingFunctions {
public:
    SharingFunctions() = delete;

    static inline const QString createSharedInbox = QStringLiteral("createSharedInbox");
    static inline const QString deleteSharedInbox = QStringLiteral("deleteSharedInbox");
    static inline const QString addMember = QStringLiteral("addMember");
    static inline const QString removeMember = QStringLiteral("removeMember");
    static inline const QString deleteCurrentUserAccount = QStringLiteral("deleteCurrentUserAccount");

    // "createSharedInbox" {friendshipId}: the caller must be one of the two
    // users of that friendship. Idempotent; answers {projectId, created}.
    static QCoro::Task<functions::CallResult> runCreateSharedInbox(functions::CallContext context);
    // "deleteSharedInbox" {friendshipId}: the caller must be a member of the
    // pair's shared Inbox. Answers {deleted}.
    static QCoro::Task<functions::CallResult> runDeleteSharedInbox(functions::CallContext context);
    // "addMember" {projectId, memberId, displayName, email, permissions}: the
    // caller must own the project, the member must be the owner's friend and
    // the member limit must hold. Answers {alreadyMember}.
    static QCoro::Task<functions::CallResult> runAddMember(functions::CallContext context);
    // "removeMember" {projectId, memberId}: the owner removes anyone but
    // himself; a member removes only himself.
    static QCoro::Task<functions::CallResult> runRemoveMember(functions::CallContext context);
    // "deleteCurrentUserAccount": the caller's friendships (with their shared
    // Inboxes) and requests, then everything the account itself holds.
    static QCoro::Task<functions::CallResult> runDeleteCurrentUserAccount(functions::CallContext context);

    // Registers the functions (replacing a plain account deletion).
    static void registerOn(functions::FunctionsServer& server);
};

} // namespace mk
