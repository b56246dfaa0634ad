#pragma once

#include "sharing/ShareDomain.h"

namespace mk {

class DirectoryService;
class ProfileService;

// Answering friend requests (accepting, declining, cancelling one's own) and
// ending friendships, with the shared Inbox each friendship comes with.
class FriendshipService : public ShareDomain {
public:
    FriendshipService(ShareContext& context, DirectoryService& directory, ProfileService& profile);

    QCoro::Task<bool> acceptFriendRequest(FriendRequest request);
    QCoro::Task<> declineFriendRequest(FriendRequest request);
    QCoro::Task<bool> cancelFriendRequest(FriendRequest request);
    QCoro::Task<bool> removeFriend(QString friendshipId);

    static const QString noLongerPendingMessage;

private:
    QCoro::Task<> deleteSharedInboxLater(QString friendshipId);
    QCoro::Task<bool> commitAcceptance(FriendRequest request, QString uid, QString myName, QString ownEmail,
                                       bool* madeFriendship, QString* friendshipId, docdb::Error* failure);

    DirectoryService& m_directory;
    ProfileService& m_profile;
};

} // namespace mk
