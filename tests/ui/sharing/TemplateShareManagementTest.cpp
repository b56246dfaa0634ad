// The template sharing overview and the template friend picker on screen,
// offscreen, over the real store and sharing service: sharing a template
// and adding a friend at a chosen level, removing the friend, stopping the
// sharing, what a receiver sees, and the failures' alerts.
#include "SharingScreenWorld.h"
#include "sharing/ShareContext.h"
#include "sharing/TemplateSharingService.h"
#include "support/AccessibleTree.h"
#include "ui/sharing/SharedTemplateCard.h"
#include "ui/sharing/SharingActionButton.h"
#include "ui/sharing/SharingBadge.h"
#include "ui/sharing/TemplateFriendPickerSheetPresenter.h"
#include "ui/sharing/TemplateFriendPickerView.h"
#include "ui/sharing/TemplateMemberRow.h"
#include "ui/sharing/TemplateShareManagementModel.h"
#include "ui/sharing/TemplateShareManagementView.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace mk::test {
namespace {

using Level = TemplateFriendPickerView::TemplatePermissionLevel;

class TemplateShareManagementTest : public SharingScreenWorld {
protected:
    // Without services the screen runs on the user's own. A test that needs a broken or signed-out
    // part passes a changed copy instead.
    std::unique_ptr<TemplateShareManagementView> open(User& user,
                                                      std::optional<SharingScreenServices> services = std::nullopt)
    {
        return showScreen(std::make_unique<TemplateShareManagementView>(services ? *services : sharing(user)));
    }

    // Copies the template as the store holds it now, so the caller must first wait until the store
    // lists it. A missing one is reported with ADD_FAILURE, since the ASSERT macros cannot be used
    // in a function that returns a value; the test then goes on with a blank record.
    TaskTemplate own(const QString& id)
    {
        for (const TaskTemplate& t : store().templates())
            if (t.id == id)
                return t;
        ADD_FAILURE() << "no template " << id.toStdString();
        return {};
    }

    // The ids come in the order of the rows on the card, so a comparison with a list also checks
    // how the rows are sorted.
    static QStringList memberIds(const SharedTemplateCard& card)
    {
        QStringList ids;
        for (const TemplateMemberRow* row : card.memberRows())
            ids.append(row->member().userId);
        return ids;
    }

