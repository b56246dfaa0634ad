// The template sheets offscreen: the editor's controls and writes, the apply
// sheet's confirmation and delayed close, the picker's cards, over a real
// store and sharing service.
#include "TemplatesWorld.h"
#include "sharing/TemplateSharingService.h"
#include "support/AccessibleTree.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/ModeShots.h"
#include "support/UiDriver.h"
#include "ui/components/FormSection.h"
#include "ui/components/OptionCard.h"
#include "ui/components/SheetBar.h"
#include "ui/components/TaskListView.h"
#include "ui/templates/ApplyTemplateSheet.h"
#include "ui/templates/TemplateDetailSheet.h"
#include "ui/templates/TemplateFriendPickerPresenter.h"
#include "ui/templates/TemplatePickerSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace mk;
using namespace mk::test;

namespace {

// Remembers what the editor asked the friend picker to show.
class RecordingFriendPicker final : public TemplateFriendPickerPresenter {
public:
    // The arguments are copied, so a test can read them after the call has returned or the sheet
    // is gone.
    struct Shown {
        TaskTemplate t;
        QSet<QString> existing;
    };
    QList<Shown> shown;
    // No window opens. Calling closed() before returning tells the editor that the picker has
    // already been shown and dismissed, so a test needs no wait after the click. The callback is
    // called without a check, so the caller has to pass a real one.
    void presentPicker(const TaskTemplate& t, const QSet<QString>& existing, QWidget*,
                       std::function<void()> closed) override
    {
        shown.append({t, existing});
        closed();
    }
};

// Every sheet here gets the same recording fakes, so a test reads from the fixture what a sheet
// asked for. The fakes are handed out as plain pointers: a sheet has to be gone before the fixture
// is, which holds for sheets on the test's stack and for those that delete themselves on close.
class TemplateSheetsTest : public TemplatesWorld {
protected:
    // Each call fills a new struct, but the pointers in it lead to the one set of fakes below. The
    // editor part acts for Ann, so what a sheet saves or shares is done as her.
    TemplateDetailSheet::Services sheetServices()
    {
        TemplateDetailSheet::Services s;
        s.editor = editorServices(*ann);
        s.sheets = &sheets;
        s.confirmations = &confirmations;
        s.alerts = &alerts;
        s.scheduler = &scheduler;
        s.friendPicker = &picker;
        return s;
    }
    TaskRowServices rows()
    {
        // The values are matched to the fields by position, so a new field in the middle of
        // TaskRowServices shifts the ones after it. The null entries are services these tests pass
        // no object for.
        return TaskRowServices{ann->store.get(), ann->settings.get(), nullptr, &sheets, nullptr, &scheduler,
                               nullptr,          &cloud->clock(),     nullptr};
    }
    // Counts the widgets of type W with this object name that are really on screen. findChildren
    // also returns hidden ones, and isVisible is true only once the parents are shown too, so call
    // it after showActive.
    template <typename W>
    static int visible(QWidget* root, const char* identifier)
    {
        int n = 0;
        for (W* w : root->findChildren<W*>(QString::fromLatin1(identifier)))
            n += w->isVisible() ? 1 : 0;
        return n;
    }
    // A failed ASSERT leaves only this helper; the calling test runs on with a window that may not
    // be active. Typing and focus need the active window, which is why the wait is here and not
    // just show().
    static void showActive(QWidget* w)
    {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    // Time moves only when a test calls advance, so a delayed close can be checked to the
    // millisecond.
    ManualScheduler scheduler;
    RecordingSheetPresenter sheets;
    AnsweringConfirmationPresenter confirmations;
    RecordingAlertPresenter alerts;
    RecordingFriendPicker picker;
};

TEST_F(TemplateSheetsTest, NewTemplateFromTypingToSave)
{
    auto* sheet = new TemplateDetailSheet(sheetServices(), std::nullopt);
    // A sheet that deletes itself on close has to live on the heap. The QPointer turns null when
    // that happens, which is how the test sees the close without touching a dead object.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TemplateDetailSheet> alive(sheet);
    showActive(sheet);
    UiDriver driver(sheet);
    EXPECT_EQ(sheet->bar()->titleLabel()->text(), "New Template");
    EXPECT_TRUE(heardInWords(sheet));
    EXPECT_EQ(sheet->itemsSection()->headerText(), "Items (0)");
    EXPECT_FALSE(driver.require<QPushButton>("templateEdit_button_save")->isEnabled());
    auto* share = driver.require<QPushButton>("templateEdit_button_shareTemplate");
    EXPECT_EQ(share->text(), "Save && Share Template") << "the ampersand shows, not a mnemonic";
    EXPECT_FALSE(share->isEnabled());
    // require still finds these two although they are hidden: a new template has the buttons built
    // but not shown.
    EXPECT_FALSE(driver.require<QWidget>("templateEdit_button_applyToProject")->isVisible());
    EXPECT_FALSE(driver.require<QWidget>("templateEdit_button_delete")->isVisible());
    EXPECT_EQ(visible<QToolButton>(sheet, "templateEdit_button_icon"), 18);

    driver.type("templateEdit_field_name", "Beach");
    // Two ways to add an item are tried: Return in the field, then the button beside it. Starting
    // from "Items (0)", each adds one, which gives the count of 2 and two remove buttons below.
    driver.type("templateEdit_field_addItem", "  Towel ");
    driver.press("templateEdit_field_addItem", Qt::Key_Return);
    driver.type("templateEdit_field_addItem", "Sunscreen");
    driver.click("templateEdit_button_addItem");
    EXPECT_EQ(sheet->itemList()->count(), 2);
    EXPECT_EQ(sheet->itemsSection()->headerText(), "Items (2)");
    EXPECT_EQ(visible<QToolButton>(sheet, "templateEdit_button_removeItem"), 2);
    // The id is read before Save, because the sheet and its model are gone once it closes.
    const QString draft = sheet->model().draftTemplateId();
    driver.click("templateEdit_button_save");
    // The deletion is carried out by the event loop, so the pointer is waited for rather than
    // checked right after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000)) << "Save closes the sheet";
    // The saved template reaches the store's list in its own time. ASSERT, not EXPECT, since the
    // next line dereferences the result.
    ASSERT_TRUE(spinUntil([&] { return templateIn(*ann->store, draft).has_value(); }));
    EXPECT_EQ(templateIn(*ann->store, draft)->items.size(), 2);
}

TEST_F(TemplateSheetsTest, OwnedSharedTemplateAsksBeforeDeletingAndRemoving)
{
    shared(*ann, "st", {{bea, SharingPermissions::all()}, {cy, SharingPermissions::viewOnly()}});
    // Three members: the owner counts as one beside Bea and Cy. The sheet counts only the others,
    // hence "Shared with 2" and two remove buttons further down; the owner's row has none.
    ASSERT_TRUE(spinUntil([&] { return ann->store->templateMembers(*templateIn(*ann->store, "st")).size() == 3; }));
    TemplateDetailSheet sheet(sheetServices(), *templateIn(*ann->store, "st"));
    showActive(&sheet);
    UiDriver driver(&sheet);
    EXPECT_EQ(sheet.bar()->titleLabel()->text(), "Edit Template");
    EXPECT_EQ(driver.require<QLabel>("templateEdit_text_sharingTitle")->text(), "Shared with 2");
    EXPECT_EQ(visible<QToolButton>(&sheet, "templateEdit_button_removeMember"), 2);
    EXPECT_TRUE(heardInWords(&sheet));

    // Hidden buttons are among the children too, so the first visible one is clicked. Which member
    // it belongs to is left open, and so only the end of the message is compared below.
    for (QToolButton* remove : sheet.findChildren<QToolButton*>("templateEdit_button_removeMember"))
        if (remove->isVisible()) {
            remove->click();
            break;
        }
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked.last().request.title, "Remove User");
    EXPECT_TRUE(confirmations.asked.last().request.message.endsWith(" will lose access to this template."));
    // Answering takes the question off the list, so the count is 1 again, not 2, after the next
    // click. The answer is no: both members are still there for the last check.
    confirmations.answer(false);

