/*
 * Builds the table of menu commands that the actions and the menu bar are made from. Its order is
 * the menu order, and callers share one list.
 */
#include "ui/shell/MenuCommand.h"

#include <QCoreApplication>

namespace mk {

namespace {

// A free function has no class context for translation, so the context is named here;
// installMenuCommands() uses the same one for its menu titles.
QString tr(const char* text)
{
    return QCoreApplication::translate("MenuCommands", text);
}

QList<MenuCommand> buildCommands()
{
    QList<MenuCommand> list{
        {QStringLiteral("menu_newTask"), tr("New Task"), QKeySequence(Qt::CTRL | Qt::Key_N), MenuGroup::fileNew,
         MenuAction::newTask, std::nullopt},
        {QStringLiteral("menu_newProject"), tr("New Project"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
         MenuGroup::fileNew, MenuAction::newProject, std::nullopt},
        {QStringLiteral("menu_newTemplate"), tr("New Template"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N),
         MenuGroup::fileNew, MenuAction::newTemplate, std::nullopt},
        {QStringLiteral("menu_exportTasks"), tr("Export Tasks\u2026"), std::nullopt, MenuGroup::fileExport,
         MenuAction::exportTasks, std::nullopt},
        {QStringLiteral("menu_search"), tr("Search"), QKeySequence(Qt::CTRL | Qt::Key_F), MenuGroup::go,
         MenuAction::search, std::nullopt},
    };
    // True for the first section alone, so a single divider separates Search from the sections.
    bool first = true;
    for (MacSidebarItem item : allSidebarItems()) {
        // Section titles are shown as they stand, not translated.
        list.append({QStringLiteral("menu_go_") + rawValue(item), title(item), keyboardShortcut(item), MenuGroup::go,
                     MenuAction::showSection, item, first});
        first = false;
    }
    return list;
}

} // namespace

const QList<MenuCommand>& menuCommands()
{
    // Built on the first call and then kept, so a translator installed later does not change these
    // titles.
    static const QList<MenuCommand> commands = buildCommands();
    return commands;
}

} // namespace mk
