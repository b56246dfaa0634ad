#pragma once

#include "account/OAuthProviderHint.h"
#include "ui/settings/MacDeleteAccountSheet.h"
#include "ui/settings/SettingsServices.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace mk {

class BusySpinner;
class CorvaneProviderButtons;
class FormSection;
class FormToggle;

// The "Account" tab. Signed out: the browser sign-in buttons. Signed in: the
// account's e-mail, sign-out, the account page, the friend code with its
// copy button, whether new friend requests are accepted, and the account
// deletion behind a typed confirmation.
class AccountSettingsTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAccent = QStringLiteral("3B6EF0");
    static constexpr int kCopiedMs = 2000;
    static constexpr int kQuitDelayMs = 500;

    explicit AccountSettingsTab(SettingsServices services, QWidget* parent = nullptr);
    // An open deletion sheet is the window's: it goes with the tab, unless a
    // deletion runs, which closes it itself when done.
    ~AccountSettingsTab() override;

    // Signed in means the account session hands out a stored session.
    bool isSignedIn() const;
    bool isSigningIn() const { return m_isSigningIn; }
    bool isSigningOut() const { return m_isSigningOut; }
    bool isDeletingAccount() const { return m_isDeletingAccount; }
    const QString& friendCode() const { return m_friendCode; }
    bool codeCopied() const { return m_codeCopied; }
    bool allowNewFriends() const { return m_allowNewFriends; }

    void signInWithBrowser(OAuthProviderHint provider);
    void signOut();
    void copyFriendCode();
    void showDeleteAccount();
    void performAccountDeletion();

    QLabel* emailLabel() const { return m_email; }
    QWidget* emailRow() const { return m_emailRow; }
    QPushButton* signOutButton() const { return m_signOut; }
    CorvaneProviderButtons* providerButtons() const { return m_providers; }
    QPushButton* deleteButton() const { return m_delete; }
    FormSection* sharingSection() const { return m_sharing; }
    QLabel* friendCodeLabel() const { return m_code; }
    QToolButton* copyButton() const { return m_copy; }
    FormToggle* allowNewFriendsToggle() const { return m_allowToggle; }
    MacDeleteAccountSheet* deleteSheet() const { return m_sheet; }

signals:
    // The on-appear load and every sign-in, sign-out or deletion step ended.
    void settled();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend struct AccountSteps;

    // The tab's work on coming on screen, after the show.
    void appeared();

    QWidget* managementLink(const QString& title, QWidget* parent);
    void setAllowNewFriends(bool allow);
    void setFriendCode(const QString& code);
    void setCodeCopied(bool copied);
    void showErrorIfAny();
    void sheetDismissed();
    void updateShape();

    SettingsServices m_services;
    bool m_isSigningIn = false;
    bool m_isSigningOut = false;
    QString m_friendCode;
    bool m_codeCopied = false;
    bool m_allowNewFriends = true;
    QString m_deleteConfirmationText;
    bool m_isDeletingAccount = false;
    bool m_errorShown = false;
    // Bumped when the tab leaves the screen: a load still running then is
    // dropped.
    quint64 m_appearance = 0;

    FormSection* m_account = nullptr;
    QWidget* m_emailRow = nullptr;
    QLabel* m_email = nullptr;
    QWidget* m_signOutRow = nullptr;
    QPushButton* m_signOut = nullptr;
    BusySpinner* m_signOutSpinner = nullptr;
    QLabel* m_signOutText = nullptr;
    QWidget* m_providersRow = nullptr;
    CorvaneProviderButtons* m_providers = nullptr;
    QList<QWidget*> m_linkRows;
    QWidget* m_deleteRow = nullptr;
    QPushButton* m_delete = nullptr;
    FormSection* m_sharing = nullptr;
    BusySpinner* m_codeSpinner = nullptr;
    QLabel* m_code = nullptr;
    QToolButton* m_copy = nullptr;
    FormToggle* m_allowToggle = nullptr;
    QPointer<MacDeleteAccountSheet> m_sheet;
};

} // namespace mk
