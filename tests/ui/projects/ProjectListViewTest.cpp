/*
 * Exercises the project list screen, its friend cards and template rows, and the sheets it opens,
 * through mouse and key events and through its models. A test writes records, waits until the
 * signed-in user's store reports them, and then builds the view or sheet over that store. Outcomes
 * are read back from widgets, models, the recording presenters or the stored documents. The
 * presenters and the hand-driven scheduler are shared by the fixture and must outlive the views
 * that point to them. The last tests write a series of changes and check which row widgets are
 * kept, built, deleted or refreshed.
 */
#include "ProjectListWorld.h"
#include "support/AccessibleTree.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ModeShots.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/ColorFromName.h"
#include "ui/components/ColorRoles.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/projects/FriendRequestCard.h"
#include "ui/projects/NewProjectPieces.h"
#include "ui/projects/NewProjectView.h"
#include "ui/projects/ProjectListView.h"
#include "ui/projects/ProjectRowButton.h"
#include "ui/projects/ProjectsTabView.h"
#include "ui/projects/ReorderMenuButton.h"
#include "ui/projects/TemplateRowButton.h"
#include "ui/projects/TemplatesTabView.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/templates/TemplateDetailSheet.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemePalette.h"

#include "support/WaitUntil.h"
#include "ui/projects/ProjectListPieces.h"
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace mk::test {
namespace {

class ProjectListViewTest : public ProjectListWorld {
protected:
    // A mode pins the screen to one tab and removes its toggle. The activation check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value; a window that stays
    // inactive is reported, yet the test goes on.
    std::unique_ptr<ProjectListView> show(std::optional<QString> mode)
    {
        ProjectListView::Services s;
        s.model = {alice->store.get(), alice->share.get(), nullptr, alice->settings.get(), &cloud->clock()};
        s.rows.store = alice->store.get();
        s.rows.settings = alice->settings.get();
        s.rows.sheets = &sheets;
        s.rows.scheduler = &scheduler;
        s.alerts = &alerts;
        s.confirmations = &confirmations;
        auto view = std::make_unique<ProjectListView>(std::move(s), std::move(mode));
        view->resize(720, 900);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view;
    }

    // The controls carrying an identifier (their object name; what a
    // screen reader says is a person's words, never the identifier).
    template <typename W = QWidget>
    static QList<W*> named(const QWidget& root, const char* identifier)
    {
        // The search takes in the whole subtree and hidden widgets too, so a count proves that a
        // control exists, not that it can be seen.
        return root.findChildren<W*>(QString::fromLatin1(identifier));
    }

    // Views keep raw pointers to these. As fixture members they are destroyed after the test body
    // and the views local to it.
    RecordingSheetPresenter sheets;
    RecordingAlertPresenter alerts;
    AnsweringConfirmationPresenter confirmations;
    ManualScheduler scheduler;
};

TEST_F(ProjectListViewTest, PinnedProjectsTabCarriesItsControlsAndOpensAProject)
{
    putGroup("G1", 1);
    // One project stays outside any group and one goes into G1, so the column has two sections and
    // a single group to edit.
    putProject(project("Garden", 0));
    putProject(project("Work", 0, QStringLiteral("G1")));
    put("mk_friend_requests/r1", request("r1", "bob", "alice"));
    waitFor(
        [&] {
            return store().regularProjects().size() == 2 && store().pendingFriendRequests().size() == 1 &&
                   store().projectGroups().size() == 1;
        },
        "fixture");
    auto view = show(ProjectListModel::kProjects);
    for (const char* id : {"projects_title", "projects_button_share", "projects_button_search", "projects_button_inbox",
                           "projects_button_newProject", "projects_button_newGroup", "projects_button_editGroup",
                           "projects_button_acceptFriendRequest", "projects_button_declineFriendRequest"})
        EXPECT_EQ(named(*view, id).size(), 1) << id;
    EXPECT_EQ(named(*view, "projects_button_projectRow").size(), 2);
    EXPECT_EQ(named(*view, "projects_button_reorderProject").size(), 2);
    // The link to deleted items and the tab toggle belong to the unpinned screen; a pinned tab
    // must leave both out.
    EXPECT_TRUE(named(*view, "projects_button_recentlyDeleted").isEmpty());
    EXPECT_TRUE(named(*view, "projects_button_projectsTab").isEmpty());

    // A rename updates the row in place: no rebuild of the column.
    const int rebuilds = view->projectsTab()->rebuildCount();
    Project renamed = project("Garden", 0);
    renamed.name = QStringLiteral("Back garden");
    putProject(renamed);
    MK_TRY_VERIFY_WITH_TIMEOUT(view->projectsTab()->projectRows().first()->look().name == QStringLiteral("Back garden"),
                               5000);
    EXPECT_EQ(view->projectsTab()->rebuildCount(), rebuilds);

    // Opening a project pushes its page; the back control and Alt+Left pop.
    QTest::mouseClick(view->projectsTab()->projectRows().first(), Qt::LeftButton);
    // The list itself is depth 1, and the opened project's page makes it 2.
    ASSERT_EQ(view->depth(), 2);
    auto* title = view->stack()->currentWidget()->findChild<QLabel*>(QStringLiteral("projectDetail_title"));
    ASSERT_NE(title, nullptr);
    // The page shows the new name, so the click used the row's present project and not the one it
    // was first built with.
    EXPECT_EQ(title->text(), QStringLiteral("Back garden"));
    // The key goes to the pushed page, where a person's focus would be. The return to depth 1 is
    // awaited, as it need not be complete when the key press returns.
    QTest::keyClick(view->stack()->currentWidget(), Qt::Key_Left, Qt::AltModifier);
    MK_TRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 2000);

    // New Project opens the sheet.
    QTest::mouseClick(named(*view, "projects_button_newProject").first(), Qt::LeftButton);
    EXPECT_NE(sheets.open<NewProjectView>(), nullptr);
}

// The whole row is the control: its symbol, its text and the space after.
TEST_F(ProjectListViewTest, NewProjectOpensFromAClickAnywhereOnItsRow)
{
    putProject(project("Garden", 0));
    waitFor([&] { return store().regularProjects().size() == 1; }, "fixture");
    auto view = show(ProjectListModel::kProjects);
    // value(0) gives null for an empty list where first() would be invalid, so a missing row ends
    // in the assertion below.
    QWidget* row = named(*view, "projects_button_newProject").value(0);
    ASSERT_NE(row, nullptr);
    const int middle = row->height() / 2;
    // Points are in the row's own coordinates at half its height. The last is measured from the
    // right edge, so it stays in the space after the text when the row's width changes.
    for (const auto& [where, point] : {std::pair{"text", QPoint(60, middle)}, std::pair{"symbol", QPoint(27, middle)},
                                       std::pair{"end of text", QPoint(120, middle)},
                                       std::pair{"after the text", QPoint(row->width() - 20, middle)}}) {
        QTest::mouseClick(row, Qt::LeftButton, {}, point);
        // The guarded pointer turns null once the sheet is destroyed. Waiting for that and for the
        // model's flag to clear starts the next click from a closed state, so the sheet it finds
        // cannot be the previous one.
        QPointer<NewProjectView> sheet = sheets.open<NewProjectView>();
        ASSERT_NE(sheet, nullptr) << where;
        sheet->reject();
        MK_TRY_VERIFY_WITH_TIMEOUT(!sheet && !view->model().showingNewProject(), 2000);
    }
}

TEST_F(ProjectListViewTest, FriendCardsSpinOneByOneAndAFailureBringsTheButtonsBack)
{
    put("mk_friend_requests/r1", request("r1", "bob", "alice"));
    put("mk_friend_requests/r2", request("r2", "carol", "alice"));
    waitFor([&] { return store().pendingFriendRequests().size() == 2; }, "requests");
    auto view = show(ProjectListModel::kProjects);
    QList<FriendRequestCard*> cards = view->projectsTab()->friendCards();
    ASSERT_EQ(cards.size(), 2);
    // The order of the two cards is not assumed; the one for r1 is picked by id because the fault
    // below is set on that request.
    FriendRequestCard* first = cards[0]->request().id == "r1" ? cards[0] : cards[1];
    FriendRequestCard* second = first == cards[0] ? cards[1] : cards[0];
    EXPECT_EQ(first->message()->text(), QStringLiteral("bob wants to be your friend"));

    // Must be armed before the click, since it applies to the next commit that touches r1.
    faults->failNextCommit(QStringLiteral("mk_friend_requests/r1"), docdb::Error::unavailable("offline"));
    QTest::mouseClick(first->acceptButton(), Qt::LeftButton);
    // Checked with no wait: the swap from buttons to spinner has to happen during the click
    // itself, and the other card must keep its buttons.
    EXPECT_TRUE(first->spinner()->isVisible());
    EXPECT_FALSE(first->acceptButton()->isVisible());
    EXPECT_TRUE(second->acceptButton()->isVisible());
    // Two waits, because the model drops the id from its processing set first and the card may
    // redraw a moment later.
    MK_TRY_VERIFY_WITH_TIMEOUT(!view->model().processingRequestIds().contains("r1"), 5000);
    MK_TRY_VERIFY_WITH_TIMEOUT(first->acceptButton()->isVisible(), 2000);
    EXPECT_FALSE(first->spinner()->isVisible());
    // The failed commit leaves r1 pending, so both requests are still there.
    EXPECT_EQ(store().pendingFriendRequests().size(), 2);
}

TEST_F(ProjectListViewTest, PinnedTemplatesTabListsStartersAndConfirmsBeforeDeleting)
{
    putTemplate("mine", 0);
    waitFor([&] { return store().templates().size() == 1; }, "template");
    auto view = show(ProjectListModel::kTemplates);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("projects_title"))->text(), QStringLiteral("Templates"));
    ASSERT_NE(view->templatesTab(), nullptr);
    // The starters appear without having been stored. They have no reorder control, so the single
    // one counted below belongs to the stored template.
    EXPECT_EQ(named(*view, "projects_button_builtInTemplate").size(), 5);
    EXPECT_EQ(named(*view, "projects_button_templateRow").size(), 1);
    EXPECT_EQ(named(*view, "projects_button_reorderTemplate").size(), 1);
    for (const char* id : {"projects_button_createTemplate", "projects_button_newTemplateGroup",
                           "projects_button_editStarterTemplateGroup"})
        EXPECT_EQ(named(*view, id).size(), 1) << id;

    // Asks through the model, without a gesture. The presenter keeps the request in its list,
    // which lets the wording be read before answer() delivers the reply.
    view->model().templates().requestDelete(store().templates()[0]);
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked[0].request.title, QStringLiteral("Delete Template"));
    EXPECT_EQ(confirmations.asked[0].request.message, QStringLiteral("Are you sure you want to delete this template?"));
    confirmations.answer(false);
    // A refusal must clear the pending template and leave no undo action, which a deletion carried
    // out would have recorded.
    EXPECT_FALSE(view->model().templates().templateToConfirmDelete().has_value());
    EXPECT_TRUE(store().undoActions().isEmpty());
}

