#include "ProjectListWorld.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ShellFakes.h"
#include "ui/projects/ProjectListView.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

namespace mk::test {
namespace {

class ProjectListByKeyboard : public ProjectListWorld {
protected:
    RecordingSheetPresenter sheets;
    RecordingAlertPresenter alerts;
    AnsweringConfirmationPresenter confirmations;
    ManualScheduler scheduler;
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* share = view.findChild<QWidget*>(QStringLiteral("projects_button_share"));
    ASSERT_TRUE(share);
    share->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->hasFocus(); }));

    // Once round the screen, back to where it started.
    QStringList reached{share->objectName()};
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        ASSERT_TRUE(at);
        if (at == share)
            break;
        reached << at->objectName();
    }
    EXPECT_FALSE(reached.contains(QStringLiteral("projects_scroll"))) << reached.join(u' ').toStdString();
    // The rows, from the top down.
    QStringList rows = reached.filter(QRegularExpression(QStringLiteral("inbox|newProject|newGroup")));
    EXPECT_EQ(rows, (QStringList{"projects_button_inbox", "projects_button_newProject", "projects_button_newGroup"}));
}

} // namespace
} // namespace mk::test
