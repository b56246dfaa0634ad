// The friends screen offscreen over the real store and sharing service:
// its sections, answering and cancelling requests, removing a friend, the
// display-name gate in front of adding and accepting, and the error alert.
#include "ui/sharing/FriendsWorld.h"

#include "support/AccessibleTree.h"
#include "support/ShellFakes.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/RoundIconButton.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/sharing/FriendsListModel.h"
#include "ui/sharing/FriendsListRows.h"
#include "ui/shell/MacSidebarRootView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace mk;
using namespace mk::test;

namespace {

class FriendsListViewTest : public FriendsWorld {};

TEST_F(FriendsListViewTest, SectionsFollowTheStoreAndRowsStayInPlace)
{
    // Alice starts with no requests and no friends, so the screen opens with no section at all.
    signIn("alice");
    showScreen();
    EXPECT_EQ(screen->sectionHeaders(), QStringList{});
    EXPECT_TRUE(screen->emptyState()->isVisible());

    putRequest("rBA", "bob", "alice");
    ASSERT_TRUE(eventually([&] { return screen->receivedRow("rBA"); }));
    EXPECT_EQ(screen->sectionHeaders(), QStringList{"Pending Requests"});
    // The empty state is about friends: a pending request on its own does not take it away.
    EXPECT_TRUE(screen->emptyState()->isVisible());
    // Kept to compare the pointer later, after more has been delivered.
    ReceivedRequestRow* received = screen->receivedRow("rBA");

    putRequest("rAC", "alice", "carol");
    putFriendship("bob");
    // The request and the friendship are separate documents and may arrive apart, so the wait is
    // for both rows.
    ASSERT_TRUE(
        eventually([&] { return screen->sentRow("rAC") && screen->friendRow(Friend::pairId("alice", "bob")); }));
    // The sections keep this order whatever arrived first, and the heading for friends carries
    // their number.
    EXPECT_EQ(screen->sectionHeaders(), (QStringList{"Pending Requests", "Sent Requests", "Friends (1)"}));
    EXPECT_FALSE(screen->emptyState()->isVisible());
    // A later delivery updates rows; it does not rebuild them.
    EXPECT_EQ(screen->receivedRow("rBA"), received);

    FriendshipRow* bob = screen->friendRow(Friend::pairId("alice", "bob"));
    EXPECT_TRUE(bob->emailLine()->isVisible());
    EXPECT_EQ(bob->emailLine()->text(), QStringLiteral("bob@example.com"));
    EXPECT_TRUE(bob->sinceLine()->text().startsWith(QStringLiteral("Friends since ")));
    SentRequestRow* carol = screen->sentRow("rAC");
    EXPECT_EQ(carol->nameLine()->text(), QStringLiteral("Carol"));
    EXPECT_EQ(carol->emailLine()->text(), QStringLiteral("carol@example.com"));
    EXPECT_TRUE(heardInWords(&*screen)) << "every row's controls";
}

TEST_F(FriendsListViewTest, SentRowNamesTheRecipientFromWhatTheRequestHolds)
{
    // The name and the e-mail are optional because a missing value and an empty one are treated
    // differently.
    struct Case {
        std::optional<QString> toName, toEmail;
        QString initial, nameLine;
        bool emailLine;
    };
    // A missing name falls back to the e-mail and then to "Unknown", but an empty name counts as a
    // name and leaves the line and the initial blank. The e-mail line is hidden when the e-mail is
    // missing, empty or equal to the stored name. It is compared with the stored name and not with
    // the line shown: in the second row the address therefore appears twice.
    const QList<Case> cases{
        {std::nullopt, std::nullopt, "?", "Unknown", false},
        {std::nullopt, QStringLiteral("zed@example.com"), "Z", "zed@example.com", true},
        {QStringLiteral("zed@example.com"), QStringLiteral("zed@example.com"), "Z", "zed@example.com", false},
        {QStringLiteral("Zed"), QStringLiteral(""), "Z", "Zed", false},
        {QStringLiteral(""), QStringLiteral("zed@example.com"), "", "", true},
    };
    for (const Case& c : cases) {
        FriendRequest r;
        r.id = QStringLiteral("r1");
        r.toDisplayName = c.toName;
        r.toEmail = c.toEmail;
        // The row is built straight from a request, with no screen or store behind it.
        SentRequestRow row(r);
        SCOPED_TRACE(c.nameLine.toStdString() + " / " + r.toEmail.value_or("-").toStdString());
        EXPECT_EQ(row.avatarInitial(), c.initial);
        EXPECT_EQ(row.nameLine()->text(), c.nameLine);
        // The row is never shown, so isVisible would be false for each case. isHidden tells
        // whether the line itself was hidden.
        EXPECT_EQ(!row.emailLine()->isHidden(), c.emailLine);
    }
}

TEST_F(FriendsListViewTest, AcceptMakesTheFriendshipAndTheRowShowsProgressMeanwhile)
{
    signIn("alice");
    putRequest("rBA", "bob", "alice");
    // The second request is there to show what happens to the other rows while the first is being
    // answered.
    putRequest("rCA", "carol", "alice");
    showScreen();
    ASSERT_TRUE(eventually([&] { return screen->receivedRow("rBA") && screen->receivedRow("rCA"); }));
    ReceivedRequestRow* bob = screen->receivedRow("rBA");
    ReceivedRequestRow* carol = screen->receivedRow("rCA");

    // What the rows showed while the request was being answered.
    bool spinning = false, othersDisabled = false;
    // The progress lasts only from the start of the answer to its end, so it is looked at from the
    // model's own signal. Checking the rows from outside could come too late.
    QObject::connect(&screen->model(), &FriendsListModel::stateChanged, screen, [&] {
        // Changes outside the processing of rBA are ignored, or they would overwrite what was seen
        // during it.
        if (screen->model().processingRequestId() != QStringLiteral("rBA"))
            return;
        // The spinner takes the place of the accept button on the row being answered, and the
        // other row keeps its buttons but disables them.
        spinning = !bob->spinner()->isHidden() && bob->acceptButton()->isHidden();
        othersDisabled = !carol->acceptButton()->isEnabled() && !carol->declineButton()->isEnabled();
    });
    QTest::mouseClick(bob->acceptButton(), Qt::LeftButton);
    // No progress while the name is checked.
    EXPECT_FALSE(screen->model().processingRequestId());
    // Accepting goes through the name check first, so the progress comes only some turns of the
    // event loop after the click.
    ASSERT_TRUE(eventually([&] { return spinning; }));
    EXPECT_TRUE(othersDisabled);

    ASSERT_TRUE(eventually([&] { return !screen->model().processingRequestId(); }));
    EXPECT_EQ(field(stored("mk_friend_requests/rBA"), "status"), QStringLiteral("accepted"));
    EXPECT_TRUE(stored("mk_friends/" + Friend::pairId("alice", "bob")));
    // The rows follow the store's deliveries and not the end of the call, so they can change later
    // than the processing id and need a wait of their own.
    ASSERT_TRUE(
        eventually([&] { return !screen->receivedRow("rBA") && screen->friendRow(Friend::pairId("alice", "bob")); }));
    EXPECT_TRUE(carol->acceptButton()->isEnabled());
    EXPECT_TRUE(sheets.sheets.isEmpty()); // Alice has a name: no prompt
}

TEST_F(FriendsListViewTest, DeclineMarksTheRowAtOnceAndLeavesNoFriendship)
{
    signIn("alice");
    putRequest("rBA", "bob", "alice");
    putRequest("rCA", "carol", "alice");
    showScreen();
    ASSERT_TRUE(eventually([&] { return screen->receivedRow("rBA") && screen->receivedRow("rCA"); }));
    ReceivedRequestRow* bob = screen->receivedRow("rBA");
    ReceivedRequestRow* carol = screen->receivedRow("rCA");

    QTest::mouseClick(bob->declineButton(), Qt::LeftButton);
    // Before anything is awaited.
    EXPECT_EQ(screen->model().processingRequestId(), QStringLiteral("rBA"));
    EXPECT_FALSE(bob->spinner()->isHidden());
    EXPECT_FALSE(carol->declineButton()->isEnabled());
    // A second answer while one runs starts nothing.
    screen->model().acceptRequest(carol->request());
    // The call goes to the model directly, because carol's buttons are disabled and a click would
    // not get that far. The id still being rBA shows that the model turns the second answer down
    // by itself.
    EXPECT_EQ(screen->model().processingRequestId(), QStringLiteral("rBA"));

    ASSERT_TRUE(eventually([&] { return !screen->model().processingRequestId(); }));
    EXPECT_EQ(field(stored("mk_friend_requests/rBA"), "status"), QStringLiteral("declined"));
    // Read after the first answer has ended: the refused accept was dropped and not kept for
    // later.
    EXPECT_EQ(field(stored("mk_friend_requests/rCA"), "status"), QStringLiteral("pending"));
    EXPECT_FALSE(stored("mk_friends/" + Friend::pairId("alice", "bob")));
    ASSERT_TRUE(eventually([&] { return !screen->receivedRow("rBA"); }));
}

TEST_F(FriendsListViewTest, CancelRemovesTheSentRequestAndItsSection)
{
    signIn("alice");
    putRequest("rAB", "alice", "bob");
    showScreen();
    ASSERT_TRUE(eventually([&] { return screen->sentRow("rAB"); }));
    ui->click("friendsList_button_cancelRequest_rAB");
    // Cancelling is waited for on the row, which goes when the store reports the request gone.
    ASSERT_TRUE(eventually([&] { return !screen->sentRow("rAB"); }));
    EXPECT_FALSE(screen->model().cancellingRequestId());
    // A cancelled request is deleted, whereas an accepted or declined one stays in the store with
    // a new status.
    EXPECT_FALSE(stored("mk_friend_requests/rAB"));
    EXPECT_EQ(screen->sectionHeaders(), QStringList{});
}

TEST_F(FriendsListViewTest, RemovingAFriendAsksFirstAndDropsTheRowAtOnce)
{
    signIn("alice");
    putFriendship("bob");
    showScreen();
    const QString id = Friend::pairId("alice", "bob");
    ASSERT_TRUE(eventually([&] { return screen->friendRow(id); }));

    ui->click("friendsList_button_removeFriend_" + id);
    ASSERT_EQ(confirmations.asked.size(), 1);
    // This refers to an entry in the list of questions, so it is read before the second click adds
    // another one.
    const ConfirmationRequest& asked = confirmations.asked.last().request;
    EXPECT_EQ(asked.title, QStringLiteral("Remove Friend"));
    EXPECT_EQ(asked.message,
              QStringLiteral("Remove Bob from your friends? They won't be removed from any shared projects."));
    EXPECT_EQ(asked.confirmIdentifier, QStringLiteral("friendsList_button_removeFriendConfirm"));
    EXPECT_EQ(asked.cancelIdentifier, QStringLiteral("friendsList_button_removeFriendCancel"));
    confirmations.answer(false);
    // A No must also clear the friend the model was holding for removal, not only leave the row
    // alone.
    EXPECT_FALSE(screen->model().removingFriend());
    EXPECT_TRUE(screen->friendRow(id));

    // The question is asked anew each time, and the earlier No is not remembered.
    ui->click("friendsList_button_removeFriend_" + id);
    confirmations.answer(true);
    // Gone before the service has answered: the empty state is back.
    EXPECT_FALSE(screen->friendRow(id));
    // Bob was the only friend, so taking his row out at once also takes the section with it and
    // brings the empty state back.
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_EQ(screen->sectionHeaders(), QStringList{});
    // The deletion in the store follows later, and only here is it known to have gone through.
    ASSERT_TRUE(eventually([&] { return !stored("mk_friends/" + id); }));
}

TEST_F(FriendsListViewTest, WithANameAddFriendOpensTheSheetDirectly)
{
    signIn("alice");
    showScreen();
    ui->click("friendsList_button_addFriend");
    // Even with a name set the sheet does not open within the click, because the name is checked
    // first.
    ASSERT_TRUE(eventually([&] { return sheets.open<AddFriendView>(); }));
    EXPECT_EQ(sheets.open<DisplayNamePrompt>(), nullptr);
}

TEST_F(FriendsListViewTest, AFailedSendIsShownInTheSheetAndNotAgainInTheAlert)
{
    signIn("alice");
    showScreen();
    ui->click("friendsList_button_addFriend");
    ASSERT_TRUE(eventually([&] { return sheets.open<AddFriendView>(); }));
    AddFriendView* sheet = sheets.open<AddFriendView>();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClicks(sheet->field(), "zed@example.com");
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !sheet->isSending(); }));
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    // The sheet and the screen's alert both listen to the same sharing sentence. While the sheet
    // is open it alone shows it, or the same failure would be reported twice.
    EXPECT_TRUE(alerts.prompts.isEmpty());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // Closing the sheet is the moment when the alert could still catch up with the old sentence,
    // so the test lets things run before checking that it did not.
    settle();
    // The sentence has to be gone from the service as well, otherwise it would be left for the
    // next listener.
    EXPECT_EQ(me->share->shareError(), std::nullopt);
    EXPECT_TRUE(alerts.prompts.isEmpty());
}

