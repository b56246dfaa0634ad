/*
 * Shows the main window for a signed-in session, asks for a size far below what it can use, and
 * checks the size it settles for against both the window's own minimum and the sidebar's hint. It
 * then checks that the title buttons keep their full width and that the last sidebar row can be
 * scrolled into view. The fixture holds the services as members, so they outlive the window, which
 * is local to the test.
 */
#include "session/AuthService.h"
#include "store/StoreTest.h"
#include "support/ComponentFakes.h"
#include "support/ModeShots.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"
#include "support/WaitUntil.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SidebarRowButton.h"
#include "ui/today/TodayTitleToggle.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// However small the user drags it, the window keeps the room its screen
// needs, and the sidebar's rows stay reachable by scrolling.
class MainWindowSizeTest : public StoreTest {
protected:
    Settings settings;
    AuthService auth{AuthService::Services{}};
    RecordingAccountSession account;
    FakeShellStore shellStore;
    MacNavModel nav;
    RecordingAlertPresenter alerts;
    ManualScheduler time;
};

TEST_F(MainWindowSizeTest, TheWindowKeepsWhatItsScreenNeedsAndTheSidebarScrolls)
{
    Session& ann = listening(QStringLiteral("ann"));
    auth.setAuthState(AuthState::signedIn({"ann", {}, {}}));
    ShellServices services{&auth, &account, &shellStore, &nav, &settings, log.get()};
    services.firestore = ann.store.get();
    services.alerts = &alerts;
    services.scheduler = &time;
    MainWindow window(services);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* sidebar = window.findChild<MacSidebarRootView*>();
    ASSERT_NE(sidebar, nullptr);
    // The title buttons may appear only after the window is exposed. Without this wait the loop
    // over them below could run on an empty list and pass without checking a single one.
    MK_TRY_VERIFY(!window.findChildren<TodayTitleButton*>().isEmpty());

    // A request only: Qt raises a resize to the widget's minimum size, so the checks below read
    // the size that results.
    window.resize(300, 200);
    UiDriver::settle();
    EXPECT_GE(window.minimumWidth(), MainWindow::kMinimumSize.width());
    EXPECT_GE(window.minimumHeight(), MainWindow::kMinimumSize.height());
    EXPECT_GE(window.width(), sidebar->minimumSizeHint().width());
    EXPECT_GE(window.height(), sidebar->minimumSizeHint().height());
    // "Today" and "Inbox" read whole.
    for (TodayTitleButton* title : window.findChildren<TodayTitleButton*>())
        EXPECT_GE(title->width(), title->sizeHint().width()) << title->text().toStdString();

    // At the smallest height the rows scroll: the last one can be reached.
    auto* list = window.findChild<QScrollArea*>(QStringLiteral("mac_sidebar_list"));
    ASSERT_NE(list, nullptr);
    SidebarRowButton* settingsRow = sidebar->row(MacSidebarItem::settings);
    ASSERT_NE(settingsRow, nullptr);
    // Maps the row into viewport coordinates on each call, so it gives a fresh answer after
    // scrolling. A row cut off at an edge counts as not shown.
    const auto shown = [&] {
        const QRect r(settingsRow->mapTo(list->viewport(), QPoint(0, 0)), settingsRow->size());
        return list->viewport()->rect().contains(r);
    };
    // If the row already fits at this height there is nothing to scroll, and no bar is demanded.
    if (!shown()) {
        EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << "rows out of sight show a bar";
        list->ensureWidgetVisible(settingsRow);
        EXPECT_TRUE(shown());
    }
    shootInEachMode(&window, QStringLiteral("main-window-smallest"));
}

} // namespace
} // namespace mk::test
