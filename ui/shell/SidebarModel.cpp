/*
 * Starts store work when the window is shown and again when the initial data has arrived, and
 * answers questions about banner text and colours. appeared() starts the listening, and the
 * store's loaded signal later triggers the upkeep. The text and colour helpers are static, so
 * painting code can call them without a model.
 */
#include "ui/shell/SidebarModel.h"

#include "diagnostics/DiagnosticLog.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/ShellStore.h"
#include "ui/theme/HexColor.h"

namespace mk {

SidebarModel::SidebarModel(ShellStore& store, MacNavModel& nav, DiagnosticLog& log, QObject* parent)
    : QObject(parent), m_store(store), m_nav(nav), m_log(log)
{
    // Runs at each change to loaded, not just the first, so data that is unloaded and loaded again
    // gets the upkeep again.
    connect(&m_store, &ShellStore::hasLoadedInitialDataChanged, this, [this](bool loaded) {
        if (!loaded)
            return;
        // The migration must see the counters before the purge removes items.
        m_store.migrateStatsIfNeeded();
        m_store.cleanupOldItems();
    });
    connect(&m_nav, &MacNavModel::selectionChanged, this, [this](MacSidebarItem item) {
        if (item == MacSidebarItem::settings)
            m_log.add(DiagnosticLog::Level::Info, QStringLiteral("settings"),
                      QStringLiteral("mac sidebar settings selected"));
    });
}

void SidebarModel::appeared()
{
    // Once data has loaded, showing the window again only repeats the streak check.
    if (!m_store.hasLoadedInitialData())
        m_store.startListening();
    m_store.checkStreakOnOpen();
}

std::optional<QString> SidebarModel::friendBannerText(const QList<FriendRequest>& pending)
{
    if (pending.isEmpty())
        return std::nullopt;
    // One request is announced by name; three give "3 friend requests".
    if (pending.size() == 1)
        return pending.first().fromDisplayName + QStringLiteral(" wants to be friends");
    return QString::number(pending.size()) + QStringLiteral(" friend requests");
}

QColor SidebarModel::rowLabelColor(AppearanceMode mode, bool selected)
{
    QColor c = (mode == AppearanceMode::light && !selected) ? colorFromHex(u"111827") : QColor(Qt::white);
    // A selected label stays opaque white in every mode. The fading below applies to unselected
    // rows only, such as white at 0.70 in dark mode.
    if (selected)
        return c;
    switch (mode) {
    case AppearanceMode::dark: c.setAlphaF(0.70); break;
    case AppearanceMode::medium: c.setAlphaF(0.80); break;
    case AppearanceMode::light: c.setAlphaF(0.72); break;
    }
    return c;
}

QColor SidebarModel::bottomColor(AppTheme theme, AppearanceMode mode)
{
    const ThemePalette& p = palette(theme);
    switch (mode) {
    case AppearanceMode::dark: return colorFromHex(p.darkBottom);
    case AppearanceMode::medium: return colorFromHex(p.mediumBottom);
    case AppearanceMode::light: return colorFromHex(p.lightBottom);
    }
    // Reached only by a value outside the enumerators; it gives every path a return value.
    return colorFromHex(p.mediumBottom);
}

} // namespace mk