    driver.click("templateEdit_button_delete");
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked.last().request.message,
              "This template will be moved to Recently Deleted for 7 days.");
    confirmations.answer(false);
    EXPECT_TRUE(sheet.isVisible()) << "Cancel keeps everything";

    driver.click("templateEdit_button_addUser");
    ASSERT_EQ(picker.shown.size(), 1);
    // The owner's own id is in the set along with the two members.
    EXPECT_EQ(picker.shown.first().existing, (QSet<QString>{"ann", "bea", "cy"}));
}

// Long words from users elide; the remove buttons beside them stay whole
// inside the card and the sheet, where they can be seen and clicked.
TEST_F(TemplateSheetsTest, RemoveButtonsStayInsideBesideLongTitlesAndAddresses)
{
    const QString longWord = QStringLiteral(
        "Pack-the-waterproof-trousers-the-spare-batteries-and-the-big-map-of-the-north");
    const QString longMail = QStringLiteral(
        "someone.with.a.remarkably.long.address.indeed.really@subdomain.example.com");
    // The steps of shared() are done by hand here, because that helper makes a single item with a
    // short title and builds short names and addresses from the user's id.
    ownTemplate(*ann, "st", {line("i1", longWord, 0), line("i2", "Tent", 1)});
    EXPECT_TRUE(run(ann->share->parts().templates.shareTemplate(*templateIn(*ann->store, "st"), *ann->store)));
    // The member can be added only once the store's copy carries its shared id, since that copy is
    // what the next call is given.
    ASSERT_TRUE(spinUntil([&] { return templateIn(*ann->store, "st")->sharedTemplateId.has_value(); }));
    EXPECT_TRUE(run(ann->share->parts().templates.addMemberToTemplate(*templateIn(*ann->store, "st"), bea->uid(),
                                                                      longMail, longMail, SharingPermissions::all())));
    // Two are the owner and Bea, so exactly one row has a remove button to look at.
    ASSERT_TRUE(spinUntil([&] { return ann->store->templateMembers(*templateIn(*ann->store, "st")).size() == 2; }));
    TemplateDetailSheet sheet(sheetServices(), *templateIn(*ann->store, "st"));
    // The smallest size leaves the least room for text, so a label that refuses to shrink shows up
    // here first. It is set before the sheet is shown, and settle then lets the layout finish
    // before anything is measured.
    sheet.resize(TemplateDetailSheet::kMinimumSize);
    showActive(&sheet);
    UiDriver::settle();
    // A label that did not elide would raise the layout's minimum width and push the window wider.
    // One pixel of slack is allowed.
    EXPECT_LE(sheet.width(), TemplateDetailSheet::kMinimumSize.width() + 1) << "long text does not widen the sheet";

    // True when the whole of w lies within outer, not just a part of it. mapTo needs outer to be a
    // parent of w, near or far.
    const auto inside = [](QWidget* w, QWidget* outer) {
        return outer->rect().contains(QRect(w->mapTo(outer, QPoint(0, 0)), w->size()));
    };
    const auto items = sheet.findChildren<QToolButton*>(QStringLiteral("templateEdit_button_removeItem"));
    ASSERT_EQ(items.size(), 2);
    // Two frames are checked because each can cut a button off: the card around the section, and
    // the list's viewport, which clips its rows. A button could lie inside the card and still be
    // beyond the edge of the viewport.
    for (QToolButton* remove : items) {
        EXPECT_TRUE(inside(remove, sheet.itemsSection()->card()));
        EXPECT_TRUE(inside(remove, sheet.itemList()->viewport()));
    }
    QToolButton* member = nullptr;
    for (QToolButton* b : sheet.findChildren<QToolButton*>(QStringLiteral("templateEdit_button_removeMember")))
        if (b->isVisible())
            member = b;
    ASSERT_NE(member, nullptr);
    // The form scrolls up and down only: across, the button lies within it.
    auto* scroll = sheet.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Only left and right are compared, as the row may be scrolled out of sight vertically.
    // QRect::right() is left + width - 1, so in a viewport 400 wide a button of 24 starting at 376
    // ends at 399, the last value allowed.
    const QRect across(member->mapTo(scroll->viewport(), QPoint(0, 0)), member->size());
    EXPECT_GE(across.left(), 0);
    EXPECT_LE(across.right(), scroll->viewport()->width() - 1);
    shootInEachMode(&sheet, QStringLiteral("template-long-words"));
    // A change of mode builds the sharing rows anew.
    for (QToolButton* b : sheet.findChildren<QToolButton*>(QStringLiteral("templateEdit_button_removeMember")))
        if (b->isVisible())
            scroll->ensureWidgetVisible(b);
    shootInEachMode(&sheet, QStringLiteral("template-long-address"));
}