TEST_F(FriendsListViewTest, WithoutANameAddFriendWaitsForThePrompt)
{
    signIn("dora", false);
    showScreen();
    ui->click("friendsList_button_addFriend");
    ASSERT_TRUE(eventually([&] { return sheets.open<DisplayNamePrompt>(); }));
    DisplayNamePrompt* prompt = sheets.open<DisplayNamePrompt>();
    // Cancelled before saving: nothing resumes.
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(sheets.open<AddFriendView>(), nullptr);
    // The action stays with the model after Cancel, but on its own it does nothing: it resumes
    // only when a name has been saved.
    EXPECT_TRUE(screen->model().pendingAction());

    ui->click("friendsList_button_addFriend");
    ASSERT_TRUE(eventually([&] { return sheets.open<DisplayNamePrompt>(); }));
    prompt = sheets.open<DisplayNamePrompt>();
    // The keys below are meant for this second prompt, so it has to be the active window first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
    QTest::keyClicks(prompt->nameField(), "  Dora\t");
    QTest::mouseClick(prompt->continueButton(), Qt::LeftButton);
    // Saving the name is enough to open the sheet, without another click on Add Friend, and it
    // uses up the pending action.
    ASSERT_TRUE(eventually([&] { return sheets.open<AddFriendView>(); }));
    EXPECT_FALSE(screen->model().pendingAction());
    EXPECT_EQ(field(stored("mk_users/dora/profile/settings"), "displayName"), QStringLiteral("Dora"));
}

