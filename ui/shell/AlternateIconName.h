#pragma once

#include "ui/theme/AppTheme.h"

#include <QString>
#include <optional>

namespace mk {

class Settings;

// App icons are also known by name: "AppIcon" + the theme's display name
// without spaces, + "Light" for the light variant. The stellar dark icon is
// the app's own and has no name.
std::optional<QString> appIconName(AppTheme theme, bool light);

// The name of the icon the stored choice shows (settingsKeys::appIconTheme,
// unknown or absent meaning stellar, and appIconLight).
std::optional<QString> alternateIconName(const Settings& settings);

// Applies the icon a name stands for and stores the choice. Names are matched
// exactly; "AppIconStellar" and any unknown or absent name clear the stored
// choice and bring back the app's own icon. Never fails.
void setAlternateIconName(Settings& settings, const std::optional<QString>& name);

} // namespace mk
