#pragma once

namespace mk {

// The app's one way to quit: the Quit command, Ctrl+Q, the tray's Quit,
// SIGTERM/SIGINT/SIGHUP and the quit after a deleted account all end here.
//
// Invariant: a request to quit always ends the event loop, whatever a window
// or sheet is waiting for. QCoreApplication::quit() first asks every window
// to close and gives up when one refuses (a sheet busy with a deletion that
// never answers does), so it is not used; the event loop ends at once and
// what runs on quitting (aboutToQuit: drafts, the day's backup) still runs.
void quitApplication();

} // namespace mk
