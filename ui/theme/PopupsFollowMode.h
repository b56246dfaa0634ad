#pragma once

class QWidget;
class QPalette;

namespace mk {

// Makes the windows the app opens over a screen take the colours of the
// mode and theme their opener reads: every popup (a drop-down list, a menu,
// a date field's calendar), every message and input box (QMessageBox,
// QInputDialog, and dialogs that mark themselves with
// markFollowsModeAsMessage), and the window's menu bar. Each gets the
// colours when it shows and again at every change of mode while it shows.
// Such windows are windows of their own (the menu bar is drawn from the
// system's colours), so a screen's colours never reach them by themselves and
// they would keep the system's. A message box with no parent reads the mode
// the application wrote (setApplicationEnvironment); windows that no written
// mode reaches are left alone. Installs itself once per application; later
// calls do nothing.
//
// Invariant: while a widget of one of those kinds shows under a tree that
// wrote a mode, its palette is modePalette() of that tree, its lists and
// calendars included; a calendar's header, arrows and weekend days read in
// the palette's text colour on its surface.
void makePopupsFollowMode();

// The colours a popup or message box opened over `widget` shows: the
// popup palette of the widget's theme and mode where its tree wrote a mode,
// else the widget's own palette. Icons built for a menu before it shows
// (its entries' symbols) read their colours from here.
QPalette modePalette(const QWidget* widget);

// For a plain dialog that asks or tells something as a message box does
// (it draws no background of its own): it follows the mode like one.
void markFollowsModeAsMessage(QWidget* dialog);

} // namespace mk
