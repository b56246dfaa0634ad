#include "ui/components/AppearanceColors.h"

#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

namespace mk {

namespace {

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

AppearanceColors AppearanceColors::of(AppTheme theme, AppearanceMode mode)
{
    const ThemePalette& p = palette(theme);
    const QColor white = Qt::white;
    const QColor ink = colorFromHex("111827");
    AppearanceColors c;
    c.accent = colorFromHex(p.accent);
    switch (mode) {
    case AppearanceMode::dark:
        c.emphasis = c.accent;
        c.primaryText = white;
        c.secondaryText = withAlpha(white, 0.70);
        c.mutedText = withAlpha(white, 0.50);
        c.cardFill = withAlpha(white, 0.06);
        c.cardOutline = withAlpha(white, 0.10);
        c.sheetBackground = colorFromHex(p.darkBottom);
        break;
    case AppearanceMode::medium:
        c.emphasis = white;
        c.primaryText = white;
        c.secondaryText = withAlpha(white, 0.80);
        c.mutedText = withAlpha(white, 0.64);
        c.cardFill = withAlpha(white, 0.12);
        c.cardOutline = withAlpha(white, 0.18);
        c.sheetBackground = colorFromHex(p.mediumBottom);
        break;
    case AppearanceMode::light:
        c.emphasis = c.accent;
        c.primaryText = ink;
        c.secondaryText = withAlpha(ink, 0.72);
        c.mutedText = withAlpha(ink, 0.50);
        c.cardFill = white;
        c.cardOutline = colorFromHex("E5E7EB");
        c.sheetBackground = colorFromHex(p.lightBottom);
        break;
    }
    return c;
}

AppearanceColors AppearanceColors::of(const QWidget* widget)
{
    return of(environmentTheme(widget), environmentAppearanceMode(widget));
}

} // namespace mk
