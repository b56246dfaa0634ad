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
// holding an avatar, lines of text and trailing buttons; a row is updated
// in place when its record or the screen's in-flight marker changes.
class FriendsListRow : public QWidget {
    Q_OBJECT
public:
    explicit FriendsListRow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    virtual void applyColors() = 0;
    // A leading-aligned column of plain lines next to the avatar.
    QLabel* addLine(int pixelSize, QFont::Weight weight);

    InitialAvatar* m_avatar = nullptr;
    QWidget* m_lines = nullptr;
    QWidget* m_trailing = nullptr;
};

// A friend: name, e-mail when there is one, "Friends since <date>", and a
// remove button.
class FriendshipRow : public FriendsListRow {
    Q_OBJECT
public:
    explicit FriendshipRow(const Friend& friendRecord, QWidget* parent = nullptr);

    void setFriend(const Friend& friendRecord);
    const Friend& friendRecord() const { return m_friend; }
    QLabel* emailLine() const { return m_email; }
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
    QLabel* m_name = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_since = nullptr;
    RoundIconButton* m_remove = nullptr;
};

// A request the user received: the sender, and Accept and Decline, or a
// spinner while this request is being answered.
class ReceivedRequestRow : public FriendsListRow {
    Q_OBJECT
public:
    explicit ReceivedRequestRow(const FriendRequest& request, QWidget* parent = nullptr);

    void setRequest(const FriendRequest& request);
    const FriendRequest& request() const { return m_request; }
    // The id of the request being answered, if any: this row's spinner, or
    // every other row's buttons disabled.
    void setProcessingId(const std::optional<QString>& id);
    RoundIconButton* acceptButton() const { return m_accept; }
    RoundIconButton* declineButton() const { return m_decline; }
    BusySpinner* spinner() const { return m_spinner; }

signals:
    void acceptClicked(const mk::FriendRequest& request);
    void declineClicked(const mk::FriendRequest& request);

protected:
    void applyColors() override;

private:
    FriendRequest m_request;
    QLabel* m_name = nullptr;
    QLabel* m_email = nullptr;
    RoundIconButton* m_accept = nullptr;
    RoundIconButton* m_decline = nullptr;
    BusySpinner* m_spinner = nullptr;
};

// A request the user sent: the recipient, "Pending", and Cancel, or a
// spinner while this request is being cancelled.
class SentRequestRow : public FriendsListRow {
    Q_OBJECT
public:
    explicit SentRequestRow(const FriendRequest& request, QWidget* parent = nullptr);

    void setRequest(const FriendRequest& request);
    const FriendRequest& request() const { return m_request; }
    void setCancellingId(const std::optional<QString>& id);
    QLabel* nameLine() const { return m_name; }
    QLabel* emailLine() const { return m_email; }
    QPushButton* cancelButton() const { return m_cancel; }
    BusySpinner* spinner() const { return m_spinner; }
    QString avatarInitial() const;

signals:
    void cancelClicked(const mk::FriendRequest& request);

protected:
    void applyColors() override;

private:
    FriendRequest m_request;
    QLabel* m_name = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_pending = nullptr;
    QPushButton* m_cancel = nullptr;
    BusySpinner* m_spinner = nullptr;
};

} // namespace mk
