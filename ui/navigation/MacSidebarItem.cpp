#include "ui/navigation/MacSidebarItem.h"

namespace mk {
namespace {

struct ItemInfo {
    QLatin1StringView raw;
    QLatin1StringView title;
    QLatin1StringView systemImage;
};

using L = QLatin1StringView;

constexpr std::array<ItemInfo, 11> kItems{{
    {L("today"), L("Today"), L("sun.max.fill")},
    {L("tasks"), L("Tasks"), L("checklist")},
    {L("projects"), L("Projects"), L("folder.fill")},
    {L("calendar"), L("Calendar"), L("calendar")},
    {L("notes"), L("Notes"), L("doc.text")},
    {L("templates"), L("Templates"), L("list.clipboard")},
    {L("friends"), L("Friends"), L("person.2.fill")},
    {L("stats"), L("Stats"), L("flame.fill")},
    {L("history"), L("History"), L("clock.arrow.circlepath")},
    {L("trash"), L("Trash"), L("trash.fill")},
    {L("settings"), L("Settings"), L("gearshape.fill")},
}};

const ItemInfo& info(MacSidebarItem item)
{
    return kItems[std::size_t(item)];
}

} // namespace

const std::array<MacSidebarItem, 11>& allSidebarItems()
{
    static constexpr std::array<MacSidebarItem, 11> items{
        MacSidebarItem::today,   MacSidebarItem::tasks,     MacSidebarItem::projects, MacSidebarItem::calendar,
        MacSidebarItem::notes,   MacSidebarItem::templates, MacSidebarItem::friends,  MacSidebarItem::stats,
        MacSidebarItem::history, MacSidebarItem::trash,     MacSidebarItem::settings,
    };
    return items;
}

QString rawValue(MacSidebarItem item)
{
    return info(item).raw;
}

std::optional<MacSidebarItem> sidebarItemFromRawValue(QAnyStringView raw)
{
    for (std::size_t i = 0; i < kItems.size(); ++i) {
        if (QAnyStringView::compare(raw, kItems[i].raw) == 0)
            return MacSidebarItem(i);
    }
    return std::nullopt;
}

QString title(MacSidebarItem item)
{
    return info(item).title;
}

QString systemImage(MacSidebarItem item)
{
    return info(item).systemImage;
}

std::optional<QKeySequence> keyboardShortcut(MacSidebarItem item)
{
    if (item == MacSidebarItem::templates)
        return QKeySequence(Qt::CTRL | Qt::Key_T);
    // Digits go to the other sections in order, so templates and settings do
    // not use one up.
    int position = 0;
    for (MacSidebarItem candidate : allSidebarItems()) {
        if (candidate == MacSidebarItem::templates || candidate == MacSidebarItem::settings)
            continue;
        ++position;
        if (candidate == item)
            return position <= 9 ? std::optional(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + position))) : std::nullopt;
    }
    return std::nullopt;
}

QString sidebarIdentifier(MacSidebarItem item)
{
    return QStringLiteral("mac_sidebar_") + info(item).raw;
}

} // namespace mk
