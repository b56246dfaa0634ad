#include "ui/theme/InputBarColors.h"

#include "ui/theme/HexColor.h"

namespace mk::inputBarColors {

namespace {
const QColor kNearBlack = colorFromHex("111827");
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor primaryText(AppearanceMode mode)
{
    return mode == AppearanceMode::light ? kNearBlack : QColor(Qt::white);
}

QColor secondaryGlyph(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::dark:
        return withOpacity(Qt::white, 0.5);
    case AppearanceMode::medium:
        return withOpacity(Qt::white, 0.64);
    case AppearanceMode::light:
        break;
    }
    return withOpacity(kNearBlack, 0.5);
}

QColor accent(AppTheme theme, qreal opacity) { return withOpacity(colorFromHex(palette(theme).accent), opacity); }

QColor accentGlyph(AppTheme theme, AppearanceMode mode)
{
    return mode == AppearanceMode::medium ? QColor(Qt::white) : accent(theme);
}

QColor separator(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::dark:
        return withOpacity(Qt::white, 0.1);
    case AppearanceMode::medium:
        return withOpacity(Qt::white, 0.18);
    case AppearanceMode::light:
        break;
    }
    return colorFromHex("E5E7EB");
}

QColor background(AppTheme theme, AppearanceMode mode) { return colorFromHex(backgroundHexes(theme, mode).second); }

} // namespace mk::inputBarColors
