/*
 * Checks the menu commands from three sides: the menus and shortcuts they install, the requests
 * they raise on the navigation model, and the switch that enables them. The fixture's callbacks
 * append a word to one shared list, so a test can read both which callbacks ran and in what order.
 * Commands start disabled, so a test that triggers one must first call setCanUseApp(true). The
 * last test puts the same commands on other windows to show that they do not depend on the one
 * they were first installed in.
 */
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MenuCommands.h"

#include "support/UiDriver.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

class MenuCommandsTest : public ::testing::Test {
protected:
    // The context is filled before MenuCommands is built from it. The callbacks capture this and
    // write to events, which is declared before owned and so is destroyed after it.
    MenuCommandsTest()
    {
        context.nav = &nav;
        context.showMainWindow = [this] { events << QStringLiteral("show"); };
        context.exportTasks = [this] { events << QStringLiteral("export"); };
        owned = std::make_unique<MenuCommands>(context);
        commands = owned.get();
        installMenuCommands(&window, *commands);
    }

    // Finds a menu by object name, not by its visible title. The result is null if there is no
    // such menu, and titles() would dereference it.
    QMenu* menu(const QString& name) { return window.menuBar()->findChild<QMenu*>(name); }

    // Writes each separator as "-", so one list comparison covers the commands, their order and
    // their grouping.
    QStringList titles(QMenu* m)
    {
        QStringList out;
        for (QAction* a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    MacNavModel nav;
    QMainWindow window;
    QStringList events;
    MenuContext context;
    std::unique_ptr<MenuCommands> owned;
    MenuCommands* commands = nullptr;
};

TEST_F(MenuCommandsTest, MenusHoldTheCommandsInOrder)
{
    EXPECT_EQ(titles(menu(QStringLiteral("menu_file"))),
              (QStringList{"New Task", "New Project", "New Template", "-", QStringLiteral("Export Tasks\u2026")}));
    EXPECT_EQ(titles(menu(QStringLiteral("menu_go"))),
              (QStringList{"Search", "-", "Today", "Tasks", "Projects", "Calendar", "Notes", "Templates", "Friends",
                           "Stats", "History", "Trash", "Settings"}));
    const QList<QAction*> bar = window.menuBar()->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), "File");
    EXPECT_EQ(bar[1]->text(), "Go");
}

TEST_F(MenuCommandsTest, ShortcutsUseCtrlForCommandAndAltForOption)
{
    // An empty string stands for no shortcut. The comparison uses Qt's portable text, so the
    // expected keys read the same on every platform and in every language.
    const QList<std::pair<QString, QString>> expected{
        {"menu_newTask", "Ctrl+N"},  {"menu_newProject", "Ctrl+Shift+N"}, {"menu_newTemplate", "Ctrl+Alt+N"},
        {"menu_exportTasks", ""},    {"menu_search", "Ctrl+F"},           {"menu_go_today", "Ctrl+1"},
        {"menu_go_tasks", "Ctrl+2"}, {"menu_go_projects", "Ctrl+3"},      {"menu_go_calendar", "Ctrl+4"},
        {"menu_go_notes", "Ctrl+5"}, {"menu_go_templates", "Ctrl+T"},     {"menu_go_friends", "Ctrl+6"},
        {"menu_go_stats", "Ctrl+7"}, {"menu_go_history", "Ctrl+8"},       {"menu_go_trash", "Ctrl+9"},
        {"menu_go_settings", ""},
    };
    for (const auto& [id, keys] : expected) {
        QAction* a = commands->action(id);
        ASSERT_NE(a, nullptr) << id.toStdString();
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), keys) << id.toStdString();
    }
}