// A leftward swipe on a row, from press to release over the row, as a
// mouse drags: past the click threshold, then past the delete threshold.
void swipeLeft(QWidget* row)
{
    // Starts 40 from the right edge and ends 100 further left, so the row has to be wider than
    // 140. Points are held in global coordinates and mapped back before each event; if the row
    // slides along with the swipe, the pointer's path on the screen stays the same.
    const QPoint start(row->width() - 40, row->height() / 2);
    const QPoint pressed = row->mapToGlobal(start);
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    for (int dx : {10, 30, 60, 100})
        QTest::mouseMove(row, row->mapFromGlobal(pressed - QPoint(dx, 0)));
    const QPoint end = row->mapFromGlobal(pressed - QPoint(100, 0));
    // A button released outside its area does not click, so a release there would let the callers'
    // no-click checks pass for the wrong reason. A failure here returns from this helper alone,
    // not from the calling test.
    ASSERT_TRUE(row->rect().contains(end)) << "the release lands on the row";
    QTest::mouseRelease(row, Qt::LeftButton, {}, end);
    UiDriver::settle();
}

// A swipe asks to delete and is never also a click: the project does not
// open behind the confirmation, a template does not open, and a starter
// template is not copied.
TEST_F(ProjectListViewTest, ASwipeAsksToDeleteAndNeverClicksTheRow)
{
    putProject(project("Garden", 0));
    putTemplate("Trip", 0);
    waitFor([&] { return store().regularProjects().size() == 1 && store().templates().size() == 1; }, "fixture");
    {
        // The block destroys this view before the template views are shown over the same store and
        // presenters.
        SCOPED_TRACE("project row");
        auto view = show(ProjectListModel::kProjects);
        ASSERT_EQ(view->projectsTab()->projectRows().size(), 1);
        ProjectRowButton* row = view->projectsTab()->projectRows().first();
        // The spy catches a click even if it had no visible effect; the depth and isDown() checks
        // cover the page and a button left pressed.
        QSignalSpy clicked(row, &QAbstractButton::clicked);
        swipeLeft(row);
        ASSERT_TRUE(view->model().projectToConfirmDelete().has_value());
        EXPECT_EQ(view->model().projectToConfirmDelete()->id, QStringLiteral("Garden"));
        EXPECT_EQ(clicked.count(), 0);
        EXPECT_EQ(view->depth(), 1);
        EXPECT_FALSE(row->isDown());
        // The row still opens on a plain click.
        view->model().cancelDeleteProject();
        // The pending deletion is cancelled first, so this click tests the row alone and shows
        // that the swipe has not left it deaf to clicks.
        QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_EQ(view->depth(), 2);
    }
    // Personal and starter rows share a widget type but lead to different actions, opening and
    // copying, so both go through the same swipe.
    for (const char* identifier : {"projects_button_templateRow", "projects_button_builtInTemplate"}) {
        SCOPED_TRACE(identifier);
        auto view = show(ProjectListModel::kTemplates);
        TemplatesTabModel& tabs = view->model().templates();
        const QList<TemplateRowButton*> rows = view->templatesTab()->rows(QString::fromLatin1(identifier));
        ASSERT_FALSE(rows.isEmpty());
        TemplateRowButton* row = rows.first();
        QSignalSpy clicked(row, &QAbstractButton::clicked);
        swipeLeft(row);
        // A personal template and a starter wait for confirmation in separate fields; either one
        // satisfies the check, as the loop serves both kinds.
        EXPECT_TRUE(tabs.templateToConfirmDelete().has_value() || tabs.starterTemplateToConfirmDelete().has_value());
        EXPECT_EQ(clicked.count(), 0);
        EXPECT_FALSE(tabs.selectedTemplate().has_value());
        EXPECT_FALSE(row->isDown());
        // Both are cancelled without asking which was pending.
        tabs.cancelDeleteTemplate();
        tabs.cancelHideStarter();
    }
    // Gives a copy started by mistake time to reach the store. The one template expected is the
    // one written at the top of the test.
    settle();
    EXPECT_EQ(store().templates().size(), 1) << "no personal copy of a starter was saved";
}

