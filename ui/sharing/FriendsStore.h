#pragma once

#include "models/Friend.h"
#include "models/FriendRequest.h"

#include <QList>
#include <QObject>
#include <QString>

namespace mk {

class FirestoreService;
class FriendStore;

// What the friends screen and the friend pickers need of the document
// store: the published friends and friend requests, and the two lists a
// screen corrects at once, ahead of the listeners, after the sharing
// service ended a friendship or cancelled a request. The app stands it on
// the store's parts (FirestoreFriendsStore); a change to any other store
// operation recompiles none of these screens.
class FriendsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<Friend>& friends() const = 0;
    virtual const QList<FriendRequest>& pendingFriendRequests() const = 0;
    virtual const QList<FriendRequest>& outgoingFriendRequests() const = 0;
    virtual void forgetFriend(const QString& friendshipId) = 0;
    virtual void forgetOutgoingFriendRequest(const QString& requestId) = 0;

signals:
    void friendsChanged();
    void pendingFriendRequestsChanged();
    void outgoingFriendRequestsChanged();
};

// The friends screens' view of the app's store.
class FirestoreFriendsStore final : public FriendsStore {
    Q_OBJECT
public:
    explicit FirestoreFriendsStore(FirestoreService& store, QObject* parent = nullptr);

    const QList<Friend>& friends() const override;
    const QList<FriendRequest>& pendingFriendRequests() const override;
    const QList<FriendRequest>& outgoingFriendRequests() const override;
    void forgetFriend(const QString& friendshipId) override;
    void forgetOutgoingFriendRequest(const QString& requestId) override;

private:
    FriendStore& m_friends;
};

} // namespace mk