TEST_F(MenuCommandsTest, EverythingIsDisabledUntilSignedInAndAgainAfterSignOut)
{
    // Counts over the full command table, so comparing the result with the table's size shows that
    // no command was left out.
    auto enabledCount = [this] {
        int n = 0;
        for (const MenuCommand& c : menuCommands())
            n += commands->action(c.id)->isEnabled() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(enabledCount(), 0);
    // Triggering a disabled command must do nothing at all: no callback runs and the token stays
    // at 0.
    commands->trigger(QStringLiteral("menu_newTask"));
    commands->trigger(QStringLiteral("menu_exportTasks"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(nav.newTaskToken(), 0);

    commands->setCanUseApp(true);
    EXPECT_EQ(enabledCount(), menuCommands().size());
    commands->setCanUseApp(false);
    EXPECT_EQ(enabledCount(), 0);
}

TEST_F(MenuCommandsTest, EachCommandShowsTheWindowThenRaisesItsRequest)
{
    commands->setCanUseApp(true);
    // Starts away from Today, so that the new task command has to change the selection and the
    // signal fires.
    nav.setSelection(MacSidebarItem::stats);
    QStringList order;
    // Records which callbacks had already run when the selection changed. "selection:show"
    // therefore proves that the window was shown first; had the selection come first, the entry
    // would be a bare "selection:".
    QObject::connect(&nav, &MacNavModel::selectionChanged, [&] { order << "selection:" + events.join(","); });

    commands->trigger(QStringLiteral("menu_newTask"));
    EXPECT_EQ(nav.selection(), MacSidebarItem::today);
    EXPECT_TRUE(nav.pendingNewTask());
    EXPECT_EQ(nav.newTaskToken(), 1);
    EXPECT_EQ(order, QStringList{"selection:show"});

    commands->trigger(QStringLiteral("menu_newProject"));
    EXPECT_EQ(nav.selection(), MacSidebarItem::projects);
    EXPECT_EQ(nav.newProjectToken(), 1);

    commands->trigger(QStringLiteral("menu_newTemplate"));
    EXPECT_EQ(nav.selection(), MacSidebarItem::templates);
    EXPECT_EQ(nav.newTemplateToken(), 1);

    commands->trigger(QStringLiteral("menu_search"));
    EXPECT_EQ(nav.selection(), MacSidebarItem::today);
    EXPECT_EQ(nav.searchToken(), 1);

    for (MacSidebarItem item : allSidebarItems()) {
        commands->trigger(QStringLiteral("menu_go_") + rawValue(item));
        EXPECT_EQ(nav.selection(), item);
    }
    // Four commands above and one for each of the eleven sidebar items make 15 "show" entries, one
    // per command.
    EXPECT_EQ(events.size(), 4 + 11);
    EXPECT_FALSE(events.contains("export"));
}

TEST_F(MenuCommandsTest, ExportRunsWithoutShowingTheMainWindow)
{
    commands->setCanUseApp(true);
    commands->trigger(QStringLiteral("menu_exportTasks"));
    EXPECT_EQ(events, QStringList{"export"});
}

TEST_F(MenuCommandsTest, KeyboardShortcutsReachTheCommandsOnlyWhileEnabled)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The commands are still disabled, so Ctrl+T, which selects Templates further down, must leave
    // the selection where it was.
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(nav.selection(), MacSidebarItem::today);

    commands->setCanUseApp(true);
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(nav.selection(), MacSidebarItem::templates);
    QTest::keyClick(&window, Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(nav.selection(), MacSidebarItem::trash);
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(nav.newTemplateToken(), 1);
}

TEST_F(MenuCommandsTest, ShortcutsOutliveTheMainWindowAndWorkFromAnotherWindow)
{
    // A main window of its own that closes and deletes itself, as the app's does.
    auto* main = new QMainWindow;
    main->setAttribute(Qt::WA_DeleteOnClose);
    installMenuCommands(main, *commands);
    // The pointer turns null when the window is deleted, which a plain pointer could not show.
    QPointer<QMainWindow> mainAlive(main);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    main->close();
    // Closing with WA_DeleteOnClose deletes the window later, from the event loop, so the test has
    // to let events run before it can see the window gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainAlive.isNull(); }, 5000));
    ASSERT_TRUE(commands->action(QStringLiteral("menu_newTask")));

    QWidget panel;
    // The panel has no menu bar, so the shortcut can reach the commands only through this call.
    // The fixture's own window is not shown in this test.
    commands->attachTo(&panel);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    commands->setCanUseApp(true);
    QTest::keyClick(&panel, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(events, QStringList{"show"});
    EXPECT_EQ(nav.newTaskToken(), 1);
}

} // namespace
} // namespace mk::test
