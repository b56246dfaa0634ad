/*
 * Starts the complete application for each test and acts on it as a user would, through menu
 * actions, key presses, notification answers and window closing. Sign-in is imitated by setting
 * the auth state directly, and the effects are read back from the windows, the navigation model,
 * the settings and the events that reached the test's identity server. The main window can be
 * destroyed and made again while the application object and its menu commands live on, so tests
 * ask the application for the window anew after each close.
 */
#include "app/MarrowickMacApp.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "session/AuthService.h"
#include "store/NotificationService.h"
#include "support/TempDir.h"
#include "ui/components/WheelFocusGuard.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/QuickAddModel.h"
#include "updater/UpdaterService.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace mk;

// The whole application object on local mode, with its identity server in
// the test so what start-up sends there can be read back.
class MarrowickMacAppTest : public test::TempDirTest {
protected:
    // The identity server must listen before its base URL is handed to the app. The older version
    // 1.0.0 is stored before start, so that launching as 1.1.0 counts as an update; the
    // post-install test depends on this.
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(identity.listen());
        Settings::standard().set(UpdaterService::kLastKnownVersionKey, QStringLiteral("1.0.0"));
        app = std::make_unique<MarrowickMacApp>(MarrowickMacApp::Options{
            QStringLiteral("1.1.0"), QStringLiteral("7"), path(QStringLiteral("backend")), identity.baseUrl()});
        app->start();
    }

    // Needs an open main window, and reads the menu bar of whichever window is current, so it also
    // serves after a reopening.
    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction* a : app->mainWindow()->menuBar()->actions())
            titles << a->text();
        return titles;
    }

    // Searches below the main window only and gives null when nothing there has that object name.
    QAction* item(const QString& id) const { return app->mainWindow()->findChild<QAction*>(id); }

    IdentityServer identity;
    // Declared after the server so that the app is destroyed first, while the server it talks to
    // still exists.
    std::unique_ptr<MarrowickMacApp> app;
};

TEST_F(MarrowickMacAppTest, MenuBarHoldsTheCommandsWithShortcutsEnabledOnlyWhileSignedIn)
{
    ASSERT_TRUE(app->mainWindow());
    EXPECT_EQ(menuTitles(), (QStringList{"File", "Go", "Help"}));

    struct Case {
        QString id;
        QString title;
        QKeySequence shortcut;
    };
    // An empty key sequence states that the command must have no shortcut, as for Export Tasks and
    // Settings.
    const Case commands[] = {
        {"menu_newTask", "New Task", QKeySequence("Ctrl+N")},
        {"menu_newProject", "New Project", QKeySequence("Ctrl+Shift+N")},
        {"menu_newTemplate", "New Template", QKeySequence("Ctrl+Alt+N")},
        {"menu_exportTasks", "Export Tasks\u2026", QKeySequence()},
        {"menu_search", "Search", QKeySequence("Ctrl+F")},
        {"menu_go_today", "Today", QKeySequence("Ctrl+1")},
        {"menu_go_templates", "Templates", QKeySequence("Ctrl+T")},
        {"menu_go_settings", "Settings", QKeySequence()},
    };
    MenuCommands* menu = app->menuCommands();
    ASSERT_TRUE(menu);
    for (const Case& c : commands) {
        QAction* action = menu->action(c.id);
        ASSERT_TRUE(action) << c.id.toStdString();
        EXPECT_EQ(action->text(), c.title);
        EXPECT_EQ(action->shortcut(), c.shortcut) << c.id.toStdString();
        EXPECT_FALSE(action->isEnabled()) << c.id.toStdString();
        // An action can exist in MenuCommands without being placed anywhere; having no associated
        // object reveals that.
        EXPECT_FALSE(action->associatedObjects().isEmpty()) << c.id.toStdString() << " is in no menu";
    }
    ASSERT_TRUE(item("help"));
    EXPECT_EQ(item("help")->text(), "Marrowick Help");
    ASSERT_TRUE(item("checkForUpdates"));
    EXPECT_EQ(item("checkForUpdates")->text(), "Check for Updates\u2026");
    // No feed is configured in this build: the updater is inert.
    EXPECT_FALSE(item("checkForUpdates")->isEnabled());
    EXPECT_FALSE(app->quickAdd()->signedIn());

    // The same actions are checked again rather than looked up anew in a rebuilt menu, so enabling
    // has to follow the auth state in place.
    app->authService().setAuthState(AuthState::signedIn({"u1", {}, {}}));
    for (const Case& c : commands)
        EXPECT_TRUE(menu->action(c.id)->isEnabled()) << c.id.toStdString();
    EXPECT_TRUE(app->quickAdd()->signedIn());

    app->authService().setAuthState(AuthState::signedOut());
    EXPECT_FALSE(menu->action("menu_newTask")->isEnabled());
    EXPECT_FALSE(app->quickAdd()->signedIn());
}

