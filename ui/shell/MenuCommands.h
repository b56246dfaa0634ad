#pragma once

#include "ui/shell/MenuCommand.h"

#include <QHash>
#include <QObject>
#include <functional>

class QAction;
class QMainWindow;
class QWidget;

namespace mk {

class MacNavModel;

// What the menu commands act on. The app object owns every part.
struct MenuContext {
    MacNavModel* nav = nullptr;
    // Opens the single main window if it is closed, raises it and activates
    // the app.
    std::function<void()> showMainWindow;
    // Runs the CSV export on its own; the main window is left alone.
    std::function<void()> exportTasks;
};

// The app's menu commands as actions, enabled only while a user is signed
// in. A disabled action's shortcut does nothing either. One set lives as long
// as the app: each main window shows it in its menus, and other windows of
// the app (the quick-add panel) carry it too, so the shortcuts still work,
// and bring the main window back, while the main window is closed.
class MenuCommands : public QObject {
    Q_OBJECT
public:
    MenuCommands(MenuContext context, QObject* parent = nullptr);

    // Follows the auth state: true only when signed in.
    void setCanUseApp(bool canUse);
    bool canUseApp() const { return m_canUseApp; }

    QAction* action(const QString& id) const { return m_actions.value(id); }
    // Every command's action, in menu order.
    QList<QAction*> actions() const;
    // Lets the shortcuts work while `window` (any window of the app) is
    // active; the actions stay owned here.
    void attachTo(QWidget* window) const;
    // Runs a command as if chosen from the menu (nothing when disabled).
    void trigger(const QString& id);

private:
    void run(const MenuCommand& command);

    MenuContext m_context;
    bool m_canUseApp = false;
    QHash<QString, QAction*> m_actions;
};

// Puts the commands into window's menu bar: the new items at the top of the
// "File" menu (created when missing), the export after the File menu's
// existing items, and a "Go" menu after File. The commands stay owned by the
// caller and outlive the window.
void installMenuCommands(QMainWindow* window, MenuCommands& commands);

} // namespace mk
