// The project sharing overview and the project friend picker on screen,
// offscreen, over the real store and sharing service: sharing a project,
// adding a friend, changing one permission, removing members, stopping the
// sharing, what a member who is not the owner sees, and the error alert.
#include "SharingScreenWorld.h"
#include "support/AccessibleTree.h"
#include "ui/sharing/FriendPickerView.h"
#include "ui/sharing/PermissionCheckboxRow.h"
#include "ui/sharing/ShareManagementModel.h"
#include "ui/sharing/ShareManagementView.h"
#include "ui/sharing/SharedProjectCard.h"
#include "ui/sharing/SharedProjectMemberRow.h"
#include "ui/sharing/SharingActionButton.h"
#include "ui/sharing/SharingBadge.h"

#include <QPointer>
#include <QToolButton>

namespace mk::test {
namespace {

// Opens the overview for one user. `open` hides the method of the same name in SharingWorld, so a
// test that needs a further user has to call that one with its class name.
class ShareManagementTest : public SharingScreenWorld {
protected:
    // Passing `services` replaces the whole set, for instance to show Alice's store with a sharing
    // service that has nobody signed in.
    std::unique_ptr<ShareManagementView> open(User& user, std::optional<SharingScreenServices> services = std::nullopt)
    {
        return showScreen(std::make_unique<ShareManagementView>(services ? *services : sharing(user)));
    }