// Done while the first friend is being added: the sheet goes, the sharing
// goes on to its end, and the friend ends up a member.
TEST_F(ProjectListViewTest, ClosingTheNewProjectSheetMidAddStillAddsTheFriend)
{
    befriend(QStringLiteral("alice"), QStringLiteral("bob"));
    waitFor([&] { return store().friends().size() == 1; }, "friend");
    // Held by a plain pointer because the test deletes the sheet itself while sharing is still
    // under way; the guarded pointer confirms that it is gone.
    auto* sheet = new NewProjectView({alice->store.get(), alice->share.get(), &scheduler, &cloud->clock()});
    QPointer<NewProjectView> alive(sheet);
    sheet->show();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Trip"));
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    waitForProjects(1);
    // Copied out now: the model goes away with the sheet, and the id is needed later for the
    // document's path.
    const QString pid = sheet->model().createdProject()->id;
    MK_TRY_VERIFY(!sheet->friendRows().isEmpty());
    QTest::mouseClick(sheet->friendRows().first(), Qt::LeftButton);
    // Proves that the add has begun and not yet ended when the sheet is closed, which is the case
    // under test.
    ASSERT_EQ(sheet->model().addingFriendId(), std::optional<QString>(QStringLiteral("bob")));
    auto* done = sheet->findChild<QPushButton*>(QStringLiteral("newProject_button_done"));
    ASSERT_TRUE(done);
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    // The presenter lets go of a closed sheet.
    delete sheet;
    ASSERT_TRUE(alive.isNull());

    // Reads the stored document and not the sheet, which no longer exists. A missing document,
    // field or array counts as zero members, so the wait below keeps polling.
    const auto members = [&] {
        const auto info = stored("mk_shared_projects/" + pid + "/meta/info");
        const docdb::Value* ids = info ? info->value(QStringLiteral("memberIds")) : nullptr;
        return ids && ids->asArray() ? ids->asArray()->size() : size_t(0);
    };
    waitFor(
        [&] {
            // The scheduler is moved by hand, so a delay in the sharing steps ends only when it is
            // advanced. Doing this on each poll lets several delays in a row run out. The two
            // members are the owner and the friend.
            scheduler.advance(NewProjectModel::kShareSettleMs);
            return members() == 2;
        },
        "Bob added after the sheet closed");
}

