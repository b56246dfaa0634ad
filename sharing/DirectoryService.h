#pragma once

#include "sharing/DirectoryProfile.h"
#include "sharing/ShareDomain.h"

#include <utility>

namespace mk {

// Who can be found and how: the e-mail lookup index the user is entered in,
// and the read-only look-ups over the directory and the friendship graph
// that the request operations are built on. The look-ups never write, never
// set the sentence and turn a failed read into a neutral answer.
class DirectoryService : public ShareDomain {
public:
    using ShareDomain::ShareDomain;

    // Records the user's e-mail in the lookup index so others can find the
    // user by address.
    QCoro::Task<> storeEmailForLookup();

    QCoro::Task<std::optional<DirectoryProfile>> lookupUserProfile(QString userId);
    QCoro::Task<std::optional<QString>> findUserByEmail(QString email);
    QCoro::Task<bool> areFriends(QString otherUserId);
    QCoro::Task<bool> hasPendingRequest(QString otherUserId);
    // Friends under any of the caller's ids.
    QCoro::Task<bool> existingFriendshipExists(QString otherUserId);
    // What a new request records about its recipient: (display name, e-mail).
    QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>
    resolvedTargetIdentity(QString userId, std::optional<QString> fallbackEmail);
};

} // namespace mk