TEST_F(FriendsListViewTest, WithoutANameAcceptIsSentOnlyAfterThePrompt)
{
    signIn("dora", false);
    putRequest("rBD", "bob", "dora");
    showScreen();
    ASSERT_TRUE(eventually([&] { return screen->receivedRow("rBD"); }));
    ui->click("friendRequests_button_accept_rBD");
    ASSERT_TRUE(eventually([&] { return sheets.open<DisplayNamePrompt>(); }));
    // While the prompt is open the request is only remembered: no row shows progress and the store
    // still has it as pending.
    EXPECT_FALSE(screen->model().processingRequestId());
    EXPECT_EQ(field(stored("mk_friend_requests/rBD"), "status"), QStringLiteral("pending"));

    DisplayNamePrompt* prompt = sheets.open<DisplayNamePrompt>();
    QTest::keyClicks(prompt->nameField(), "Dora");
    QTest::keyClick(prompt->nameField(), Qt::Key_Return);
    // Saving the name resumes the accept by itself. The wait is on the stored status, because the
    // processing id is also empty before the accept has begun and would end the wait too soon.
    ASSERT_TRUE(
        eventually([&] { return field(stored("mk_friend_requests/rBD"), "status") == QStringLiteral("accepted"); }));
    ASSERT_TRUE(eventually([&] { return !screen->model().processingRequestId(); }));
    EXPECT_TRUE(stored("mk_friends/" + Friend::pairId("bob", "dora")));
}