    // Alice shares `id` with bob and carol through the service.
    void shareWithBobAndCarol(const QString& id)
    {
        TaskTemplate t = own(id);
        ASSERT_TRUE(run(alice->share->parts().templates.shareTemplate(t, store())));
        // t is a copy from before the sharing and does not change with the store. It gets the
        // shared id, which equals the template's own id, and the owner here, or the service would
        // turn down the added members.
        t.sharedTemplateId = t.id;
        t.ownerId = QStringLiteral("alice");
        for (const char* uid : {"bob", "carol"})
            ASSERT_TRUE(run(alice->share->parts().templates.addMemberToTemplate(
                t, QString::fromLatin1(uid), QString::fromLatin1(uid), std::nullopt, SharingPermissions::all())));
    }
};

// Takes one template through its whole life on a single card. The badge tells the stages apart:
// "Private", then "1" with bob added, "Shared" once he is removed, and "Private" again after the
// sharing is stopped.
TEST_F(TemplateShareManagementTest, OwnerSharesAddsAtReadOnlyRemovesAndStopsSharing)
{
    // The templates are put in the reverse of their name order, so the card order checked below
    // cannot come from the order in which they were stored.
    putTemplate(QStringLiteral("zoo"), 0);
    putTemplate(QStringLiteral("Alpha"), 1);
    waitFor([&] { return store().templates().size() == 2; }, "templates");
    auto view = open(*alice);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Template Sharing"));
    ASSERT_EQ(view->cards(true).size(), 2);
    EXPECT_EQ(view->cards(true).at(0)->content().name, QStringLiteral("Alpha")) << "by name, ignoring case";
    EXPECT_TRUE(shown(view->ownHeader()));
    EXPECT_FALSE(shown(view->sharedHeader()));
    EXPECT_FALSE(shown(view->emptyState()));

    // This pointer is used to the end of the test, through sharing, adding, removing and stopping.
    // The view therefore has to update the card in place and not build a new one when the template
    // changes.
    SharedTemplateCard* card = view->card(QStringLiteral("zoo"), true);
    EXPECT_EQ(card->badge()->text(), QStringLiteral("Private"));
    click(named(*view, "templateShareManagement_button_expandTemplate_zoo"));
    EXPECT_TRUE(heardInWords(&*view));
    EXPECT_EQ(card->sentence()->text(),
              QStringLiteral("This template is private. Share it directly so anyone you add can apply it anywhere."));
    EXPECT_EQ(card->addButton()->text(), QStringLiteral("Share Template"));
    EXPECT_FALSE(shown(card->stopButton()));

    // Sharing comes first; the picker then works on the shared copy.
    click(named(*view, "templateShareManagement_button_addUser_zoo"));
    // The click first runs the sharing in the service, and the picker opens when that has
    // succeeded, hence the wait.
    waitFor([&] { return sheets.open<TemplateFriendPickerView>(); }, "picker");
    // The picker may be deleted when it closes. QPointer turns null in that case, which lets the
    // wait for the closing below test it without touching a dead widget.
    QPointer<TemplateFriendPickerView> picker = sheets.open<TemplateFriendPickerView>();
    EXPECT_TRUE(heardInWords(picker));
    EXPECT_EQ(picker->templateRecord().sharedTemplateId, QStringLiteral("zoo"));
    EXPECT_EQ(picker->templateRecord().ownerId, QStringLiteral("alice"));
    EXPECT_EQ(picker->templateRecord().ownerName, QStringLiteral("Alice A"));
    EXPECT_EQ(picker->selectedPermission(), Level::full);
    // The level has to be chosen before the row is clicked, because the click on a person adds
    // them at once with the level selected then. Left alone, the picker would give full access.
    click(named(*picker, "templateFriendPicker_button_permission_Read Only"));
    EXPECT_EQ(picker->selectedPermission(), Level::readOnly);
    click(rowOf(*picker, QStringLiteral("bob")));
    waitFor([&] { return !picker || !picker->isVisible(); }, "picker closes after the add");
    // The picker closing tells only that the add went through; the member list reaches the card on
    // its own path and gets a wait of its own.
    waitFor([&] { return memberIds(*card) == QStringList{"bob"}; }, "bob listed");
    // The badge counts the people added and leaves out the owner: with alice and bob on the
    // template it reads 1.
    EXPECT_EQ(card->badge()->text(), QStringLiteral("1"));
    EXPECT_EQ(card->memberRows().first()->member().permissions, SharingPermissions::viewOnly());
    EXPECT_EQ(card->memberRows().first()->accessLabel()->text(), QStringLiteral("Read Only"));
    EXPECT_EQ(card->addButton()->text(), QStringLiteral("Add User"));
    EXPECT_TRUE(shown(card->stopButton()));
    EXPECT_TRUE(prompts.shown.isEmpty());

    // The name is copied now because the row that holds it goes away with the removal.
    const QString bobName = card->memberRows().first()->member().displayName;
    click(named(*view, "templateShareManagement_button_removeMember_bob"));
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked.last().request.title, QStringLiteral("Remove User"));
    EXPECT_EQ(confirmations.asked.last().request.message,
              bobName + QStringLiteral(" will lose access to this template."));
    confirmations.answer(true);
    // Checked without a wait: the answer itself must clear the member in question, however long
    // the service takes to remove him.
    EXPECT_FALSE(view->model().removingMember());
    // Sharing outlives its last member. With nobody left the badge reads "Shared", not "Private",
    // until the owner stops the sharing.
    waitFor([&] { return card->memberRows().isEmpty() && card->badge()->text() == QStringLiteral("Shared"); },
            "bob removed");
    EXPECT_TRUE(shown(card->noOneLabel()));

    click(named(*view, "templateShareManagement_button_stopSharing_zoo"));
    EXPECT_EQ(confirmations.asked.last().request.title, QStringLiteral("Stop Sharing Template"));
    EXPECT_EQ(confirmations.asked.last().request.message,
              QStringLiteral("This template will go back to being private. Everyone else will lose access."));
    confirmations.answer(true);
    waitFor([&] { return card->badge()->text() == QStringLiteral("Private"); }, "private again");
    EXPECT_FALSE(view->model().activeTemplateId());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(TemplateShareManagementTest, AReceiverSeesWhoElseHasAccessAndNoActions)
{
    putTemplate(QStringLiteral("packing"), 0);
    waitFor([&] { return store().templates().size() == 1; }, "template");
    shareWithBobAndCarol(QStringLiteral("packing"));
    waitFor([&] { return bob->store->incomingSharedTemplates().size() == 1; }, "bob receives it");
    auto view = open(*bob);
    EXPECT_TRUE(view->cards(true).isEmpty());
    EXPECT_FALSE(shown(view->ownHeader()));
    EXPECT_TRUE(shown(view->sharedHeader()));
    // The header of the received templates comes first here, as the owner's section is hidden, so
    // it must not keep a gap above it.
    EXPECT_EQ(view->sharedHeader()->contentsMargins().top(), 0);
    // The second argument picks the section: true finds the user's own templates, false the
    // received ones.
    SharedTemplateCard* card = view->card(QStringLiteral("packing"), false);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->badge()->text(), QStringLiteral("Shared"));
    click(named(*view, "templateShareManagement_button_expandTemplate_packing"));
    EXPECT_TRUE(card->sentence()->text().startsWith(QStringLiteral("Shared by ")));
    EXPECT_TRUE(card->sentence()->text().endsWith(
        QStringLiteral(". You can apply this template anywhere, but only the owner can manage sharing.")));
    // Bob's own row is left out, while alice is listed although she is the owner and was never
    // added as a member. The rows may come after the card is opened.
    waitFor([&] { return memberIds(*card) == QStringList{"alice", "carol"}; }, "everyone but bob");
    // A receiver's rows are built without a remove button, so there is none to find, not even a
    // hidden one.
    for (const TemplateMemberRow* row : card->memberRows())
        EXPECT_FALSE(row->removeButton());
    EXPECT_FALSE(shown(card->addButton()));
    EXPECT_FALSE(shown(card->stopButton()));
}

