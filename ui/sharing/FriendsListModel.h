#pragma once

#include "models/Friend.h"
#include "models/FriendRequest.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

namespace mk {

class FriendsStore;
struct SharingParts;

// What the friends screen does with its rows: which request is being
// answered or cancelled, the friend waiting for a removal to be confirmed,
// and the action held back until the user has a display name. Adding a
// friend and accepting a request first ask whether a name is needed; when
// it is, the action waits for the name prompt and resumes when it
// completes. Tasks outlive the screen and finish quietly.
class FriendsListModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        FriendsStore* friends = nullptr;
        // The profile (whether a name is needed) and the friendships.
        const SharingParts* sharing = nullptr;
    };

    // The action the display-name prompt holds back.
    struct PendingAction {
        enum class Kind { addFriend, acceptRequest };
        Kind kind = Kind::addFriend;
        FriendRequest request; // for acceptRequest
    };

    explicit FriendsListModel(const Services& services, QObject* parent = nullptr);

    FriendsStore& friends() const { return *m_s.friends; }

    const std::optional<QString>& processingRequestId() const { return m_processingRequestId; }
    const std::optional<QString>& cancellingRequestId() const { return m_cancellingRequestId; }
    const std::optional<Friend>& removingFriend() const { return m_removingFriend; }
    const std::optional<PendingAction>& pendingAction() const { return m_pendingAction; }

    void addFriend();
    void acceptRequest(const FriendRequest& request);
    void declineRequest(const FriendRequest& request);
    void cancelRequest(const FriendRequest& request);
    // The friend's remove button; the screen then asks for confirmation.
    void askToRemove(const Friend& friendToRemove);
    void confirmRemove();
    void cancelRemove();
    // The display-name prompt saved a name (whatever became of the save).
    void displayNameCompleted();

    // "Remove <name> from your friends? ..." for the friend being removed.
    static QString removeMessage(const QString& displayName);

signals:
    void stateChanged();
    void addFriendSheetRequested();
    void displayNamePromptRequested();
    void removeConfirmationRequested();

private:
    QCoro::Task<> runAddFriend();
    QCoro::Task<> runAccept(FriendRequest request, bool checkName);
    QCoro::Task<> runDecline(FriendRequest request);
    QCoro::Task<> runCancel(FriendRequest request);
    QCoro::Task<> runRemove(QString friendshipId);
    void setProcessing(std::optional<QString> id);

    Services m_s;
    std::optional<Friend> m_removingFriend;
    std::optional<QString> m_cancellingRequestId;
    std::optional<QString> m_processingRequestId;
    std::optional<PendingAction> m_pendingAction;
};

} // namespace mk
