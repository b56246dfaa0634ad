/*
 * Checks the account tab of the settings and its delete-account sheet against a fake cloud: what
 * is offered signed in and signed out, the friend code, signing out, and deletion that succeeds,
 * fails or loses its tab midway. The tests usually sign a session in, build the tab from the
 * fixture's services, show it, and then wait for a signal or a state before checking. Delays such
 * as the copy feedback and the quit are stepped through with `scheduler.advance`, so no real time
 * passes for them. The last tests take the sheet alone, for its accepted words and its Escape key.
 */
#include "SettingsWorld.h"
#include "support/AccessibleTree.h"
#include "support/ParamNames.h"

#include "ui/components/FormSection.h"
#include "ui/components/FormToggle.h"
#include "ui/components/SheetPresenter.h"
#include "ui/settings/AccountSettingsTab.h"
#include "ui/settings/MacDeleteAccountSheet.h"
#include "ui/signin/CorvaneProviderButtons.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace mk::test {
namespace {

using AccountTab = SettingsWorld;

// No session is signed in here. The tab is shown first because `isVisible` is false for any child
// of a hidden widget, which would make the negative checks pass for the wrong reason.
TEST_F(AccountTab, SignedOutOffersTheBrowserSignInOnly)
{
    AccountSettingsTab tab(services());
    showActive(&tab);
    EXPECT_TRUE(tab.providerButtons()->isVisible());
    EXPECT_FALSE(tab.emailRow()->isVisible());
    EXPECT_FALSE(tab.signOutButton()->isVisible());
    EXPECT_FALSE(tab.deleteButton()->isVisible());
    EXPECT_FALSE(tab.sharingSection()->isVisible());
    EXPECT_TRUE(messages().contains(QStringLiteral("settings|account tab viewed signedIn=false")));
    EXPECT_EQ(trackedCount(QStringLiteral("settings_viewed")), 1);
    EXPECT_EQ(tracked.at(0).second.value(QStringLiteral("tab")), QStringLiteral("account"));
}

TEST_F(AccountTab, SignedInLoadsTheFriendCodeAndCopiesItForTwoSeconds)
{
    signInSession();
    AccountSettingsTab tab(services());
    // Attached before the tab is shown, so a load that settles early is still counted.
    QSignalSpy settled(&tab, &AccountSettingsTab::settled);
    showActive(&tab);
    EXPECT_EQ(tab.emailLabel()->text(), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(tab.signOutButton()->isVisible());
    EXPECT_TRUE(tab.sharingSection()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled.count() == 1; }));
    // No code yet: the tab has one made and stored.
    ASSERT_EQ(tab.friendCode().size(), 8);
    // Compares the code on screen with the one in the stored profile: a code that was made but not
    // saved would fail here.
    EXPECT_EQ(textOf(profile(), "friendCode"), tab.friendCode());
    EXPECT_TRUE(tab.friendCodeLabel()->isVisible());
    EXPECT_TRUE(tab.allowNewFriendsToggle()->isChecked());
    EXPECT_TRUE(messages().contains(QStringLiteral("settings|account tab viewed signedIn=true")));
    // The session's secret must not reach the log at any point of the load.
    EXPECT_FALSE(logLines(*log).join(u'\n').contains(QStringLiteral("cas-secret")));

    tab.copyButton()->click();
    EXPECT_EQ(desktop.clipboardText(), tab.friendCode());
    EXPECT_TRUE(tab.codeCopied());
    // The clicks fall at 0 and 1000 ms and the check at 2000 ms. Had the second click restarted
    // the two seconds, the tab would still say copied until 3000 ms.
    scheduler.advance(1000);
    tab.copyButton()->click(); // does not postpone the reset
    scheduler.advance(1000);
    EXPECT_FALSE(tab.codeCopied());
}