TEST_F(ProjectListViewTest, NewProjectSheetSuggestsRingsAndCreates)
{
    NewProjectView sheet({alice->store.get(), alice->share.get(), &scheduler, &cloud->clock()});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Checked again in step two, which shows other controls than this one.
    EXPECT_TRUE(heardInWords(&sheet));
    // Without a name Create stays disabled; it is checked again as enabled once the name and
    // choices are in.
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    QTest::keyClicks(sheet.nameField(), QStringLiteral("Dog walking"));
    const QList<IconChoiceButton*> suggested = sheet.suggestedButtons();
    // This name yields two suggestions, the paw first and the walking figure second, so clicking
    // index 1 must select the latter.
    ASSERT_EQ(suggested.size(), 2);
    EXPECT_EQ(suggested[0]->symbol(), QStringLiteral("pawprint.fill"));
    QTest::mouseClick(suggested[1], Qt::LeftButton);
    EXPECT_EQ(sheet.model().selectedIcon(), QStringLiteral("figure.walk"));
    const auto swatches = sheet.findChildren<ColorSwatchButton*>(QStringLiteral("newProject_button_color"));
    // The swatch for no colour has its own object name and is not among the thirteen. Index 5 is
    // teal, so a change in the order of the named colours fails here.
    ASSERT_EQ(swatches.size(), 13);
    QTest::mouseClick(swatches[5], Qt::LeftButton);
    EXPECT_EQ(sheet.model().selectedColor(), std::optional<QString>(QStringLiteral("teal")));
    EXPECT_TRUE(swatches[5]->isSelected());
    EXPECT_FALSE(sheet.findChild<ColorSwatchButton*>(QStringLiteral("newProject_button_colorNone"))->isSelected());
    ASSERT_TRUE(sheet.createButton()->isEnabled());
    QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.model().step(), 2);
    EXPECT_NE(sheet.findChild<QWidget*>(QStringLiteral("newProject_button_back")), nullptr);
    waitForProjects(1);
    EXPECT_TRUE(heardInWords(&sheet)) << "the sharing step";
}

