#pragma once

namespace mk {

// Makes every popup window (a drop-down list, a menu, a date picker's
// calendar) take the colours of the mode and theme its opener reads, each
// time it shows. Popups are windows of their own, so a screen's colours
// never reach them by themselves and they would keep the system's. Popups
// opened outside any tree that wrote a mode are left alone. Installs itself
// once per application; later calls do nothing.
void makePopupsFollowMode();

} // namespace mk