TEST_F(AccountTab, AStoredRefusalOfNewFriendsIsShownAndWrittenBackOnce)
{
    signInSession();
    // Stored before the tab is built, so the load finds an existing code and must keep it instead
    // of making a new one.
    QCoro::waitFor(cloud.admin()
                       .document(QStringLiteral("mk_users/ann/profile/settings"))
                       .set(docdb::Map{{QStringLiteral("allowNewFriends"), docdb::Value(false)},
                                       {QStringLiteral("friendCode"), docdb::Value(QStringLiteral("ABCD2345"))}}));
    AccountSettingsTab tab(services());
    QSignalSpy settled(&tab, &AccountSettingsTab::settled);
    showActive(&tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled.count() == 1; }));
    EXPECT_EQ(tab.friendCode(), QStringLiteral("ABCD2345"));
    EXPECT_FALSE(tab.allowNewFriendsToggle()->isChecked());

    // The toggle starts off, so one click turns it on, and the wait ends when the stored profile
    // says true.
    tab.allowNewFriendsToggle()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return boolOf(profile(), "allowNewFriends") == true; }));
}

TEST_F(AccountTab, SignOutEndsTheSessionOnceAndLogsItsSteps)
{
    signInSession();
    store->startListening();
    AccountSettingsTab tab(services());
    showActive(&tab);
    tab.signOutButton()->click();
    // Signing out is asynchronous. Waiting for the flag to drop means the button, the session and
    // the log are checked after the last step.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tab.isSigningOut(); }));
    EXPECT_TRUE(tab.signOutButton()->isEnabled());
    EXPECT_EQ(account.corvaneAccountUID(), std::nullopt);
    EXPECT_FALSE(auth->authState().isSignedIn());
    const QStringList lines = messages();
    // Counts whole log lines, so a sign-out that ran twice would show as 2.
    EXPECT_EQ(lines.count(QStringLiteral("auth|settings signOut begin")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("auth|settings signOut end")), 1);
}

TEST_F(AccountTab, DeletionAsksForTheWordThenResetsTheDeviceAndQuits)
{
    signInSession();
    // Values that differ from the ones expected after the deletion, so that an untouched setting
    // cannot pass for a reset one.
    settings.set(QStringLiteral("notificationsEnabled"), true);
    settings.set(QStringLiteral("appTheme"), QStringLiteral("nova"));
    settings.set(QStringLiteral("appearanceMode"), QStringLiteral("dark"));
    settings.set(QStringLiteral("macAppIconTheme"), QStringLiteral("nova"));
    settings.set(QStringLiteral("hasSeenOnboarding"), true);
    settings.set(QStringLiteral("hasSeenTodayTaskVisibilityExplainer"), true);
    // Declared before the tab, since the callback holds a reference to it.
    int restored = 0;
    SettingsServices s = services();
    s.appIcon.restoreBundled = [&] { ++restored; };
    AccountSettingsTab tab(s);
    showActive(&tab);

    tab.deleteButton()->click();
    MacDeleteAccountSheet* sheet = sheets.open<MacDeleteAccountSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(heardInWords(sheet));
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    // A capital D is accepted, so the button is enabled when Return is pressed; Return is then
    // ignored although deletion would be possible.
    QTest::keyClicks(sheet->field(), QStringLiteral("Delete"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_FALSE(tab.isDeletingAccount()) << "Return never deletes";
    ASSERT_TRUE(sheet->deleteButton()->isEnabled());

    sheet->deleteButton()->click();
    // Checked straight after the click, with no wait: the sheet has to lock before the call to the
    // server gets anywhere.
    EXPECT_TRUE(sheet->isDeleting());
    EXPECT_EQ(sheet->deleteLabel()->text(), QStringLiteral("Deleting\u2026"));
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheets.open<MacDeleteAccountSheet>(); }));
    EXPECT_TRUE(alerts.prompts.isEmpty());

    EXPECT_FALSE(auth->authState().isSignedIn());
    // The fallback is true, so only a stored false passes; a key that was merely removed would
    // fail.
    EXPECT_FALSE(settings.boolValue(QStringLiteral("notificationsEnabled"), true));
    EXPECT_EQ(settings.stringValue(QStringLiteral("appTheme")), QStringLiteral("stellar"));
    EXPECT_EQ(settings.stringValue(QStringLiteral("appearanceMode")), QStringLiteral("medium"));
    for (const char* key :
         {"macAppIconTheme", "macAppIconLight", "hasSeenOnboarding", "hasSeenTodayTaskVisibilityExplainer"})
        EXPECT_FALSE(settings.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(restored, 1);
    // The quit waits for its delay even though the sheet has already closed, and then happens
    // exactly once.
    EXPECT_EQ(quits, 0);
    scheduler.advance(AccountSettingsTab::kQuitDelayMs);
    EXPECT_EQ(quits, 1);
}

