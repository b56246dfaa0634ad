#pragma once

#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "models/Friend.h"
#include "models/FriendRequest.h"
#include "store/FriendRequestQuerySource.h"
#include "store/FriendsBuilder.h"
#include "store/ListenerSet.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace mk {

class StoreContext;

// Friends and friend requests: the listeners on the friendship and request
// documents under every id the user goes by, the caches behind the three
// published lists, the one-shot refresh and the completion of sent requests.
class FriendStore : public QObject {
    Q_OBJECT
public:
    explicit FriendStore(StoreContext& context, QObject* parent = nullptr);

    const QList<Friend>& friends() const { return m_friends; }
    const QList<FriendRequest>& pendingFriendRequests() const { return m_pendingFriendRequests; }
    const QList<FriendRequest>& outgoingFriendRequests() const { return m_outgoingFriendRequests; }

    // Listens under every id of the signed-in user `uid` and its e-mail, and
    // asks once for the requests as they stand.
    void attach(const QString& uid);
    // Stops the listeners and forgets every friend and request.
    void detach();

    // Screens drop a removed friend or a cancelled request at once; the next
    // delivery of the listeners replaces the list as usual.
    void forgetFriend(const QString& friendshipId);
    void forgetOutgoingRequest(const QString& requestId);

signals:
    void friendsChanged();
    void pendingFriendRequestsChanged();
    void outgoingFriendRequestsChanged();

private:
    QString normalizedEmail() const;
    QStringList friendQueryIds(const QString& uid) const;

    void onFriendships(const QString& queryId, const QStringList& myIds, const docdb::Result<docdb::QuerySnapshot>& r);
    void onIncomingRequests(const FriendRequestQuerySource& source, const QString& errorMessage,
                            const docdb::Result<docdb::QuerySnapshot>& r);
    void onOutgoingRequests(const FriendRequestQuerySource& source, const QString& errorMessage,
                            const docdb::Result<docdb::QuerySnapshot>& r);
    QCoro::Task<> collectOutgoing(FriendRequestQuerySource source, std::vector<docdb::DocumentSnapshot> documents,
                                  qint64 generation);
    QCoro::Task<FriendRequestMap> outgoingFrom(std::vector<docdb::DocumentSnapshot> documents, qint64 generation);
    QCoro::Task<FriendRequest> enrichOutgoingRequest(FriendRequest request, docdb::DocumentReference document);
    QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> lookupFriendRequestTarget(QString userId);
    // The friend requests whose `field` equals `value`; nothing when this
    // store went away meanwhile or the read failed (logged under `caller`).
    QCoro::Task<std::optional<std::vector<docdb::DocumentSnapshot>>> friendRequestsWhere(QString caller, QString field,
                                                                                         QString value);
    QCoro::Task<FriendRequestMap> fetchPendingFriendRequests(QString field, QString value);
    QCoro::Task<FriendRequestMap> fetchOutgoingFriendRequests(QString field, QString value, qint64 generation);
    void refreshFriendRequests();
    QCoro::Task<> runFriendRequestRefresh(QStringList ids, QString email, qint64 generation);
    void rebuildFriends(const QStringList& myIds);
    void storeIncoming(const FriendRequestQuerySource& source, FriendRequestMap requests);
    void storeOutgoing(const FriendRequestQuerySource& source, FriendRequestMap requests);

    void setFriends(QList<Friend> v);
    void setPendingFriendRequests(QList<FriendRequest> v);
    void setOutgoingFriendRequests(QList<FriendRequest> v);

    StoreContext& m_context;
    QList<Friend> m_friends;
    QList<FriendRequest> m_pendingFriendRequests;
    QList<FriendRequest> m_outgoingFriendRequests;
    std::map<QString, FriendshipDocuments> m_friendDocsByQueryId;
    FriendRequestCache m_pendingBySource;
    FriendRequestCache m_outgoingBySource;
    ListenerSet m_listeners;
};

} // namespace mk
