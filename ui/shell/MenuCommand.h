#pragma once

#include "ui/navigation/MacSidebarItem.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <optional>

namespace mk {

// Where a command sits in the menu bar.
enum class MenuGroup {
    fileNew, // replaces the File menu's new-item group
    fileExport, // after the File menu's save group
    go, // the "Go" menu
};

// What a command does when chosen.
enum class MenuAction {
    newTask,
    newProject,
    newTemplate,
    exportTasks,
    search,
    showSection,
};

// One entry of the app's menu commands. Every entry is usable only while a
// user is signed in.
struct MenuCommand {
    // Stable name, also the QAction's objectName.
    QString id;
    QString title;
    std::optional<QKeySequence> shortcut;
    MenuGroup group;
    MenuAction action;
    // For showSection only.
    std::optional<MacSidebarItem> section;
    // A divider goes before this entry.
    bool separatorBefore = false;
    // Whether choosing it brings the main window forward first.
    bool showsMainWindow() const { return action != MenuAction::exportTasks; }
};

// All commands in menu order: File's new items, the export, then "Go" with
// "Search" and one entry per sidebar section.
const QList<MenuCommand>& menuCommands();

} // namespace mk