// Each item row's remove button is drawn whole: no ancestor clips it, at the
// sheet's first size and at its smallest.
TEST_F(TemplateSheetsTest, EveryItemsRemoveButtonIsDrawnWholeAtEachWidth)
{
    ownTemplate(*ann, "own", {line("i1", "Passport", 0), line("i2", "Charger", 1), line("i3", "Toothbrush", 2)});
    // `what` goes into each failure message, which would otherwise not tell the two passes apart.
    struct Case {
        const char* what;
        bool minimum;
    };
    for (const Case& c : {Case{"first size", false}, Case{"smallest size", true}}) {
        // Each pass builds its own sheet, so the first size is really the one the sheet opens with
        // and not one left over from a resize.
        TemplateDetailSheet sheet(sheetServices(), *templateIn(*ann->store, "own"));
        if (c.minimum)
            sheet.resize(TemplateDetailSheet::kMinimumSize);
        showActive(&sheet);
        UiDriver::settle();
        const auto buttons = sheet.findChildren<QToolButton*>(QStringLiteral("templateEdit_button_removeItem"));
        ASSERT_EQ(buttons.size(), 3) << c.what;
        for (QToolButton* remove : buttons) {
            ASSERT_TRUE(remove->isVisible()) << c.what;
            // visibleRegion leaves out what the parents clip away. If a row were 10 pixels too
            // narrow for its button, the bounding rectangle would be smaller than rect() and the
            // comparison would fail.
            EXPECT_EQ(remove->visibleRegion().boundingRect(), remove->rect()) << c.what;
            const QPoint centre = remove->mapTo(&sheet, remove->rect().center());
            // childAt gives the innermost visible child at that point, so another widget lying
            // over the button would be returned in its place.
            EXPECT_EQ(sheet.childAt(centre), remove) << c.what << ": a click on the button reaches it";
        }
    }
}

