#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mk {

class AlertPresenter;
class AuthService;
class ConfirmationPresenter;
class DelayScheduler;
class FirestoreService;
class FriendsStore;
class FriendshipRow;
class FriendsListModel;
class ReceivedRequestRow;
class RoundIconButton;
class SentRequestRow;
class SheetPresenter;
class ShareService;
class AddFriendView;
class DisplayNamePrompt;

// The friends screen: received requests, sent requests and friends on one
// scrolling list, the add-friend button, the remove-friend confirmation and
// one "Sharing Error" alert for every sentence the sharing service
// publishes while the screen is up. Rows follow the store's lists and are
// updated in place.
class FriendsListView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr; // required
        ShareService* share = nullptr; // required
        AuthService* auth = nullptr; // pre-fills the name prompt; may be null
        // Null: the real window-modal sheets, message boxes and timers.
        SheetPresenter* sheets = nullptr;
        AlertPresenter* alerts = nullptr;
        ConfirmationPresenter* confirmations = nullptr;
        DelayScheduler* scheduler = nullptr;
    };

    explicit FriendsListView(const Services& services, QWidget* parent = nullptr);

    FriendsListModel& model() const { return *m_model; }
    RoundIconButton* addFriendButton() const { return m_add; }
    // Headers as shown, in order ("Pending Requests", "Sent Requests", "Friends (2)").
    QStringList sectionHeaders() const;
    QWidget* emptyState() const { return m_empty; }
    FriendshipRow* friendRow(const QString& friendshipId) const { return m_friendRows.value(friendshipId); }
    ReceivedRequestRow* receivedRow(const QString& requestId) const { return m_receivedRows.value(requestId); }
    SentRequestRow* sentRow(const QString& requestId) const { return m_sentRows.value(requestId); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncFriends();
    void syncReceived();
    void syncSent();
    void syncMarkers();
    void syncHeaders();
    void presentAddFriend();
    void presentDisplayNamePrompt();
    void confirmRemove();
    void showShareError();
    void applyColors();

    Services m_s;
    FriendsStore* m_friends;
    FriendsListModel* m_model;
    QLabel* m_title = nullptr;
    RoundIconButton* m_add = nullptr;
    QLabel* m_receivedHeader = nullptr;
    QWidget* m_receivedBox = nullptr;
    QLabel* m_sentHeader = nullptr;
    QWidget* m_sentBox = nullptr;
    QLabel* m_friendsHeader = nullptr;
    QWidget* m_friendsBox = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyText = nullptr;
    QHash<QString, FriendshipRow*> m_friendRows;
    QHash<QString, ReceivedRequestRow*> m_receivedRows;
    QHash<QString, SentRequestRow*> m_sentRows;
    QPointer<AddFriendView> m_addFriendSheet;
    QPointer<DisplayNamePrompt> m_namePrompt;
    bool m_alertShown = false;
};

} // namespace mk
