// The pieces of the shell that are built on their own — the updater, the
// menus with their shortcuts and the tray quick add — join the application
// object here, one call each.

#include "ui/shell/MainWindow.h"
#include "ui/shell/MarrowickMacApp.h"

namespace mk {

// First of all start-up work: the updater's own start-up meets the log and
// analytics before they are set up.
void MarrowickMacApp::createUpdater()
{
    // JOIN: create the one UpdaterService of the process here.
}

// The updater's post-install report needs analytics set up; the version
// marker is written only after its events are tracked.
void MarrowickMacApp::afterAnalyticsReady()
{
    // JOIN: the updater's post-install report.
}

void MarrowickMacApp::installMenus(MainWindow& window)
{
    // JOIN: the menu commands and shortcuts (with "Check for Updates…" and
    // "Marrowick Help"), then the menu sanitizer on window.menuBar().
    (void)window;
}

void MarrowickMacApp::installTray()
{
    // JOIN: the tray icon with its quick-add panel and menu.
}

} // namespace mk
