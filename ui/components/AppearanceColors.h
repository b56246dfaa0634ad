#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QColor>

class QWidget;

namespace mk {

// The named colours the list and editor screens paint their own pieces
// with, by theme and appearance mode.
struct AppearanceColors {
    QColor accent;
    // Accent in dark and light, white in medium (on the saturated gradient).
    QColor emphasis;
    QColor primaryText;
    QColor secondaryText;
    QColor mutedText;
    QColor cardFill;
    QColor cardOutline;
    // The palette's bottom colour for the mode: the background of sheets.
    QColor sheetBackground;

    static AppearanceColors of(AppTheme theme, AppearanceMode mode);
    // From the widget's environment.
    static AppearanceColors of(const QWidget* widget);
};

} // namespace mk
