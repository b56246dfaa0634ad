#include "ProjectListWorld.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "ui/components/BusySpinner.h"
#include "ui/projects/FriendRequestCard.h"
#include "ui/projects/NewProjectPieces.h"
#include "ui/projects/NewProjectView.h"
#include "ui/projects/ProjectListView.h"
#include "ui/projects/ProjectRowButton.h"
#include "ui/projects/ProjectsTabView.h"
#include "ui/projects/TemplatesTabView.h"
#include "ui/templates/TemplateDetailSheet.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/navigation/MacNavModel.h"
#include "support/ShellFakes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace mk::test {
namespace {

class ProjectListViewTest : public ProjectListWorld {
protected:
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

    template <typename W = QWidget>
    static QList<W*> named(const QWidget& root, const char* identifier)
    {
        QList<W*> out;
        for (W* w : root.findChildren<W*>(QString::fromLatin1(identifier)))
            if (w->accessibleName() == QString::fromLatin1(identifier))
                out << w;
        return out;
    }

    RecordingSheetPresenter sheets;
    RecordingAlertPresenter alerts;
    AnsweringConfirmationPresenter confirmations;
    ManualScheduler scheduler;
};

TEST_F(ProjectListViewTest, PinnedProjectsTabCarriesItsControlsAndOpensAProject)
{
    putGroup("G1", 1);
    putProject(project("Garden", 0));
    putProject(project("Work", 0, QStringLiteral("G1")));
    put("mk_friend_requests/r1", request("r1", "bob", "alice"));
    waitFor([&] { return store().regularProjects().size() == 2 && store().pendingFriendRequests().size() == 1
                         && store().projectGroups().size() == 1; }, "fixture");
    auto view = show(ProjectListModel::kProjects);
    for (const char* id : {"projects_title", "projects_button_share", "projects_button_search", "projects_button_inbox",
                           "projects_button_newProject", "projects_button_newGroup", "projects_button_editGroup",
                           "projects_button_acceptFriendRequest", "projects_button_declineFriendRequest"})
        EXPECT_EQ(named(*view, id).size(), 1) << id;
    EXPECT_EQ(named(*view, "projects_button_projectRow").size(), 2);
    EXPECT_EQ(named(*view, "projects_button_reorderProject").size(), 2);
    EXPECT_TRUE(named(*view, "projects_button_recentlyDeleted").isEmpty());
    EXPECT_TRUE(named(*view, "projects_button_projectsTab").isEmpty());

    // A rename updates the row in place: no rebuild of the column.
    const int rebuilds = view->projectsTab()->rebuildCount();
    Project renamed = project("Garden", 0);
    renamed.name = QStringLiteral("Back garden");
    putProject(renamed);
    QTRY_VERIFY_WITH_TIMEOUT(view->projectsTab()->projectRows().first()->look().name == QStringLiteral("Back garden"), 5000);
    EXPECT_EQ(view->projectsTab()->rebuildCount(), rebuilds);

    // Opening a project pushes its page; the back control and Alt+Left pop.
    QTest::mouseClick(view->projectsTab()->projectRows().first(), Qt::LeftButton);
    ASSERT_EQ(view->depth(), 2);
    auto* title = view->stack()->currentWidget()->findChild<QLabel*>(QStringLiteral("projectDetail_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Back garden"));
    QTest::keyClick(view->stack()->currentWidget(), Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 2000);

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
    QWidget* row = named(*view, "projects_button_newProject").value(0);
    ASSERT_NE(row, nullptr);
    const int middle = row->height() / 2;
    for (const auto& [where, point] : {std::pair{"text", QPoint(60, middle)}, std::pair{"symbol", QPoint(27, middle)},
                                       std::pair{"end of text", QPoint(120, middle)},
                                       std::pair{"after the text", QPoint(row->width() - 20, middle)}}) {
        QTest::mouseClick(row, Qt::LeftButton, {}, point);
        QPointer<NewProjectView> sheet = sheets.open<NewProjectView>();
        ASSERT_NE(sheet, nullptr) << where;
        sheet->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet && !view->model().showingNewProject(), 2000);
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
    FriendRequestCard* first = cards[0]->request().id == "r1" ? cards[0] : cards[1];
    FriendRequestCard* second = first == cards[0] ? cards[1] : cards[0];
    EXPECT_EQ(first->message()->text(), QStringLiteral("bob wants to be your friend"));

    faults->failNextCommit(QStringLiteral("mk_friend_requests/r1"), docdb::Error::unavailable("offline"));
    QTest::mouseClick(first->acceptButton(), Qt::LeftButton);
    EXPECT_TRUE(first->spinner()->isVisible());
    EXPECT_FALSE(first->acceptButton()->isVisible());
    EXPECT_TRUE(second->acceptButton()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!view->model().processingRequestIds().contains("r1"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(first->acceptButton()->isVisible(), 2000);
    EXPECT_FALSE(first->spinner()->isVisible());
    EXPECT_EQ(store().pendingFriendRequests().size(), 2);
}

TEST_F(ProjectListViewTest, PinnedTemplatesTabListsStartersAndConfirmsBeforeDeleting)
{
    putTemplate("mine", 0);
    waitFor([&] { return store().templates().size() == 1; }, "template");
    auto view = show(ProjectListModel::kTemplates);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("projects_title"))->text(), QStringLiteral("Templates"));
    ASSERT_NE(view->templatesTab(), nullptr);
    EXPECT_EQ(named(*view, "projects_button_builtInTemplate").size(), 5);
    EXPECT_EQ(named(*view, "projects_button_templateRow").size(), 1);
    EXPECT_EQ(named(*view, "projects_button_reorderTemplate").size(), 1);
    for (const char* id : {"projects_button_createTemplate", "projects_button_newTemplateGroup",
                           "projects_button_editStarterTemplateGroup"})
        EXPECT_EQ(named(*view, id).size(), 1) << id;

    view->model().templates().requestDelete(store().templates()[0]);
    ASSERT_EQ(confirmations.asked.size(), 1);
    EXPECT_EQ(confirmations.asked[0].request.title, QStringLiteral("Delete Template"));
    EXPECT_EQ(confirmations.asked[0].request.message, QStringLiteral("Are you sure you want to delete this template?"));
    confirmations.answer(false);
    EXPECT_FALSE(view->model().templates().templateToConfirmDelete().has_value());
    EXPECT_TRUE(store().undoActions().isEmpty());
}

TEST_F(ProjectListViewTest, NewProjectSheetSuggestsRingsAndCreates)
{
    NewProjectView sheet({alice->store.get(), alice->share.get(), &scheduler, &cloud->clock()});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    QTest::keyClicks(sheet.nameField(), QStringLiteral("Dog walking"));
    const QList<IconChoiceButton*> suggested = sheet.suggestedButtons();
    ASSERT_EQ(suggested.size(), 2);
    EXPECT_EQ(suggested[0]->symbol(), QStringLiteral("pawprint.fill"));
    QTest::mouseClick(suggested[1], Qt::LeftButton);
    EXPECT_EQ(sheet.model().selectedIcon(), QStringLiteral("figure.walk"));
    const auto swatches = sheet.findChildren<ColorSwatchButton*>(QStringLiteral("newProject_button_color"));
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
    auto* list = qobject_cast<ProjectListView*>(sidebar.detailScreen());
    ASSERT_NE(list, nullptr);

    list->model().templates().setShowingNewTemplate(true);
    auto* fresh = sheets.open<TemplateDetailSheet>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->model().baseTemplate().has_value());
    fresh->reject();
    QTRY_VERIFY_WITH_TIMEOUT(sheets.sheets.last().isNull(), 2000);

    list->model().templates().setSelectedTemplate(store().templates()[0]);
    auto* chosen = sheets.open<TemplateDetailSheet>();
    ASSERT_NE(chosen, nullptr);
    ASSERT_TRUE(chosen->model().baseTemplate().has_value());
    EXPECT_EQ(chosen->model().baseTemplate()->id, store().templates()[0].id);
}

} // namespace
} // namespace mk::test
