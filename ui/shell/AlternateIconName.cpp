/*
 * Translates between icon names and the stored pair of theme and light flag. Reading goes from the
 * settings through appIconName to a name; writing compares a name with those of all options and
 * hands the match to MacAppIcon. Both directions build on baseName, so they agree on spelling.
 */
#include "ui/shell/AlternateIconName.h"

#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "ui/shell/AppIconOption.h"
#include "ui/shell/MacAppIcon.h"

namespace mk {
namespace {

QString baseName(AppTheme theme)
{
    // A display name of two words, "Aa Bb", gives "AppIconAaBb".
    return QStringLiteral("AppIcon") + QString(palette(theme).displayName).remove(u' ');
}

} // namespace

std::optional<QString> appIconName(AppTheme theme, bool light)
{
    if (light)
        return baseName(theme) + QStringLiteral("Light");
    if (theme == AppTheme::stellar)
        return std::nullopt;
    return baseName(theme);
}

std::optional<QString> alternateIconName(const Settings& settings)
{
    const AppTheme theme = themeOrStellar(settings.get(settingsKeys::appIconTheme));
    return appIconName(theme, settings.get(settingsKeys::appIconLight));
}

void setAlternateIconName(Settings& settings, const std::optional<QString>& name)
{
    if (name) {
        for (const AppIconOption& option : AppIconOption::allOptions()) {
            const QString base = baseName(option.theme);
            // Stellar's bare base name is excluded, so it falls through to the reset below, while
            // its "Light" name still matches.
            if ((option.theme != AppTheme::stellar && *name == base) || *name == base + QStringLiteral("Light")) {
                MacAppIcon::set(settings, option.theme, name->endsWith(QStringLiteral("Light")));
                return;
            }
        }
    }
    settings.remove(settingsKeys::appIconTheme);
    settings.remove(settingsKeys::appIconLight);
    MacAppIcon::restoreBundledIcon();
}

} // namespace mk