// The deletion signs out, and signed out the main window replaces its
// screens, this tab among them, while the sheet (the window's) stays up.
TEST_F(AccountTab, TheSheetClosesAndTheAppQuitsWhenTheSignOutTakesTheTabAway)
{
    signInSession();
    store->startListening();
    // The listeners must be up before the deletion starts, otherwise finding them stopped during
    // the call would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->hasLoadedInitialData(); }));
    // The server's clean-up ends the account's friendships and shared
    // Inboxes while the call runs: nothing may listen on them then.
    std::optional<bool> listeningDuringTheCall;
    FirestoreService* listened = store.get();
    cloud.functionsServer().registerHandler(
        AuthService::kDeleteFunction,
        [&listeningDuringTheCall, listened](functions::CallContext context) -> QCoro::Task<functions::CallResult> {
            listeningDuringTheCall = listened->hasLoadedInitialData();
            return SharingFunctions::runDeleteCurrentUserAccount(std::move(context));
        });
    SettingsServices s = services();
    // The window-modal presenter replaces the fixture's recording one, because the test depends on
    // who owns the real sheet.
    s.sheets = &SheetPresenter::windowModal();
    QWidget window;
    window.resize(520, 640);
    auto* tab = new AccountSettingsTab(s, &window);
    // Stands in for the main window's change of screens. The deletion is put off with
    // `deleteLater` because the signal can arrive while the tab's own code is still running.
    QObject::connect(auth.get(), &AuthService::authStateChanged, tab, [tab](const AuthState& state) {
        if (!state.isSignedIn())
            tab->deleteLater();
    });
    showActive(&window);

    QTest::mouseClick(tab->deleteButton(), Qt::LeftButton);
    // Guarded, since the sheet may be hidden or deleted when it closes; the wait below accepts
    // either.
    QPointer<MacDeleteAccountSheet> sheet = tab->deleteSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClicks(sheet->field(), QStringLiteral("delete"));
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->isDeleting());
    // Its own close button, pressed while it waits, asks to quit.
    sheet->close();
    // This quit comes from the close button alone; the deletion goes on, and its own delayed quit
    // later makes it 2.
    EXPECT_EQ(quits, 1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); })) << "the sheet keeps its spinner";
    EXPECT_FALSE(auth->authState().isSignedIn());
    EXPECT_EQ(listeningDuringTheCall, std::optional<bool>(false));
    EXPECT_FALSE(messages().join(u'\n').contains(QStringLiteral("permission-denied")));
    scheduler.advance(AccountSettingsTab::kQuitDelayMs);
    EXPECT_EQ(quits, 2);
}

// Another change of screens takes the tab away while the sheet only waits
// for the word: the sheet goes with it instead of staying with dead buttons.
TEST_F(AccountTab, AnIdleSheetGoesWithItsTab)
{
    signInSession();
    SettingsServices s = services();
    s.sheets = &SheetPresenter::windowModal();
    QWidget window;
    window.resize(520, 640);
    auto* tab = new AccountSettingsTab(s, &window);
    showActive(&window);
    QTest::mouseClick(tab->deleteButton(), Qt::LeftButton);
    QPointer<MacDeleteAccountSheet> sheet = tab->deleteSheet();
    ASSERT_TRUE(sheet);
    // Deleted directly, with no event loop turn before the check, so the sheet has to go during
    // the tab's destruction and not some time after.
    delete tab;
    EXPECT_FALSE(sheet);
}

