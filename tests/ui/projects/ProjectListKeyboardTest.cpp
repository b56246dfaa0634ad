/*
 * Walks the project list screen with Tab and Shift+Tab in a shown, active window and compares the
 * object names of the widgets that take focus with an expected order. Records are written first
 * and awaited in the store, then the view is built over the fixture's services, and the walk
 * begins from a control that has been given focus. One test loops over key presses itself; the
 * parameterised one leaves that to walkByTab and repeats the walk for two tabs in three appearance
 * modes.
 */
#include "ProjectListWorld.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ShellFakes.h"
#include "ui/KeyboardWalk.h"
#include "ui/projects/ProjectListView.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <ostream>

namespace mk::test {
namespace {

class ProjectListByKeyboard : public ProjectListWorld {
protected:
    // The view is handed raw pointers to these four. They belong to the fixture, so they outlive a
    // view held by a test body.
    RecordingSheetPresenter sheets;
    RecordingAlertPresenter alerts;
    AnsweringConfirmationPresenter confirmations;
    ManualScheduler scheduler;

    // Returns before the window is known to be active, so a caller must wait for that before it
    // moves focus. The mode is set ahead of show(), which means the first paint already uses it.
    std::unique_ptr<ProjectListView> showView(AppearanceMode mode)
    {
        ProjectListView::Services s;
        s.model = {alice->store.get(), alice->share.get(), nullptr, alice->settings.get(), &cloud->clock()};
        s.rows.store = alice->store.get();
        s.rows.settings = alice->settings.get();
        s.rows.sheets = &sheets;
        s.rows.scheduler = &scheduler;
        s.alerts = &alerts;
        s.confirmations = &confirmations;
        // With no mode given the screen keeps its title toggle, which the templates cases click to
        // change tab.
        auto view = std::make_unique<ProjectListView>(std::move(s), std::nullopt);
        setEnvironmentAppearanceMode(view.get(), mode);
        view->resize(720, 900);
        view->show();
        view->activateWindow();
        return view;
    }
};

// With the keyboard alone: once round the screen, Tab reaches every row
// from the top down and never stops on the scrolling list itself, which
// holds nothing a person could act on.
TEST_F(ProjectListByKeyboard, TabReachesEveryRowAndNeverStopsOnTheListItself)
{
    ProjectListView::Services s;
    s.model = {alice->store.get(), alice->share.get(), nullptr, alice->settings.get(), &cloud->clock()};
    s.rows.store = alice->store.get();
    s.rows.settings = alice->settings.get();
    s.rows.sheets = &sheets;
    s.rows.scheduler = &scheduler;
    s.alerts = &alerts;
    s.confirmations = &confirmations;
    ProjectListView view(std::move(s), std::nullopt);
    view.resize(720, 900);
    view.show();
    view.activateWindow();
    // Keyboard focus follows the active window; without this wait hasFocus() below could stay
    // false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* share = view.findChild<QWidget*>(QStringLiteral("projects_button_share"));
    ASSERT_TRUE(share);
    share->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->hasFocus(); }));

    // Once round the screen, back to where it started.
    QStringList reached{share->objectName()};
    // Twelve presses bound the walk if focus never comes back to the share button. Reaching the
    // bound is no failure in itself; the checks on the collected names decide.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        // The next press is sent to the focused widget, so a lost focus has to end the test here.
        ASSERT_TRUE(at);
        if (at == share)
            break;
        reached << at->objectName();
    }
    EXPECT_FALSE(reached.contains(QStringLiteral("projects_scroll"))) << reached.join(u' ').toStdString();
    // The rows, from the top down.
    QStringList rows = reached.filter(QRegularExpression(QStringLiteral("inbox|newProject|newGroup")));
    // filter() keeps order and duplicates, so a row reached late, twice or not at all fails.
    EXPECT_EQ(rows, (QStringList{"projects_button_inbox", "projects_button_newProject", "projects_button_newGroup"}));
}

