#pragma once

#include <QAnyStringView>
#include <QKeySequence>
#include <QString>
#include <array>
#include <optional>

namespace mk {

// The main window's sections, in sidebar and menu order.
enum class MacSidebarItem {
    today,
    tasks,
    projects,
    calendar,
    notes,
    templates,
    friends,
    stats,
    history,
    trash,
    settings,
};

const std::array<MacSidebarItem, 11>& allSidebarItems();

// The raw value doubles as the item's id.
QString rawValue(MacSidebarItem item);
std::optional<MacSidebarItem> sidebarItemFromRawValue(QAnyStringView raw);
QString title(MacSidebarItem item);
// A symbol name, drawn through IconProvider.
QString systemImage(MacSidebarItem item);
// Ctrl+T for templates, Ctrl+1 to Ctrl+9 for the others in order, none for
// settings.
std::optional<QKeySequence> keyboardShortcut(MacSidebarItem item);
// "mac_sidebar_" + raw value: the sidebar row's accessibility identifier.
QString sidebarIdentifier(MacSidebarItem item);

} // namespace mk
