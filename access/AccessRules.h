#pragma once

// Who may read and write which document: the rules the document database
// enforces on every client call, in local mode in the app's own engine and in
// server mode in marrowick-server's, the same rules on both. Administrators
// (the callable functions and the server's triggers) pass them by design.
//
// How a member's rights are decided: a shared project's meta/info document
// (ownerId, memberIds, members with their permissions) is the one source on
// both sides. The client reads it to grey out what a member may not do
// (store/TaskRights, store/SharedPermissionsResolver); the engine reads the
// same document, as the write or batch would leave it and as it was before,
// and refuses what the member may not do whatever the client showed.
//
// Invariants:
// 1. With no rule matching a path, an access is refused (docdb::Rules).
// 2. A right that hangs on ownership is judged by the documents as they were
//    before the write, so a batch cannot make its caller an owner and then
//    use the right in the same commit.
// 3. Paths and patterns come from DataPaths alone.

#include "cloud/docdb/Rules.h"

namespace mk {

class AccessRules {
public:
    AccessRules() = delete;

    // Every rule of the app: each user's own tree plus the shared trees
    // (shared projects, shared templates, friendships, friend requests, the
    // e-mail index and friend codes).
    static docdb::Rules all();
    // Only each user's own tree: mk_users/{uid}/** for one of the caller's
    // ids. For tests and tools of the database itself.
    static docdb::Rules ownTrees();
    // Adds the shared trees' rules to a rule set.
    static void addTo(docdb::Rules& rules);
};

} // namespace mk
