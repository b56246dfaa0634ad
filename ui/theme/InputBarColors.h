#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QColor>

namespace mk::inputBarColors {

// The three colour roles smart input's views share, by appearance mode.
// White / white / near black.
QColor primaryText(AppearanceMode mode);
// White at 50% / white at 64% / near black at 50%.
QColor secondaryGlyph(AppearanceMode mode);
// The theme's accent, except white in the medium mode.
QColor accentGlyph(AppTheme theme, AppearanceMode mode);
// The theme's accent at the given opacity (0..1).
QColor accent(AppTheme theme, qreal opacity = 1.0);
// Divider and card border: white 10% / white 18% / light grey.
QColor separator(AppearanceMode mode);
// The bottom colour of the mode's background gradient.
QColor background(AppTheme theme, AppearanceMode mode);
QColor withOpacity(QColor color, qreal opacity);

} // namespace mk::inputBarColors
