#pragma once

class QWidget;

namespace mk {

class Settings;

// Writes the stored theme and mode (read as the root view reads them) for
// `top`'s tree, or, with no `top`, for the application: the boxes the app
// shows at start, before there is a window to write them on. The one place
// the stored mode becomes what windows draw in.
void applyStoredAppearance(const Settings& settings, QWidget* top);

} // namespace mk