// Every screen's value controls follow the one wheel rule from launch on.
TEST_F(MarrowickMacAppTest, StartPutsTheWheelRuleOnEveryControl)
{
    EXPECT_TRUE(WheelFocusGuard::isInstalled());
}

TEST_F(MarrowickMacAppTest, WithTheMainWindowClosedCtrlNReopensIt)
{
    app->mainWindow()->close();
    // The closed window is deleted through a deferred delete, which waits for the event loop.
    // Delivering it by hand makes the window go now; without this the next check could still find
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(app->mainWindow());
    ASSERT_TRUE(app->menuCommands());

    // Another window of the app is in front, as the quick-add panel is.
    QWidget panel;
    // Gives the panel the menu's actions, so that their shortcuts work while no main window exists
    // to hold them.
    app->menuCommands()->attachTo(&panel);
    panel.show();
    panel.activateWindow();
    // Shortcuts are matched against the active window, so the key presses must wait until the
    // panel is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    // Signed out, the shortcut does nothing; signed in (while the window is
    // closed) it opens the window on a new task. The stand-in session is not
    // real, so the press follows the sign-in at once, before the backend
    // answers for it.
    QTest::keyClick(&panel, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(app->mainWindow());
    app->authService().setAuthState(AuthState::signedIn({"u1", {}, {}}));
    QTest::keyClick(&panel, Qt::Key_N, Qt::ControlModifier);

    ASSERT_TRUE(app->mainWindow());
    // The token counts requests for a new task: one, although Ctrl+N was pressed twice, because
    // the signed-out press must not be kept and carried out later.
    EXPECT_EQ(app->macNav().newTaskToken(), 1);
    EXPECT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
    EXPECT_EQ(menuTitles(), (QStringList{"File", "Go", "Help"}));
}

TEST_F(MarrowickMacAppTest, AnsweringANotificationBringsTheMainWindowForward)
{
    // Emitting the shared center's signal stands in for the user's click, so no notification
    // server is needed.
    NotificationCenter& center = NotificationService::shared().center();
    // Behind another window of the app, and then closed altogether.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    emit center.answered(QStringLiteral("daily-digest-1"));
    EXPECT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));

    app->mainWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(app->mainWindow());
    emit center.answered(QStringLiteral("task-1"));
    // Reopening is given up to five seconds instead of being expected as soon as the signal
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->mainWindow() != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
}

TEST_F(MarrowickMacAppTest, PostInstallReportReachesAnalyticsThenTheMarkerIsWritten)
{
    // Tracked before analytics was set up, the events would not be mirrored
    // to the identity server at all.
    auto mirrored = [this](const std::string& event) {
        // A body without an "event" field reads as an empty string and so matches neither name
        // looked for.
        for (const auto& body : identity.appEvents())
            if (body.value("event", "") == event)
                return true;
        return false;
    };
    // Events arrive over the network in their own time, so both are awaited together for up to ten
    // seconds. The checks after it then name the one that is missing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mirrored("update_installed") && mirrored("app_updated"); }, 10000));
    EXPECT_TRUE(mirrored("update_installed"));
    EXPECT_TRUE(mirrored("app_updated"));
    // The stored version has moved from 1.0.0 to the running 1.1.0, so a next launch of the same
    // version has no update to report.
    EXPECT_EQ(Settings::standard().stringValue(UpdaterService::kLastKnownVersionKey), "1.1.0");
}

} // namespace

namespace {

TEST_F(MarrowickMacAppTest, SettingsOpensOneFixedSizeWindowSignedInOrNot)
{
    // Looked up below the application object, not the main window as item() does.
    QAction* settings = app->findChild<QAction*>(QStringLiteral("menu_settings"));
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->associatedObjects().isEmpty()) << "in the File menu";
    EXPECT_EQ(settings->text(), "Settings\u2026");
    EXPECT_EQ(settings->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_TRUE(settings->isEnabled()) << "signed out, the Account tab signs in";
    settings->trigger();
    QWidget* window = app->settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->size(), QSize(520, 560));
    // A second trigger while the window is open must give back the same window, not another one.
    settings->trigger();
    EXPECT_EQ(app->settingsWindow(), window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing destroys the window, so the application must forget its pointer once the deferred
    // delete has run.
    EXPECT_FALSE(app->settingsWindow());
}

} // namespace
