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
// included), else the default: theme stellar, mode medium, no account id.
// A write applies to the writer's subtree and sends every widget in it an
// event of environmentChangeEventType(), then schedules a repaint.
AppTheme environmentTheme(const QWidget* widget);
void setEnvironmentTheme(QWidget* widget, AppTheme theme);

AppearanceMode environmentAppearanceMode(const QWidget* widget);
// Writing a mode also makes the popups opened below it follow the mode.
void setEnvironmentAppearanceMode(QWidget* widget, AppearanceMode mode);
// Whether the widget or an ancestor wrote a mode.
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
