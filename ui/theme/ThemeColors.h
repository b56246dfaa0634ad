#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QColor>
#include <utility>

namespace mk {

// The palette's colours as colours, for the views that draw them at every
// paint. The palette keeps hex text; reading it again at each paint cost a
// keystroke more than the drawing it fed.
//
// Invariant: each theme's hex text is parsed once in the process's life, the
// first time that theme is asked for; every later answer, for any mode, is
// the kept colours, equal to what colorFromHex gives for the same text.
struct ThemeColors {
    QColor accent;
    QColor darkTop;
    QColor darkBottom;
    QColor mediumTop;
    QColor mediumBottom;
    QColor lightTop;
    QColor lightBottom;
    QColor iconBackground;
};

const ThemeColors& themeColors(AppTheme theme);

// The background gradient's top and bottom colours of a theme in a mode.
std::pair<QColor, QColor> backgroundColors(AppTheme theme, AppearanceMode mode);

} // namespace mk
