/*
 * Paints the app icon for a theme and style and installs it as the application's window icon.
 * Storing a choice and applying the stored one both go through apply, which shares one file-level
 * flag with the restore step to record whether the app's own icon is showing.
 */
#include "ui/shell/MacAppIcon.h"

#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "ui/shell/DockIconArtwork.h"

#include <QApplication>
#include <QPixmap>

namespace mk {
namespace {

// Starts true because no other icon has been set yet.
bool g_showsBundled = true;

} // namespace

QIcon MacAppIcon::bundledIcon()
{
    // Built on first use and then reused. Pixmaps need a running GUI application, so the first
    // call must come after it is created.
    static const QIcon icon = [] {
        QIcon built;
        for (qreal canvas : {16.0, 32.0, 64.0, 128.0, 256.0, 512.0})
            built.addPixmap(QPixmap::fromImage(renderDockIconArtwork(AppTheme::stellar, false, canvas, 1)));
        built.addPixmap(QPixmap::fromImage(renderDockIconArtwork(AppTheme::stellar, false, 512, 2)));
        return built;
    }();
    return icon;
}

void MacAppIcon::restoreBundledIcon()
{
    QApplication::setWindowIcon(bundledIcon());
    g_showsBundled = true;
}

void MacAppIcon::apply(AppTheme theme, bool light)
{
    if (theme == AppTheme::stellar && !light) {
        restoreBundledIcon();
        return;
    }
    // If no image could be made, the previous icon and the flag stay as they were.
    const QImage image = renderDockIconArtwork(theme, light, 512, 2);
    if (image.isNull())
        return;
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    g_showsBundled = false;
}

void MacAppIcon::set(Settings& settings, AppTheme theme, bool light)
{
    settings.set(settingsKeys::appIconTheme, rawValue(theme));
    settings.set(settingsKeys::appIconLight, light);
    apply(theme, light);
}

void MacAppIcon::applyStored(const Settings& settings)
{
    const AppTheme theme = themeOrStellar(settings.get(settingsKeys::appIconTheme));
    apply(theme, settings.get(settingsKeys::appIconLight));
}

bool MacAppIcon::showsBundledIcon()
{
    return g_showsBundled;
}

} // namespace mk
