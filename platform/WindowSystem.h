#pragma once

namespace mk {

// Whether the window system composites windows, so a window's translucent
// pixels show what lies beneath. On X11 that takes a running compositing
// manager; a bare window manager without one shows translucent pixels as
// whatever the server fills in (often near white). Wayland always
// composites; the offscreen and other headless platforms count as not.
bool windowSystemShowsTranslucency();

} // namespace mk
