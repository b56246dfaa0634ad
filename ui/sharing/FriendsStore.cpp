#include "ui/sharing/FriendsStore.h"

#include "store/FirestoreService.h"
#include "store/FriendStore.h"

namespace mk {

FirestoreFriendsStore::FirestoreFriendsStore(FirestoreService& store, QObject* parent)
    : FriendsStore(parent), m_friends(store.parts().friends)
{
    connect(&m_friends, &FriendStore::friendsChanged, this, &FriendsStore::friendsChanged);
    connect(&m_friends, &FriendStore::pendingFriendRequestsChanged, this, &FriendsStore::pendingFriendRequestsChanged);
    connect(&m_friends, &FriendStore::outgoingFriendRequestsChanged, this,
            &FriendsStore::outgoingFriendRequestsChanged);
}

const QList<Friend>& FirestoreFriendsStore::friends() const
{
    return m_friends.friends();
}

const QList<FriendRequest>& FirestoreFriendsStore::pendingFriendRequests() const
{
    return m_friends.pendingFriendRequests();
}

const QList<FriendRequest>& FirestoreFriendsStore::outgoingFriendRequests() const
{
    return m_friends.outgoingFriendRequests();
}

void FirestoreFriendsStore::forgetFriend(const QString& friendshipId)
{
    m_friends.forgetFriend(friendshipId);
}

void FirestoreFriendsStore::forgetOutgoingFriendRequest(const QString& requestId)
{
    m_friends.forgetOutgoingRequest(requestId);
}

} // namespace mk