    // Ids in the order the rows appear, so comparing the result checks the order as well as the
    // people.
    static QStringList memberIds(const SharedProjectCard& card)
    {
        QStringList ids;
        for (const SharedProjectMemberRow* row : card.memberRows())
            ids.append(row->member().userId);
        return ids;
    }
};

// One story in which each step starts from what the last one stored: garden is private, becomes
// shared, gains bob, loses bob's Add flag, and is personal again once he is removed.
TEST_F(ShareManagementTest, OwnerSharesAddsAFriendChangesOneFlagAndRemovingTheLastMemberStopsSharing)
{
    // Written in reverse of the expected order: attic with 1 must come before garden with 2.
    putListed(QStringLiteral("garden"), 2);
    putListed(QStringLiteral("attic"), 1);
    auto view = open(*alice);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Sharing"));
    ASSERT_EQ(view->projectCards().size(), 2);
    EXPECT_EQ(view->projectCards().at(0)->content().title, QStringLiteral("Project attic")) << "by sortOrder";
    EXPECT_EQ(view->inboxCard()->badge()->text(), QStringLiteral("Personal"));

    SharedProjectCard* card = view->projectCard(QStringLiteral("garden"));
    EXPECT_FALSE(shown(card->addButton()));
    click(named(*view, "shareManagement_button_expandProject_garden"));
    EXPECT_TRUE(heardInWords(&*view));
    EXPECT_TRUE(shown(card->addButton()));
    EXPECT_FALSE(shown(card->stopButton())) << "not shared yet";
    EXPECT_EQ(card->chevronSymbol(), QStringLiteral("chevron.up"));

    // "Add User" on a private project shares it first, then opens the picker.
    click(named(*view, "shareManagement_button_addUser_garden"));
    waitFor([&] { return sheets.open<FriendPickerView>(); }, "picker after sharing");
    // A QPointer, since the sheet may be destroyed when it closes. It then reads as null, and the
    // wait below accepts either a gone or a hidden picker.
    QPointer<FriendPickerView> picker = sheets.open<FriendPickerView>();
    EXPECT_TRUE(heardInWords(picker));
    EXPECT_EQ(picker->projectId(), QStringLiteral("garden"));
    EXPECT_EQ(picker->availableFriends().size(), 2) << "Alice, the only member, is no friend of hers";
    // The badge follows the store, which may catch up later than the picker opens, so it is waited
    // for.
    waitFor([&] { return card->content().badge == ProjectCardContent::Badge::shared; }, "shared badge");

    click(rowOf(*picker, QStringLiteral("bob")));
    waitFor([&] { return !picker || !picker->isVisible(); }, "picker closes after the add");
    EXPECT_TRUE(prompts.shown.isEmpty());
    waitFor([&] { return memberIds(*card) == QStringList{"bob"}; }, "bob listed");
    EXPECT_EQ(card->badge()->text(), QStringLiteral("1"));
    // A new member starts with all four flags. This is an ASSERT because the value expected after
    // the next click is worked out from it.
    ASSERT_EQ(storedPermissions(QStringLiteral("garden"), QStringLiteral("bob")), SharingPermissions::all());

    // One click flips exactly that flag.
    SharedProjectMemberRow* row = card->memberRows().first();
    EXPECT_TRUE(shown(named(*row, "shareManagement_button_removeMember_bob")));
    click(named(*row, "component_button_permissionAdd"));
    // All four flags on, minus Add in second place, gives {true, false, true, true}.
    const SharingPermissions expected{true, false, true, true};
    waitFor([&] { return storedPermissions(QStringLiteral("garden"), QStringLiteral("bob")) == expected; },
            "add cleared");
    // Index 1 is Add. The box changes only once the stored member comes back to the row, hence a
    // second wait after the one on the stored value.
    waitFor([&] { return !card->memberRows().first()->permissions()->boxes().at(1)->isOn(); }, "box follows the store");

    // Bob is the last other member: removing him makes the project personal.
    click(named(*row, "shareManagement_button_removeMember_bob"));
    // Exactly one question so far: sharing, adding a friend and changing a flag all went through
    // without asking.
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked.last().request.title, QStringLiteral("Remove Member"));
    EXPECT_EQ(
        confirmations.asked.last().request.message,
        QStringLiteral("This is the last shared member. Removing them will convert this project back to personal."));
    EXPECT_EQ(confirmations.asked.last().request.confirmIdentifier,
              QStringLiteral("shareManagement_button_removeMemberConfirm"));
    confirmations.answer(true);
    waitFor([&] { return !stored("mk_shared_projects/garden/meta/info"); }, "unshared");
    waitFor([&] { return card->content().badge == ProjectCardContent::Badge::none; }, "personal again");
    EXPECT_FALSE(view->model().removingMember());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// With two other members, removing carol still leaves bob, so the question speaks of lost access
// and not of turning the project personal.
TEST_F(ShareManagementTest, RemovingOneOfSeveralAsksPlainlyAndStopSharingIsConfirmed)
{
    sharedWith(QStringLiteral("garden"), {QStringLiteral("bob"), QStringLiteral("carol")});
    auto view = open(*alice);
    SharedProjectCard* card = view->projectCard(QStringLiteral("garden"));
    click(named(*view, "shareManagement_button_expandProject_garden"));
    EXPECT_EQ(memberIds(*card), (QStringList{"bob", "carol"}));
    EXPECT_EQ(card->badge()->text(), QStringLiteral("2"));

    click(named(*view, "shareManagement_button_removeMember_carol"));
    EXPECT_EQ(confirmations.asked.last().request.message,
              QStringLiteral("This person will lose access to the project."));
    confirmations.answer(false);
    EXPECT_FALSE(view->model().removingMember()) << "Cancel forgets the member";

    // The cancelled question left nothing behind, so the same button has to ask again before
    // anything is removed.
    click(named(*view, "shareManagement_button_removeMember_carol"));
    confirmations.answer(true);
    waitFor([&] { return memberIds(*card) == QStringList{"bob"}; }, "carol removed");
    EXPECT_TRUE(stored("mk_shared_projects/garden/meta/info")) << "still shared with bob";

    click(named(*view, "shareManagement_button_stopSharing_garden"));
    EXPECT_EQ(confirmations.asked.last().request.title, QStringLiteral("Stop Sharing Project"));
    EXPECT_EQ(confirmations.asked.last().request.message,
              QStringLiteral("This project will go back to being personal. Tasks and notes will be preserved."));
    confirmations.answer(true);
    waitFor([&] { return !stored("mk_shared_projects/garden/meta/info"); }, "stopped");
    // The shared document can vanish before the model has finished the action, so the test waits
    // for both before it looks at the button.
    waitFor([&] { return !view->model().unsharingProjectId(); }, "idle");
    EXPECT_FALSE(shown(card->stopButton()));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(ShareManagementTest, AMemberWhoIsNotTheOwnerSeesReadOnlyRowsAndNoActions)
{
    sharedWith(QStringLiteral("garden"), {QStringLiteral("bob"), QStringLiteral("carol")});
    // The project has to reach bob's store before the view opens, or there would be no card for
    // garden to look up.
    waitFor([&] { return listed(*bob->store, QStringLiteral("garden")).has_value(); }, "bob sees the project");
    auto view = open(*bob);
    SharedProjectCard* card = view->projectCard(QStringLiteral("garden"));
    ASSERT_TRUE(card);
    click(named(*view, "shareManagement_button_expandProject_garden"));
    // The person looking is left out of the list: bob sees alice and carol, where alice saw bob
    // and carol.
    waitFor([&] { return memberIds(*card) == QStringList{"alice", "carol"}; }, "owner and carol, not bob");
    EXPECT_FALSE(shown(card->addButton()));
    EXPECT_FALSE(shown(card->stopButton()));
    for (SharedProjectMemberRow* row : card->memberRows()) {
        EXPECT_FALSE(shown(row->removeButton()));
        EXPECT_FALSE(row->permissions()->isEditable());
        EXPECT_FALSE(named(*row, "component_button_permissionView")) << "read-only boxes carry no identifier";
        for (PermissionBox* box : row->permissions()->boxes())
            EXPECT_FALSE(box->isEnabled());
    }
}

// The Inbox has no shared project until it is shared. The button keeps its identifier throughout,
// while its text goes from "Share Inbox" to "Add User".
TEST_F(ShareManagementTest, SharingTheInboxOpensThePickerForTheInboxProject)
{
    auto view = open(*alice);
    SharedProjectCard* inbox = view->inboxCard();
    click(named(*view, "shareManagement_button_expandInbox"));
    EXPECT_EQ(inbox->addButton()->text(), QStringLiteral("Share Inbox"));
    EXPECT_FALSE(shown(inbox->stopButton()));
    click(named(*view, "shareManagement_button_addUserInbox"));
    // Two separate signals: the badge comes from the store, the flag from the model's own action.
    // Whether a picker is already open can be judged only after both.
    waitFor([&] { return inbox->content().badge == ProjectCardContent::Badge::shared; }, "inbox shared");
    waitFor([&] { return !view->model().sharingInbox(); }, "share finished");
    // The picker opens at once only when the store already held the new
    // Inbox project when the share returned; "Add User" opens it anyway.
    if (auto* early = sheets.open<FriendPickerView>()) {
        EXPECT_EQ(early->projectId(), QStringLiteral("inbox_alice"));
        early->close();
        // The model must have let go of the first picker, so that the one found after the next
        // click is really a new one.
        waitFor([&] { return !view->model().showingFriendPicker(); }, "picker forgotten");
    }
    EXPECT_EQ(inbox->addButton()->text(), QStringLiteral("Add User"));
    EXPECT_TRUE(shown(inbox->stopButton()));
    click(named(*view, "shareManagement_button_addUserInbox"));
    auto* picker = sheets.open<FriendPickerView>();
    ASSERT_TRUE(picker);
    // The Inbox project's id is "inbox_" followed by the owner's user id.
    EXPECT_EQ(picker->projectId(), QStringLiteral("inbox_alice"));
    picker->close();
    waitFor([&] { return !view->model().showingFriendPicker(); }, "picker forgotten");

    click(named(*view, "shareManagement_button_stopSharingInbox"));
    EXPECT_EQ(confirmations.asked.last().request.title, QStringLiteral("Stop Sharing Inbox"));
    confirmations.answer(true);
    // The Inbox returns to the personal badge, whereas an ordinary project that is no longer
    // shared shows none.
    waitFor([&] { return inbox->content().badge == ProjectCardContent::Badge::personal; }, "inbox personal again");
}

// Each failure ends in "Sharing Error": the service's sentence when it left
// one, else the action's own.
TEST_F(ShareManagementTest, FailuresShowTheServiceSentenceOrTheFixedOne)
{
    sharedWith(QStringLiteral("garden"), {QStringLiteral("bob")});
    putListed(QStringLiteral("attic"), 3);
    SharingScreenServices signedOut = sharing(*alice);
    // Only the sharing service is swapped. The store is still Alice's, so her cards and their
    // buttons appear as usual and the failure comes from the action itself.
    signedOut.share = &signedOutService();
    auto view = open(*alice, signedOut);
    click(named(*view, "shareManagement_button_expandProject_attic"));

    // `act` does the clicks that must fail, `message` is the sentence expected in the alert, and
    // `what` names the case in a failure.
    struct Case {
        const char* what;
        std::function<void()> act;
        QString message;
    };
    // The cases share one view and run in order. attic is already expanded above; garden is
    // expanded by the second case itself.
    const QList<Case> cases{
        {"share with nobody signed in leaves no sentence",
         [&] { click(named(*view, "shareManagement_button_addUser_attic")); },
         QStringLiteral("Failed to start sharing project")},
        {"the service says why it refuses to stop",
         [&] {
             click(named(*view, "shareManagement_button_expandProject_garden"));
             click(named(*view, "shareManagement_button_stopSharing_garden"));
             confirmations.answer(true);
         },
         QStringLiteral("Not signed in")},
    };
    for (const Case& c : cases) {
        c.act();
        waitFor([&] { return !prompts.shown.isEmpty(); }, c.what);
        EXPECT_EQ(prompts.shown.last().request.title, QStringLiteral("Sharing Error")) << c.what;
        EXPECT_EQ(prompts.shown.last().request.message, c.message) << c.what;
        // value(0) gives a default button when the list is empty, so a prompt without buttons
        // fails the comparison and does not stop the run.
        EXPECT_EQ(prompts.shown.last().request.buttons.value(0).identifier,
                  QStringLiteral("shareManagement_button_errorOk"));
        // Answering also takes the prompt off the list. Left there, it would satisfy the next
        // case's wait at once, with the wrong message.
        prompts.answer();
        EXPECT_FALSE(view->model().showErrorAlert()) << c.what;
    }
    EXPECT_TRUE(stored("mk_shared_projects/garden/meta/info")) << "nothing changed";
}

TEST_F(ShareManagementTest, AFailedPermissionWriteShowsTheServiceSentenceAndTheBoxesKeepTheStoredFlags)
{
    sharedWith(QStringLiteral("garden"), {QStringLiteral("bob")});
    auto view = open(*alice);
    click(named(*view, "shareManagement_button_expandProject_garden"));
    // Armed right before the click, after sharing and opening are done, so that the commit it hits
    // is the permission write.
    faults->failNextCommit("mk_shared_projects/garden", docdb::Error::unavailable("The service is offline."));
    click(named(*view, "component_button_permissionEdit"));
    waitFor([&] { return !prompts.shown.isEmpty(); }, "error alert");
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(alice->share->shareError());
    EXPECT_EQ(prompts.shown.last().request.message, *alice->share->shareError());
    // The fixed sentence is only the fallback; here the service left one of its own, and that must
    // win.
    EXPECT_NE(prompts.shown.last().request.message, QStringLiteral("Failed to update permissions"));
    EXPECT_EQ(storedPermissions(QStringLiteral("garden"), QStringLiteral("bob")), SharingPermissions::all());
    // Index 2 is Edit. It stays on because the box shows the stored flag and the write never
    // reached the store.
    EXPECT_TRUE(
        view->projectCard(QStringLiteral("garden"))->memberRows().first()->permissions()->boxes().at(2)->isOn());
}

TEST_F(ShareManagementTest, PickerListsFriendsWhoAreNotMembersAndSaysWhyWhenNobodyIsLeft)
{
    // Opens a picker for garden with the given ids counted as members already; nothing needs to be
    // shared for that.
    const auto picker = [&](const QStringList& existing) {
        return showScreen(std::make_unique<FriendPickerView>(sharing(*alice), QStringLiteral("garden"), existing));
    };
    // Of Alice's two friends bob is excluded, which leaves carol. Her own id and a stranger's
    // match no friend and change nothing.
    auto some = picker({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("stranger")});
    EXPECT_FALSE(some->showsEmptyState());
    ASSERT_EQ(some->rows().size(), 1);
    EXPECT_EQ(some->rows().first()->friendRecord().userId, QStringLiteral("carol"));
    // The add button is named after the friend record's id, not the friend's user id.
    EXPECT_TRUE(
        named(*some, QStringLiteral("friendPicker_button_addMember_") + some->rows().first()->friendRecord().id));
    EXPECT_TRUE(named(*some, "friendPicker_button_cancel"));

    // Both friends are excluded, so the list is empty for another reason than dave's below, who
    // has no friends at all, and the sentence differs.
    auto none = picker({QStringLiteral("bob"), QStringLiteral("carol")});
    EXPECT_TRUE(none->showsEmptyState());
    EXPECT_EQ(none->emptyMessage()->text(), QStringLiteral("All friends are already members"));
    EXPECT_TRUE(shown(named(*none, "friendPicker_button_addNewFriendEmpty")));

    auto& dave = SharingWorld::open(QStringLiteral("dave"));
    listen(dave);
    auto lonely = showScreen(std::make_unique<FriendPickerView>(sharing(dave), QStringLiteral("x"), QStringList{}));
    EXPECT_EQ(lonely->emptyMessage()->text(), QStringLiteral("No friends yet"));
}

TEST_F(ShareManagementTest, PickerFailureKeepsItOpenWithTheFallbackSentence)
{
    SharingScreenServices s = sharing(*alice);
    s.share = &signedOutService();
    auto picker = showScreen(std::make_unique<FriendPickerView>(s, QStringLiteral("garden"), QStringList{}));
    click(rowOf(*picker, QStringLiteral("bob")));
    waitFor([&] { return !prompts.shown.isEmpty(); }, "error");
    EXPECT_EQ(prompts.shown.last().request.title, QStringLiteral("Error"));
    // Accepts the service's sentence if it left one and the fixed text otherwise, so the test
    // holds in either case.
    EXPECT_EQ(prompts.shown.last().request.message,
              s.share->shareError().value_or(QStringLiteral("Failed to add member")));
    EXPECT_TRUE(picker->isVisible());
    // With no add in progress the row is enabled again, and the user can retry from the same
    // picker.
    EXPECT_FALSE(picker->addingUserId());
    EXPECT_TRUE(rowOf(*picker, QStringLiteral("bob"))->isEnabled());
    prompts.answer();
    // Answering the alert is what clears the error in the picker.
    EXPECT_FALSE(picker->addError());
}

} // namespace
} // namespace mk::test
