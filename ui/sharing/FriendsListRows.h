#pragma once

#include "models/Friend.h"
#include "models/FriendRequest.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

class BusySpinner;
class InitialAvatar;
class RoundIconButton;

// The rows of the friends screen. Each is a card (the mode's row fill)
// holding an avatar, a name line over an e-mail line and whatever lines the
// row adds, and trailing buttons; a row is updated in place when its record
// or the screen's in-flight marker changes.
class FriendsListRow : public QWidget {
    Q_OBJECT
public:
    explicit FriendsListRow(QWidget* parent = nullptr);

    QLabel* nameLine() const { return m_name; }
    QLabel* emailLine() const { return m_email; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    virtual void applyColors() = 0;
    // A leading-aligned column of plain lines next to the avatar.
    QLabel* addLine(int pixelSize, QFont::Weight weight);
    // The name and e-mail lines in the mode's text colours.
    void colorNameLines();

    InitialAvatar* m_avatar = nullptr;
    QWidget* m_lines = nullptr;
    QWidget* m_trailing = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_email = nullptr;
};

// A friend: name, e-mail when there is one, "Friends since <date>", and a
// remove button.
class FriendshipRow : public FriendsListRow {
    Q_OBJECT
public:
    explicit FriendshipRow(const Friend& friendRecord, QWidget* parent = nullptr);

    void setFriend(const Friend& friendRecord);
    const Friend& friendRecord() const { return m_friend; }
    QLabel* sinceLine() const { return m_since; }
    RoundIconButton* removeButton() const { return m_remove; }
    // The date as the "Friends since" line shows it, in the user's locale.
    static QString sinceText(const Timestamp& addedAt);

signals:
    void removeClicked(const mk::Friend& friendRecord);

protected:
    void applyColors() override;

private:
    Friend m_friend;
    QLabel* m_since = nullptr;
    RoundIconButton* m_remove = nullptr;
};

// A friend request being shown, with the spinner that stands in for the
// row's buttons while the request is being answered or cancelled.
class FriendRequestRow : public FriendsListRow {
    Q_OBJECT
public:
    explicit FriendRequestRow(const QColor& spinnerColor, QWidget* parent = nullptr);

    void setRequest(const FriendRequest& request);
    const FriendRequest& request() const { return m_request; }
    BusySpinner* spinner() const { return m_spinner; }

protected:
    // Names the row's parts after the request and shows its people.
    virtual void showRequest() = 0;
    // Whether `id` names this row's request; the spinner shows only then.
    bool showBusyFor(const std::optional<QString>& id);

    FriendRequest m_request;
    BusySpinner* m_spinner = nullptr;
};

// A request the user received: the sender, and Accept and Decline, or a
// spinner while this request is being answered.
class ReceivedRequestRow : public FriendRequestRow {
    Q_OBJECT
public:
    explicit ReceivedRequestRow(const FriendRequest& request, QWidget* parent = nullptr);

    // The id of the request being answered, if any: this row's spinner, or
    // every other row's buttons disabled.
    void setProcessingId(const std::optional<QString>& id);
    RoundIconButton* acceptButton() const { return m_accept; }
    RoundIconButton* declineButton() const { return m_decline; }

signals:
    void acceptClicked(const mk::FriendRequest& request);
    void declineClicked(const mk::FriendRequest& request);

protected:
    void showRequest() override;
    void applyColors() override;

private:
    RoundIconButton* m_accept = nullptr;
    RoundIconButton* m_decline = nullptr;
};

// A request the user sent: the recipient, "Pending", and Cancel, or a
// spinner while this request is being cancelled.
class SentRequestRow : public FriendRequestRow {
    Q_OBJECT
public:
    explicit SentRequestRow(const FriendRequest& request, QWidget* parent = nullptr);

    void setCancellingId(const std::optional<QString>& id);
    QPushButton* cancelButton() const { return m_cancel; }
    QString avatarInitial() const;

signals:
    void cancelClicked(const mk::FriendRequest& request);

protected:
    void showRequest() override;
    void applyColors() override;

private:
    QLabel* m_pending = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace mk
