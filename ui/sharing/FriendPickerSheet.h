#pragma once

#include "models/Friend.h"
#include "ui/sharing/SharingScreenServices.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QSet>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace mk {

class FriendRow;
class FriendsStore;
class SharingStore;
class SharingActionButton;
class SheetBar;

// What the project and template friend pickers share: the "Add User" sheet
// listing the friends who are not yet members, one add at a time, the empty
// state, "Add New Friend" and the error alert. The sheet closes itself after
// a successful add; a failed add keeps it open with the service's sentence,
// or the picker's own, in the alert.
class FriendPickerSheet : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        // "friendPicker_button_" or "templateFriendPicker_button_".
        QString identifierPrefix;
        // The empty state's sentence while the user has friends.
        QString everyoneAdded;
        QString addFailed;
    };

    FriendPickerSheet(SharingScreenServices services, QSet<QString> existingMemberIds, Texts texts,
                      QWidget* parent = nullptr);
    ~FriendPickerSheet() override;

    // The store's friends, in its order, without the existing members.
    QList<Friend> availableFriends() const;
    const std::optional<QString>& addingUserId() const { return m_addingUserId; }
    const std::optional<QString>& addError() const { return m_addError; }
    void add(const Friend& f);

    SheetBar* bar() const { return m_bar; }
    bool showsEmptyState() const;
    QLabel* emptyMessage() const { return m_emptyMessage; }
    QList<FriendRow*> rows() const;

    // Escape and closing the window do nothing while an add runs; "Cancel"
    // still closes.
    void reject() override;

protected:
    // The sharing service's add for one friend.
    virtual QCoro::Task<bool> addMember(Friend f) = 0;
    // A section the picker shows above its friends (the template picker's
    // permission levels).
    void addLeadingSection(const QString& header, QWidget* content);
    const SharingScreenServices& services() const { return m_services; }
    SharingStore& sharing() const { return *m_sharing; }
    bool event(QEvent* event) override;
    virtual void applyColors();

private:
    friend struct FriendPickerSteps;
    QWidget* buildEmptyState();
    QWidget* buildList();
    QLabel* sectionHeader(const QString& text, QWidget* parent);
    void sync();
    void orderTabStops();
    void finishAdd(bool ok);
    void showAddFriend();
    void showError();

    SharingScreenServices m_services;
    FriendsStore* m_friends = nullptr;
    SharingStore* m_sharing = nullptr;
    QSet<QString> m_existing;
    Texts m_texts;
    std::optional<QString> m_addingUserId;
    std::optional<QString> m_addError;
    bool m_errorShown = false;
    SheetBar* m_bar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyMessage = nullptr;
    SharingActionButton* m_emptyButton = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_rowsHolder = nullptr;
    QList<std::pair<QString, FriendRow*>> m_rows;
    QList<QLabel*> m_headers;
    QPushButton* m_listButton = nullptr;
    // The sections above the friends, top down.
    QList<QWidget*> m_leadingSections;
};

} // namespace mk
