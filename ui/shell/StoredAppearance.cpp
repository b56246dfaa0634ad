/*
 * Converts the two stored settings before choosing the target, so a window's tree and the
 * application default get the same theme and mode from the same values.
 */
#include "ui/shell/StoredAppearance.h"

#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "ui/shell/RootViewModel.h"
#include "ui/theme/ThemeEnvironment.h"

namespace mk {

void applyStoredAppearance(const Settings& settings, QWidget* top)
{
    const AppTheme theme = rootTheme(settings.get(settingsKeys::appTheme));
    const AppearanceMode mode = rootAppearanceMode(settings.get(settingsKeys::appearanceMode));
    if (!top) {
        setApplicationEnvironment(theme, mode);
        return;
    }
    setEnvironmentTheme(top, theme);
    setEnvironmentAppearanceMode(top, mode);
}

} // namespace mk