TEST_F(TemplateSheetsTest, ApplySheetConfirmsAndClosesHalfASecondLater)
{
    // The template is handed to the sheet directly and never written to the store; only the tasks
    // made from it are.
    TaskTemplate t;
    t.id = "t";
    t.name = "Two";
    t.items = {line("a", "A", 0), line("b", "B", 1)};
    auto* sheet = new ApplyTemplateSheet(*ann->store, &scheduler, t);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ApplyTemplateSheet> alive(sheet);
    showActive(sheet);
    UiDriver driver(sheet);
    EXPECT_EQ(driver.require<QLabel>("applyTemplate_heading")->text(), "Add 2 tasks from \"Two\" to:");
    EXPECT_TRUE(heardInWords(sheet));
    EXPECT_FALSE(sheet->confirmation()->isVisible());
    driver.click("applyTemplate_button_inbox");
    EXPECT_TRUE(sheet->confirmation()->isVisible());
    // 499 and then 1 make 500 milliseconds: the sheet must still be there one short of the half
    // second and be closed on reaching it. Only the deletion after that needs the real event loop.
    scheduler.advance(499);
    EXPECT_FALSE(alive.isNull());
    scheduler.advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
    // No project means the inbox. The two tasks are one for each item of the template.
    EXPECT_TRUE(spinUntil([&] { return ann->store->tasksForProject(std::nullopt).size() == 2; }));
}

TEST_F(TemplateSheetsTest, PickerListsCardsAndNamesTheAppliedOne)
{
    ownTemplate(*ann, "own", {line("a", "A", 0)});
    auto* sheet = new TemplatePickerSheet(rows(), std::nullopt);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TemplatePickerSheet> alive(sheet);
    showActive(sheet);
    UiDriver::settle(5);
    // The picker can hold hidden cards as well, so only the visible ones are kept, in the order
    // findChildren gives them.
    QList<OptionCard*> cards;
    for (OptionCard* c : sheet->findChildren<OptionCard*>("templatePicker_button_template"))
        if (c->isVisible())
            cards << c;
    // One template was put, yet at least two cards are expected, so the picker offers others
    // besides the user's own. ASSERT stops the test before first() is called on an empty list.
    ASSERT_GE(cards.size(), 2);
    EXPECT_TRUE(heardInWords(sheet));
    // The name comes from ownTemplate, "Trip " plus the id "own", and the user's template stands
    // before the rest.
    EXPECT_EQ(spokenName(cards.first()), "Trip own");
    EXPECT_EQ(cards.first()->name(), "Trip own");
    EXPECT_EQ(cards.first()->detail(), "1 tasks");
    QTest::mouseClick(cards.first(), Qt::LeftButton);
    UiDriver::settle(5);
    auto* confirmation = sheet->findChild<QLabel*>("templatePicker_confirmation_text");
    ASSERT_TRUE(confirmation);
    // The text names the template of the card clicked, and it shows before the scheduler has moved
    // at all.
    EXPECT_EQ(confirmation->text(), "Trip own added!");
    // One second of scheduler time is enough for the close. As with the apply sheet, the deletion
    // itself waits for the event loop.
    scheduler.advance(1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
}

} // namespace
