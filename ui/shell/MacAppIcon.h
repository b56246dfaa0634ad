#pragma once

#include "ui/theme/AppTheme.h"

#include <QIcon>

namespace mk {

class Settings;

// The running application's window icon, in any theme's colours, dark or
// light, independent of the window theme. The choice is stored under
// settingsKeys::appIconTheme and appIconLight and applied again at launch.
class MacAppIcon {
public:
    MacAppIcon() = delete;

    // The app's own icon (stellar, dark), shown when no choice is made.
    static QIcon bundledIcon();
    // Sets the application's icon; stores nothing. Stellar dark restores the
    // app's own icon; any other choice paints the artwork at 1024 pixels.
    static void apply(AppTheme theme, bool light);
    // Stores the choice, then applies it.
    static void set(Settings& settings, AppTheme theme, bool light);
    // Applies the stored choice; an absent or unknown theme means stellar.
    static void applyStored(const Settings& settings);
    static void restoreBundledIcon();
    // Whether the last change showed the app's own icon.
    static bool showsBundledIcon();
};

} // namespace mk