// The sharing step confirms the project as made: its card's disc wears the
// colour picked in the first step, the accent only when none was picked.
// Without friends it points to where friends are added in this app.
TEST_F(ProjectListViewTest, TheSharingStepsCardWearsThePickedColourAndPointsToTheSidebarsFriends)
{
    // Each case sets the colour on the model and names the disc colour expected from it, one for
    // each way a choice can be stored: named, custom or absent.
    struct Case {
        const char* name;
        std::function<void(NewProjectModel&)> pick;
        QColor disc;
    };
    const Case cases[] = {
        {"teal swatch", [](NewProjectModel& m) { m.setSelectedColor(QStringLiteral("teal")); },
         *colorFromName(QStringLiteral("teal"))},
        {"custom colour", [](NewProjectModel& m) { m.setCustomColor(QColor(0xC0, 0x40, 0x10)); },
         QColor(0xC0, 0x40, 0x10)},
        {"no colour", [](NewProjectModel& m) { m.setSelectedColor(std::nullopt); },
         colorFromHex(palette(AppTheme::stellar).accent)},
    };
    // If teal equalled the accent, a card that ignored the choice would still pass the first case.
    ASSERT_NE(cases[0].disc, cases[2].disc) << "the picked colour must differ from the accent";
    for (qsizetype i = 0; i < std::ssize(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A fresh sheet per case, so no colour carries over from the case before.
        NewProjectView sheet({alice->store.get(), alice->share.get(), &scheduler, &cloud->clock()});
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClicks(sheet.nameField(), QStringLiteral("Trip"));
        c.pick(sheet.model());
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
        ASSERT_EQ(sheet.model().step(), 2);
        // Left of the symbol, inside the 48-point disc.
        EXPECT_EQ(sheet.cardIcon()->pixmap().toImage().pixelColor(4, 24).rgb(), c.disc.rgb());

        QWidget* empty = sheet.findChild<QWidget*>(QStringLiteral("newProject_emptyFriends"));
        ASSERT_TRUE(empty);
        QStringList texts;
        // Ends up as the last label with text. The comparison of all texts below also fixes which
        // label that is: the sentence, not the heading.
        QLabel* hint = nullptr;
        for (QLabel* label : empty->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << (hint = label)->text();
        EXPECT_EQ(
            texts,
            (QStringList{QStringLiteral("No friends yet"),
                         QStringLiteral("Add friends from the Friends section in the sidebar to share projects.")}));
        // The hint does not depend on the picked colour, so one case is enough for the mode
        // changes and pictures.
        if (i == 0) {
            // The hint keeps to the mode when it changes while it shows.
            for (AppearanceMode mode : allAppearanceModes()) {
                // The mode is set on the sheet, not on the label, so the hint has to pick up the
                // new colour through its surroundings.
                setEnvironmentAppearanceMode(&sheet, mode);
                EXPECT_EQ(hint->palette().color(QPalette::WindowText), ColorRoles::of(&sheet).secondaryText())
                    << rawValue(mode).toStdString();
            }
            shootInEachMode(&sheet, QStringLiteral("new-project-share-empty"));
        }
        // The cases share one store and each adds a project: one after the first, three after the
        // last. Waiting here lets each creation land before its sheet is destroyed.
        waitForProjects(i + 1);
    }
}

// Without suggestions the block is absent and nothing takes its place: the
// icon grid follows the "Icon" header at the section's spacing; suggestions
// push it down by their block, and it comes back when they go.
TEST_F(ProjectListViewTest, NewProjectSuggestionsTakeRoomOnlyWhileShown)
{
    NewProjectView sheet({alice->store.get(), alice->share.get(), &scheduler, &cloud->clock()});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Collected while the name is still empty, so the first entry is the grid's own first icon and
    // not a suggestion.
    const auto grid = sheet.findChildren<IconChoiceButton*>(QStringLiteral("newProject_button_icon"));
    ASSERT_FALSE(grid.isEmpty());
    IconChoiceButton* first = grid.first();
    SectionTitle* header = nullptr;
    for (SectionTitle* title : sheet.findChildren<SectionTitle*>())
        if (title->title().compare(QStringLiteral("Icon"), Qt::CaseInsensitive) == 0)
            header = title;
    ASSERT_NE(header, nullptr);
    // Measures from the header's bottom edge to the top of the first grid icon, both mapped to the
    // sheet because they may have different parents. A bottom at 100 and a top at 108 would give
    // 8.
    const auto gap = [&] {
        return first->mapTo(&sheet, QPoint(0, 0)).y() - header->mapTo(&sheet, QPoint(0, header->height())).y();
    };
    settle();
    EXPECT_TRUE(sheet.suggestedButtons().isEmpty());
    // Kept as the baseline for both later checks: the gap must grow with suggestions and return to
    // this exact value.
    const int empty = gap();
    EXPECT_GE(empty, 0);
    EXPECT_LE(empty, 12) << "no empty room under the header";
    shootInEachMode(&sheet, QStringLiteral("new-project-unnamed"));

    QTest::keyClicks(sheet.nameField(), QStringLiteral("Dog walking"));
    settle();
    ASSERT_EQ(sheet.suggestedButtons().size(), 2);
    // At least one button's height more, which is the least a row of suggestions needs; spacing
    // may add to it.
    EXPECT_GE(gap(), empty + IconChoiceButton::kSize) << "suggestions take their room";
    shootInEachMode(&sheet, QStringLiteral("new-project-suggested"));

    // Select all and delete, as a person would clear the field, so the change passes through the
    // same edit handling as typing.
    QTest::keyClick(sheet.nameField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(sheet.nameField(), Qt::Key_Backspace);
    settle();
    // The buttons may be destroyed or merely hidden. Hidden ones could still hold their room in
    // the layout, which the gap check that follows would reveal.
    EXPECT_TRUE(sheet.suggestedButtons().isEmpty() || !sheet.suggestedButtons().first()->isVisible());
    EXPECT_EQ(gap(), empty) << "suggestions gone";
}

// The custom colour is drawn as a colour well, never as a copy of the named
// blue it starts with.
TEST_F(ProjectListViewTest, NewProjectCustomColourNeverLooksLikeANamedOne)
{
    NewProjectView sheet({alice->store.get(), alice->share.get(), &scheduler, &cloud->clock()});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    settle();
    auto* custom = sheet.findChild<QWidget*>(QStringLiteral("newProject_picker_customColor"));
    ASSERT_NE(custom, nullptr);
    // Grabbed once as drawn, then compared pixel by pixel with each named swatch; the tooltip
    // tells which one matched.
    const QImage well = custom->grab().toImage();
    for (QWidget* named : sheet.findChildren<QWidget*>(QStringLiteral("newProject_button_color")))
        EXPECT_NE(named->grab().toImage(), well) << named->toolTip().toStdString();
    // Samples the row of pixels at half height, skipping translucent and greyish ones. Dividing by
    // 30 sorts hues 0 to 359 into twelve buckets, so 215 falls in 7 and 235 also in 7. Slight
    // shades of one blue thus stay in a bucket or two, while a ring of hues fills three or more.
    QSet<int> hues;
    for (int x = 0; x < well.width(); ++x)
        if (const QColor c = well.pixelColor(x, well.height() / 2); c.alpha() == 255 && c.hsvSaturation() > 100)
            hues.insert(c.hsvHue() / 30);
    EXPECT_GE(hues.size(), 3) << "a ring of hues around the colour";
}

} // namespace
} // namespace mk::test

namespace mk::test {
namespace {

// From the sidebar, the templates tab opens the real template editor over
// the signed-in user's store, for a new template and for a chosen one.
TEST_F(ProjectListViewTest, SidebarTemplatesTabOpensTheTemplateEditor)
{
    putTemplate("mine", 0);
    waitFor([&] { return store().templates().size() == 1; }, "template");
    // The shell gets a fake store for its own needs, while the templates come from the signed-in
    // user's store assigned below. These locals are declared before the sidebar, so they are
    // destroyed after it.
    FakeShellStore shellStore;
    MacNavModel nav;
    auto shellLog = quietLog(*alice->settings);
    ShellServices services{nullptr, nullptr, &shellStore, &nav, alice->settings.get(), shellLog.get()};
    services.firestore = alice->store.get();
    services.share = alice->share.get();
    services.alerts = &alerts;
    services.confirmations = &confirmations;
    services.sheets = &sheets;
    services.scheduler = &scheduler;
    MacSidebarRootView sidebar(services);
    sidebar.resize(900, 700);
    sidebar.show();
    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    nav.setSelection(MacSidebarItem::templates);
    // The cast gives null if the selection led to another kind of screen, which the assertion then
    // reports.
    auto* list = qobject_cast<ProjectListView*>(sidebar.detailScreen());
    ASSERT_NE(list, nullptr);

    // Setting the flag on the model is enough to open the sheet. The editor for a new template has
    // no base template, unlike the one opened further down.
    list->model().templates().setShowingNewTemplate(true);
    auto* fresh = sheets.open<TemplateDetailSheet>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->model().baseTemplate().has_value());
    fresh->reject();
    // The closed sheet must be gone before the next one opens, or open() could hand back the old
    // editor.
    MK_TRY_VERIFY_WITH_TIMEOUT(sheets.sheets.last().isNull(), 2000);

    list->model().templates().setSelectedTemplate(store().templates()[0]);
    auto* chosen = sheets.open<TemplateDetailSheet>();
    ASSERT_NE(chosen, nullptr);
    ASSERT_TRUE(chosen->model().baseTemplate().has_value());
    EXPECT_EQ(chosen->model().baseTemplate()->id, store().templates()[0].id);
}

// One store change on a shown tab: what it writes, when it has landed, and
// which rows it should build, delete or give new content. Rows it leaves
// alone must stay the same widgets.
struct RowStep {
    // Steps run in order on one tab, so each starts from the rows the previous one left. The
    // counts default to zero, which makes a step without them a demand that no row is touched and
    // no change is announced.
    const char* name;
    std::function<void()> write;
    std::function<bool()> landed;
    int built = 0;
    int deleted = 0;
    int updated = 0;
};

// Works for project and template tabs alike: the caller supplies the row type, a way to list the
// rows and the model that announces changes. An assertion that fails in here ends this helper and
// the remaining steps, but not the calling test.
template <typename Row, typename Tab>
void runRowSteps(Tab& tab, QObject& model, const std::function<QList<Row*>()>& rows, const QList<RowStep>& steps)
{
    for (const RowStep& step : steps) {
        SCOPED_TRACE(step.name);
        // Some of these pointers may refer to deleted rows after the write, so they are compared
        // as addresses and not followed.
        const QList<Row*> before = rows();
        const int updates = tab.rowUpdateCount();
        // The signal is named by string because the model arrives as a plain QObject, so any model
        // with contentChanged() will do. The spy must exist before the write.
        QSignalSpy announced(&model, SIGNAL(contentChanged()));
        step.write();
        ASSERT_TRUE(QTest::qWaitFor(step.landed, 5000));
        // The tab draws once per batch of changes, after the store's signals.
        QCoreApplication::processEvents();
        const QList<Row*> after = rows();
        const auto kept = std::count_if(before.cbegin(), before.cend(), [&](Row* r) { return after.contains(r); });
        // Counts rows that are the same widget as before. Deleting C from four rows must keep
        // three; building D beside three rows must keep all three and end with four.
        EXPECT_EQ(kept, before.size() - step.deleted);
        EXPECT_EQ(after.size(), before.size() + step.built - step.deleted);
        // Giving a new row its first content counts as an update as well, so a step that builds
        // one row and updates none moves the counter by one.
        EXPECT_EQ(tab.rowUpdateCount() - updates, step.updated + step.built);
        // True on both sides or false on both: a step that changes no row must stay silent, and
        // one that does must be announced.
        EXPECT_EQ(announced.isEmpty(), step.updated + step.built + step.deleted == 0);
    }
}

TEST_F(ProjectListViewTest, AStoreChangeUpdatesOnlyTheProjectRowsItChanges)
{
    putGroup("G1", 1);
    for (const char* id : {"A", "B", "C"})
        putProject(project(id, 0));
    waitFor([&] { return store().regularProjects().size() == 3 && store().projectGroups().size() == 1; }, "fixture");
    auto view = show(ProjectListModel::kProjects);
    ProjectsTabView& tab = *view->projectsTab();
    // Finds a row by the name it shows, null if there is none. The steps use this as their sign
    // that a change has reached the screen, so names must be unique among the rows.
    auto row = [&](const QString& name) -> ProjectRowButton* {
        for (ProjectRowButton* b : tab.projectRows())
            if (b->look().name == name)
                return b;
        return nullptr;
    };
    // A missing row gives -1, which cannot be mistaken for a project without tasks.
    auto count = [&](const QString& name) { return row(name) ? row(name)->look().count : -1; };
    // A move leaves the name as it was, so its arrival is read from the store and not from the
    // row.
    auto inGroup = [&](const char* id) {
        const auto& ps = store().regularProjects();
        return std::any_of(ps.cbegin(), ps.cend(), [&](const Project& p) { return p.id == id && p.groupId; });
    };
    // The steps capture these records by reference, so they are declared here to live until the
    // steps have run. The ids are those of the projects already stored, which makes each write a
    // change and not an addition.
    Project renamed = project("A", 0);
    renamed.name = QStringLiteral("Garden");
    Project moved = project("B", 0, QStringLiteral("G1"));
    // Same task id and same project as the task written by an earlier step; with the title alone
    // changed, the count on B stays at 1.
    MKTask retitled = makeTask(QStringLiteral("t1"), QStringLiteral("Water plants"), now());
    retitled.projectId = QStringLiteral("B");
    auto titled = [&](const char* title) {
        const auto& ts = store().tasks();
        return std::any_of(ts.cbegin(), ts.cend(), [&](const MKTask& t) { return t.title == title; });
    };
    Project deleted = project("C", 0);
    // A deletion is a write of the same record with this flag set; the row must leave the list all
    // the same.
    deleted.isDeleted = true;

    // The order matters: t1 must exist before it is retitled, and the inbox step waits for two
    // tasks because t1 is already there. D is added before C goes, so the rows number three, then
    // four, then three again.
    const QList<RowStep> steps = {
        {"a rename updates its row", [&] { putProject(renamed); }, [&] { return row("Garden") != nullptr; }, 0, 0, 1},
        {"a task counts on its project's row", [&] { putTask("mk_users/alice/tasks/", "t1", "B"); },
         [&] { return count("B") == 1; }, 0, 0, 1},
        {"a completed inbox task changes no row", [&] { putTask("mk_users/alice/tasks/", "t2", std::nullopt, true); },
         [&] { return store().tasks().size() == 2; }},
        {"a retitled task changes no row", [&] { put("mk_users/alice/tasks/t1", retitled.toFirestoreData()); },
         [&] { return titled("Water plants"); }},
        {"a new project builds one row", [&] { putProject(project("D", 1)); }, [&] { return row("D") != nullptr; }, 1},
        {"a move to another group keeps its row", [&] { putProject(moved); }, [&] { return inGroup("B"); }, 0, 0, 1},
        {"a deletion deletes one row", [&] { putProject(deleted); }, [&] { return row("C") == nullptr; }, 0, 1},
    };
    runRowSteps<ProjectRowButton>(
        tab, view->model(), [&] { return tab.projectRows(); }, steps);
    // The moved row sits under its new group, after the default group's rows.
    QStringList shown;
    for (const ProjectSection& s : view->model().projectsTab().sections)
        for (const ProjectRowData& r : s.rows)
            shown << r.project.name;
    // Garden at position 0 and D at position 1 have no group and come first; B has moved to G1 and
    // follows them.
    EXPECT_EQ(shown, (QStringList{"Garden", "D", "B"}));
    ASSERT_EQ(tab.projectRows().size(), 3);
    // The kept row's reorder control names the project as it is now.
    auto* reorder = row("Garden")->parentWidget()->findChild<ReorderMenuButton*>();
    ASSERT_NE(reorder, nullptr);
    EXPECT_EQ(spokenName(reorder), QStringLiteral("Reorder Garden"));
    // The sections above come from the model; these positions show that the kept widgets were
    // really placed in that order on the tab.
    EXPECT_LT(row("Garden")->mapTo(&tab, QPoint()).y(), row("D")->mapTo(&tab, QPoint()).y());
    EXPECT_LT(row("D")->mapTo(&tab, QPoint()).y(), row("B")->mapTo(&tab, QPoint()).y());
}

TEST_F(ProjectListViewTest, AStoreChangeUpdatesOnlyTheTemplateRowsItChanges)
{
    for (const char* id : {"T1", "T2"})
        putTemplate(id, 0);
    waitFor([&] { return store().templates().size() == 2; }, "fixture");
    auto view = show(ProjectListModel::kTemplates);
    TemplatesTabView& tab = *view->templatesTab();
    auto rows = [&] { return tab.rows(QStringLiteral("projects_button_templateRow")); };
    auto row = [&](const QString& name) -> TemplateRowButton* {
        for (TemplateRowButton* b : rows())
            if (b->look().name == name)
                return b;
        return nullptr;
    };
    // Same id and position as the stored T1 with a new name, so the row has to be updated where it
    // is.
    TaskTemplate renamed = makeTemplate(QStringLiteral("T1"), QStringLiteral("Trip"), 0, now());
    // The project step waits on the store's projects, since nothing on this tab should show that
    // it has landed.
    const QList<RowStep> steps = {
        {"a rename updates its row", [&] { put("mk_users/alice/templates/T1", renamed.toFirestoreData()); },
         [&] { return row("Trip") != nullptr; }, 0, 0, 1},
        {"a project changes no template row", [&] { putProject(project("P", 0)); },
         [&] { return store().regularProjects().size() == 1; }},
        {"a new template builds one row", [&] { putTemplate("T3", 1); }, [&] { return row("T3") != nullptr; }, 1},
    };
    // The template tab's own model is watched here, so the unrelated project must not make it
    // announce a change.
    runRowSteps<TemplateRowButton>(tab, view->model().templates(), rows, steps);
    // Opening a kept row opens the template as it is now.
    QTest::mouseClick(row("Trip"), Qt::LeftButton);
    // The row was built for T1 and kept through the rename, so a template remembered from when it
    // was built would still carry the old name.
    ASSERT_TRUE(view->model().templates().selectedTemplate().has_value());
    EXPECT_EQ(view->model().templates().selectedTemplate()->name, QStringLiteral("Trip"));
}

} // namespace
} // namespace mk::test
