/*
 * Turns the command table into one set of actions and carries them out when chosen. An action's
 * signal leads to run(), which checks the signed-in flag, brings the main window forward where
 * needed and passes the request to the navigation model or the export callback.
 * installMenuCommands() places the same actions in a window's menu bar, so enabling or disabling
 * them acts on every menu at once.
 */
#include "ui/shell/MenuCommands.h"

#include "ui/navigation/MacNavModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace mk {

MenuCommands::MenuCommands(MenuContext context, QObject* parent) : QObject(parent), m_context(std::move(context))
{
    for (const MenuCommand& command : menuCommands()) {
        auto* action = new QAction(command.title, this);
        action->setObjectName(command.id);
        if (command.shortcut) {
            action->setShortcut(*command.shortcut);
            // The shortcuts also work while another of the app's windows
            // (the quick-add panel) is active or the main window is closed.
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        // Matches the initial m_canUseApp; setCanUseApp(true) must come before a command can be
        // used.
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        m_actions.insert(command.id, action);
    }
}

QList<QAction*> MenuCommands::actions() const
{
    QList<QAction*> out;
    // Walks the table because the hash keeps no order of its own.
    for (const MenuCommand& command : menuCommands())
        out.append(m_actions.value(command.id));
    return out;
}

void MenuCommands::attachTo(QWidget* window) const
{
    if (window)
        window->addActions(actions());
}

void MenuCommands::setCanUseApp(bool canUse)
{
    m_canUseApp = canUse;
    // The const view keeps the loop from detaching, and so copying, a shared hash.
    for (QAction* action : std::as_const(m_actions))
        action->setEnabled(canUse);
}

void MenuCommands::trigger(const QString& id)
{
    // An unknown id yields a null action and is ignored, like a disabled one.
    if (QAction* a = action(id); a && a->isEnabled())
        a->trigger();
}

void MenuCommands::run(const MenuCommand& command)
{
    // Holds even if the signal arrives while the user is signed out, whatever the action's own
    // state.
    if (!m_canUseApp)
        return;
    // The window comes first, so that a closed one exists again when the request reaches the
    // navigation model.
    if (command.showsMainWindow() && m_context.showMainWindow)
        m_context.showMainWindow();
    MacNavModel* nav = m_context.nav;
    switch (command.action) {
    case MenuAction::newTask:
        if (nav)
            nav->requestNewTask();
        break;
    case MenuAction::newProject:
        if (nav)
            nav->requestNewProject();
        break;
    case MenuAction::newTemplate:
        if (nav)
            nav->requestNewTemplate();
        break;
    case MenuAction::search:
        if (nav)
            nav->requestSearch();
        break;
    case MenuAction::showSection:
        if (nav && command.section)
            nav->setSelection(*command.section);
        break;
    case MenuAction::exportTasks:
        if (m_context.exportTasks)
            m_context.exportTasks();
        break;
    }
}

namespace {

// Compares object names, since titles change with the language. Entries without a submenu are
// skipped.
QMenu* findMenu(QMenuBar* bar, const QString& objectName)
{
    for (QAction* a : bar->actions())
        if (QMenu* menu = a->menu(); menu && menu->objectName() == objectName)
            return menu;
    return nullptr;
}

} // namespace

void installMenuCommands(QMainWindow* window, MenuCommands& commands)
{
    QMenuBar* bar = window->menuBar();

    QMenu* file = findMenu(bar, QStringLiteral("menu_file"));
    if (!file) {
        file = new QMenu(QCoreApplication::translate("MenuCommands", "File"), bar);
        file->setObjectName(QStringLiteral("menu_file"));
        const QList<QAction*> existing = bar->actions();
        // A null position appends, so File also lands correctly in an empty bar.
        bar->insertMenu(existing.isEmpty() ? nullptr : existing.first(), file);
    }
    QMenu* go = new QMenu(QCoreApplication::translate("MenuCommands", "Go"), bar);
    go->setObjectName(QStringLiteral("menu_go"));
    const QList<QAction*> barActions = bar->actions();
    const qsizetype fileIndex = barActions.indexOf(file->menuAction());
    // With File and Edit in the bar, File has index 0 and Go is inserted before index 1, giving
    // File, Go, Edit. When File is last, the null position appends Go.
    bar->insertMenu(fileIndex + 1 < barActions.size() ? barActions.at(fileIndex + 1) : nullptr, go);

    // The new items take the place of the standard new-item group at the
    // top; the export goes after whatever the File menu already holds.
    QAction* firstFileItem = file->actions().isEmpty() ? nullptr : file->actions().first();
    QList<QAction*> newItems;
    QAction* exportAction = nullptr;
    for (const MenuCommand& command : menuCommands()) {
        QAction* action = commands.action(command.id);
        switch (command.group) {
        case MenuGroup::fileNew: newItems.append(action); break;
        case MenuGroup::fileExport: exportAction = action; break;
        case MenuGroup::go:
            if (command.separatorBefore)
                go->addSeparator();
            go->addAction(action);
            break;
        }
    }
    // A File menu holding only Close becomes the new items, a divider, Close, a divider and the
    // export. The first item was noted beforehand because it marks where both insertions go; in an
    // empty menu it is null and the new items are appended.
    file->insertActions(firstFileItem, newItems);
    if (firstFileItem)
        file->insertSeparator(firstFileItem);
    file->addSeparator();
    file->addAction(exportAction);
}

} // namespace mk