struct ProjectsScreenCase {
    const char* name;
    AppearanceMode mode;
    bool templates;
    // The screen's controls as they read: the title toggle, the toolbar,
    // the rows from the top down and the link under the list.
    QStringList readingOrder;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const ProjectsScreenCase& c, std::ostream* out)
{
    *out << c.name;
}

// Expects exactly one stored project, which gives one row and one reorder control.
const QStringList kProjectsTab{"projects_button_projectsTab",    "projects_button_templatesTab",
                               "projects_button_share",          "projects_button_search",
                               "projects_button_inbox",          "projects_button_projectRow",
                               "projects_button_reorderProject", "projects_button_newProject",
                               "projects_button_newGroup",       "projects_button_recentlyDeleted"};

// The result becomes part of the test's name, so each case needs a distinct one made of letters
// and digits.
std::string caseName(const ::testing::TestParamInfo<ProjectsScreenCase>& param)
{
    return param.param.name;
}

class ProjectsScreenByKeyboard : public ProjectListByKeyboard,
                                 public ::testing::WithParamInterface<ProjectsScreenCase> {};

// Tab walks the whole screen in reading order, once round, with the ring
// on each control it reaches; Shift+Tab walks it back the same way.
TEST_P(ProjectsScreenByKeyboard, TabWalksTheScreenInReadingOrderWithTheRingOnEachControl)
{
    putProject(project(QStringLiteral("Garden"), 1));
    waitFor([&] { return store().projects().size() == 1; }, "project");
    auto view = showView(GetParam().mode);
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Looked up before the tab changes and used after it: the toggle stands in both reading orders
    // and must survive the switch.
    auto* first = view->findChild<QWidget*>(GetParam().readingOrder.first());
    ASSERT_TRUE(first);
    if (GetParam().templates) {
        QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("projects_button_templatesTab")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->findChild<QWidget*>(QStringLiteral("templates_tab")); }));
    }
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }));

    const QStringList& order = GetParam().readingOrder;
    // Four more than the expected stops: 14 for the ten of the projects tab, 17 for the thirteen
    // of the templates tab.
    const KeyboardWalk forth = walkByTab(first, int(order.size()) + 4);
    EXPECT_EQ(forth.reached, order);
    EXPECT_EQ(forth.withoutRing, QStringList{});

    // The walk starts on the first control either way, so that one stays in front and the rest
    // reverse: A B C becomes A C B.
    QStringList backwards{order.first()};
    for (qsizetype i = order.size() - 1; i > 0; --i)
        backwards << order[i];
    EXPECT_EQ(walkByTab(first, int(order.size()) + 4, true).reached, backwards);
}

// Object names repeat here, once for each starter row, since the walk records a name per stop. No
// row for a personal template is listed because the test stores none.
QStringList templatesTab()
{
    QStringList order{"projects_button_projectsTab", "projects_button_templatesTab", "projects_button_share",
                      "projects_button_search"};
    order << "projects_button_editStarterTemplateGroup";
    // The starter templates, each a row.
    for (int i = 0; i < 5; ++i)
        order << "projects_button_builtInTemplate";
    order << "projects_button_createTemplate"
          << "projects_button_newTemplateGroup";
    order << "projects_button_recentlyDeleted";
    return order;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProjectsScreenByKeyboard,
    ::testing::Values(ProjectsScreenCase{"DarkProjects", AppearanceMode::dark, false, kProjectsTab},
                      ProjectsScreenCase{"MediumProjects", AppearanceMode::medium, false, kProjectsTab},
                      ProjectsScreenCase{"LightProjects", AppearanceMode::light, false, kProjectsTab},
                      ProjectsScreenCase{"DarkTemplates", AppearanceMode::dark, true, templatesTab()},
                      ProjectsScreenCase{"MediumTemplates", AppearanceMode::medium, true, templatesTab()},
                      ProjectsScreenCase{"LightTemplates", AppearanceMode::light, true, templatesTab()}),
    caseName);

} // namespace
} // namespace mk::test