TEST_F(AccountTab, AFailedDeletionKeepsTheSheetAndShowsTheError)
{
    signInSession();
    // Replaces the regular handler with one that fails, which leaves the account untouched and the
    // session signed in.
    cloud.functionsServer().registerHandler(AuthService::kDeleteFunction,
                                            [](functions::CallContext) -> QCoro::Task<functions::CallResult> {
                                                co_return docdb::Error::unavailable(QStringLiteral("down"));
                                            });
    AccountSettingsTab tab(services());
    QSignalSpy settled(&tab, &AccountSettingsTab::settled);
    showActive(&tab);
    // The friend code loads first: a load still running when the test ends
    // would outlive the backend it waits on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() >= 1; }));
    tab.deleteButton()->click();
    MacDeleteAccountSheet* sheet = sheets.open<MacDeleteAccountSheet>();
    ASSERT_TRUE(sheet);
    // Spaces around the word are allowed, and this exact text has to survive the failure so that
    // the user can try again at once.
    QTest::keyClicks(sheet->field(), QStringLiteral("  delete "));
    sheet->deleteButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tab.isDeletingAccount(); }));

    // The same pointer, so the sheet stayed open and was not closed and opened anew.
    EXPECT_EQ(sheets.open<MacDeleteAccountSheet>(), sheet);
    EXPECT_FALSE(sheet->isDeleting());
    EXPECT_TRUE(sheet->deleteButton()->isEnabled()) << "the typed text is kept";
    ASSERT_EQ(alerts.titles(), QStringList{QStringLiteral("Error")});
    // The alert shows the fixed message, not the server's own text "down".
    EXPECT_EQ(alerts.prompts.at(0).message, AuthService::kDeleteFailedMessage);
    // Answering the alert also clears the error held by the auth service, so it is not left to be
    // shown again.
    alerts.answer(0, 0);
    EXPECT_EQ(auth->errorMessage(), std::nullopt);
    EXPECT_TRUE(auth->authState().isSignedIn());
    scheduler.advance(1000);
    EXPECT_EQ(quits, 0);

    // Cancel closes it and forgets the text.
    sheet->cancelButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheets.open<MacDeleteAccountSheet>(); }));
    tab.deleteButton()->click();
    EXPECT_EQ(sheets.open<MacDeleteAccountSheet>()->confirmationText(), QString());
}

// One typed text and whether it may enable deletion.
struct Confirmation {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    // Read as UTF-8, which the row with the line separator U+2028 relies on.
    const char* text;
    bool valid;
};

MK_PRINT_ROW_AS(Confirmation, name)

class DeleteConfirmation : public ::testing::TestWithParam<Confirmation> {};

// Calls the static check directly, so no sheet has to be built or shown for each row.
TEST_P(DeleteConfirmation, OnlyTheWordDeleteEnablesDeletion)
{
    EXPECT_EQ(MacDeleteAccountSheet::confirmationValid(QString::fromUtf8(GetParam().text)), GetParam().valid);
}

// The accepted rows show that case is ignored and white space is dropped at the ends only: "
// delete\n" counts as "delete", while "del ete" is refused. What is left must be the whole word,
// so "deletes" and "deletedelete" fail too.
INSTANTIATE_TEST_SUITE_P(
    Texts, DeleteConfirmation,
    ::testing::Values(Confirmation{"Lower", "delete", true}, Confirmation{"Upper", "DELETE", true},
                      Confirmation{"Capitalised", "Delete", true}, Confirmation{"Padded", "  delete\n", true},
                      Confirmation{"TabsAndSeparators", "\tdelete\u2028", true}, Confirmation{"Empty", "", false},
                      Confirmation{"FullStop", "delete.", false}, Confirmation{"ExtraLetter", "deletes", false},
                      Confirmation{"InnerSpace", "del ete", false}, Confirmation{"Twice", "deletedelete", false},
                      Confirmation{"OtherWord", "remove", false}),
    [](const ::testing::TestParamInfo<Confirmation>& param) { return std::string(param.param.name); });

TEST(DeleteAccountSheet, EscapeCancelsOnlyWhileIdle)
{
    MacDeleteAccountSheet sheet(QStringLiteral("delete"));
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QSignalSpy cancels(&sheet, &MacDeleteAccountSheet::cancelRequested);
    QSignalSpy deletes(&sheet, &MacDeleteAccountSheet::deleteRequested);
    // Puts the sheet in its busy state without a server call. Escape must then neither ask to
    // cancel nor hide the sheet, as the deletion can no longer be taken back.
    sheet.setDeleting(true);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(cancels.count(), 0);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.deleteButton()->isEnabled());
    sheet.setDeleting(false);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    // The spy counts over the whole test, so 1 means that only the second Escape, pressed while
    // idle, got through.
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_EQ(deletes.count(), 0);
}

} // namespace
} // namespace mk::test