// Covers two ways to fail: the service refuses a request made in the picker, and the sharing
// started from the overview fails before a picker opens. In both the alert carries the service's
// own sentence.
TEST_F(TemplateShareManagementTest, FailuresShowTheServiceSentenceOrTheFixedOne)
{
    putTemplate(QStringLiteral("packing"), 0);
    waitFor([&] { return store().templates().size() == 1; }, "template");

    // A template that was never shared cannot take people.
    auto picker = showScreen(
        std::make_unique<TemplateFriendPickerView>(sharing(*alice), own(QStringLiteral("packing")), QSet<QString>{}));
    click(rowOf(*picker, QStringLiteral("carol")));
    waitFor([&] { return !prompts.shown.isEmpty(); }, "picker error");
    EXPECT_EQ(prompts.shown.last().request.title, QStringLiteral("Error"));
    EXPECT_EQ(prompts.shown.last().request.message, QStringLiteral("Share the template first."));
    EXPECT_EQ(prompts.shown.last().request.buttons.value(0).identifier,
              QStringLiteral("templateFriendPicker_button_errorOk"));
    // A failed add leaves the picker open, where a successful one closes it.
    EXPECT_TRUE(picker->isVisible());
    // The next wait asks just whether an alert is there, so this one is answered and its picker
    // gone before the second failure is provoked.
    prompts.answer();
    picker.reset();

    // Nobody signed in: the service says so, and the action ends.
    SharingScreenServices signedOut = sharing(*alice);
    // The sharing service alone is swapped. The store is still alice's, so her template is listed
    // and its buttons can be clicked.
    signedOut.share = &signedOutService();
    auto view = open(*alice, signedOut);
    click(named(*view, "templateShareManagement_button_expandTemplate_packing"));
    click(named(*view, "templateShareManagement_button_addUser_packing"));
    waitFor([&] { return !prompts.shown.isEmpty(); }, "overview error");
    EXPECT_EQ(prompts.shown.last().request.title, QStringLiteral("Template Sharing"));
    EXPECT_EQ(prompts.shown.last().request.message, ShareContext::notSignedInMessage);
    // The failure must also release the template the action was running on.
    EXPECT_FALSE(view->model().activeTemplateId());
    EXPECT_FALSE(sheets.open<TemplateFriendPickerView>()) << "no picker after a failed share";
}

TEST_F(TemplateShareManagementTest, NoTemplatesShowsTheEmptyState)
{
    auto view = open(*alice);
    EXPECT_TRUE(shown(view->emptyState()));
    EXPECT_FALSE(shown(view->ownHeader()));
    EXPECT_FALSE(shown(view->sharedHeader()));
    EXPECT_TRUE(named(*view, "templateShareManagement_button_done"));
}

TEST_F(TemplateShareManagementTest, TheEditorsPresenterOpensThePickerAndReportsItsCloseOnce)
{
    putTemplate(QStringLiteral("packing"), 0);
    waitFor([&] { return store().templates().size() == 1; }, "template");
    TemplateFriendPickerSheetPresenter presenter(sharing(*alice));
    QWidget window;
    window.show();
    int closed = 0;
    presenter.presentPicker(own(QStringLiteral("packing")), {QStringLiteral("bob")}, &window, [&] { ++closed; });
    auto* picker = sheets.open<TemplateFriendPickerView>();
    ASSERT_TRUE(picker);
    // Bob is passed as having access already, so of alice's two friends carol alone is offered.
    ASSERT_EQ(picker->rows().size(), 1);
    EXPECT_EQ(picker->rows().first()->friendRecord().userId, QStringLiteral("carol"));
    click(named(*picker, "templateFriendPicker_button_cancel"));
    waitFor([&] { return closed > 0 && !sheets.open<TemplateFriendPickerView>(); }, "closed");
    // The extra turn gives a second close report time to arrive; without it the count could be
    // read too early to notice one.
    settle();
    EXPECT_EQ(closed, 1);
}

} // namespace
} // namespace mk::test
