#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QEvent>
#include <QString>
#include <optional>

class QWidget;

namespace mk {

// Values a window host writes once at the top of its widget tree and every
// widget below reads, so screens never read the stored settings themselves.
// A read returns the nearest ancestor's written value (the widget's own
// included), else the application's (setApplicationEnvironment), else the
// default: theme stellar, mode medium, no account id.
// A write applies to the writer's subtree and sends every widget in it an
// event of environmentChangeEventType(), then schedules a repaint.
AppTheme environmentTheme(const QWidget* widget);
void setEnvironmentTheme(QWidget* widget, AppTheme theme);

AppearanceMode environmentAppearanceMode(const QWidget* widget);
// Writing a mode also makes the popups opened below it follow the mode.
void setEnvironmentAppearanceMode(QWidget* widget, AppearanceMode mode);
// The theme and mode of every window no tree's value reaches: the boxes the
// app shows at start before its main window, and windows of their own later.
// Written before the first of them is built, so the first window the app
// shows is already drawn in the user's mode. Sends the change event through
// every top-level window.
//
// Invariant: once written, a message box, input box or dialog marked as a
// message shows in modePalette() of this value wherever no ancestor wrote
// one, whether it has a parent or not.
void setApplicationEnvironment(AppTheme theme, AppearanceMode mode);
// Forgets it again (the composition that wrote it is going).
void clearApplicationEnvironment();
// Whether the widget, an ancestor or the application wrote a mode.
bool hasEnvironmentAppearanceMode(const QWidget* widget);

// The signed-in account's hosted-database user id. Writing none hides an
// ancestor's id from the subtree.
std::optional<QString> environmentAccountUid(const QWidget* widget);
void setEnvironmentAccountUid(QWidget* widget, const std::optional<QString>& uid);

QEvent::Type environmentChangeEventType();

// Sends the change event through `widget`'s subtree without writing
// anything: for a widget that was moved under another ancestor (a sheet
// handed to its window), whose values may now read differently.
void notifyEnvironmentChanged(QWidget* widget);

} // namespace mk