// A fresh account knows its name only from sign-in, which nobody else can
// read: it is asked before adding a friend and before accepting, with that
// name offered.
TEST_F(FriendsListViewTest, AFreshAccountIsAskedBeforeAddingAndBeforeAccepting)
{
    // Erin has an e-mail from sign-in but no saved name, so the prompt has "erin", the part before
    // the "@", to offer.
    signIn("erin", false, "erin@example.com");
    putRequest("rBE", "bob", "erin");
    showScreen();
    ui->click("friendsList_button_addFriend");
    ASSERT_TRUE(eventually([&] { return sheets.open<DisplayNamePrompt>(); }));
    DisplayNamePrompt* prompt = sheets.open<DisplayNamePrompt>();
    // The offered name may be filled in after the prompt has appeared, so the text is waited for
    // and not read at once.
    ASSERT_TRUE(eventually([&] { return prompt->nameField()->text() == QStringLiteral("erin"); }));
    EXPECT_EQ(sheets.open<AddFriendView>(), nullptr);
    // Cancel throws the offered name away. Nothing is saved, which is why accepting has to ask
    // once more.
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    settle();

    ASSERT_TRUE(eventually([&] { return screen->receivedRow("rBE"); }));
    ui->click("friendRequests_button_accept_rBE");
    ASSERT_TRUE(eventually([&] { return sheets.open<DisplayNamePrompt>(); }));
    EXPECT_EQ(field(stored("mk_friend_requests/rBE"), "status"), QStringLiteral("pending"));
    prompt = sheets.open<DisplayNamePrompt>();
    ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
    ASSERT_TRUE(eventually([&] { return prompt->nameField()->text() == QStringLiteral("erin"); }));
    // Return saves the name as offered, without a key typed into the field.
    QTest::keyClick(prompt->nameField(), Qt::Key_Return);
    ASSERT_TRUE(
        eventually([&] { return field(stored("mk_friend_requests/rBE"), "status") == QStringLiteral("accepted"); }));
    // The name is now in the profile settings and no longer known from sign-in alone.
    EXPECT_EQ(field(stored("mk_users/erin/profile/settings"), "displayName"), QStringLiteral("erin"));
}

TEST_F(FriendsListViewTest, AnySharingSentenceOpensOneAlertThatOkClears)
{
    signIn("alice");
    showScreen();
    // The sentence is set on the service directly, standing for a failure from any sharing call,
    // and the alert must follow without waiting.
    me->share->setShareError(QStringLiteral("Only the sender can cancel this request."));
    ASSERT_EQ(alerts.prompts.size(), 1);
    const PromptRequest& shown = alerts.prompts.last().request;
    EXPECT_EQ(shown.title, QStringLiteral("Sharing Error"));
    EXPECT_EQ(shown.message, QStringLiteral("Only the sender can cancel this request."));
    ASSERT_EQ(shown.buttons.size(), 1);
    EXPECT_EQ(shown.buttons[0].text, QStringLiteral("OK"));
    EXPECT_EQ(shown.buttons[0].identifier, QStringLiteral("friendsList_button_errorOk"));
    // One alert at a time.
    me->share->setShareError(QStringLiteral("Another"));
    // The second sentence arrives while the first alert is still up and must not put another on
    // top of it.
    EXPECT_EQ(alerts.prompts.size(), 1);
    alerts.press(0);
    // OK clears whatever sentence the service holds by then, here "Another", and not just the one
    // the alert was opened with.
    EXPECT_EQ(me->share->shareError(), std::nullopt);
    me->share->setShareError(QStringLiteral("Failed to remove friend: gone"));
    EXPECT_EQ(alerts.prompts.size(), 1);
}

TEST_F(FriendsListViewTest, TheSidebarsFriendsSectionIsThisScreen)
{
    signIn("alice");
    putFriendship("bob");
    // The shell gets a settings object, a log and a store of its own, because this test needs them
    // only to bring the sidebar up.
    Settings shellSettings;
    const auto shellLog = quietLog(shellSettings);
    FakeShellStore shellStore;
    MacNavModel nav;
    ShellServices services{authService.get(), nullptr, &shellStore, &nav, me->settings.get(), shellLog.get()};
    // The sharing parts are the ones alice is signed in with, so the friendship stored above can
    // reach the sidebar's screen. The sheets are the fixture's too, which is how the sheet opened
    // at the end is found.
    services.firestore = me->store.get();
    services.share = me->share.get();
    services.sheets = &sheets;
    services.alerts = &alerts;
    services.confirmations = &confirmations;
    services.scheduler = &scheduler;
    // Declared after everything it is given pointers to, so it is destroyed before any of them.
    MacSidebarRootView view(services);
    view.resize(1100, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    nav.setSelection(MacSidebarItem::friends);
    UiDriver::settle(10);
    // The cast gives null if the sidebar shows some other screen for this item, and the test stops
    // there.
    auto* friends = qobject_cast<FriendsListView*>(view.detailScreen());
    ASSERT_TRUE(friends);
    ASSERT_TRUE(eventually([&] { return friends->friendRow(Friend::pairId("alice", "bob")); }));
    // This test never calls showScreen, so the click goes through a driver made for the sidebar
    // window.
    UiDriver(&view).click("friendsList_button_addFriend");
    EXPECT_TRUE(eventually([&] { return sheets.open<AddFriendView>(); }));
}

} // namespace
