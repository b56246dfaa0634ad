#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"
#include "ui/theme/HexColor.h"

#include <QColor>

namespace mk {

// The colour roles of the Today screen and its sheets, for one theme and
// appearance mode.
struct TodayColors {
    QColor accent;
    QColor highlight; // white in medium, else the accent
    QColor dimmed;    // 70 % / 80 % white, "111827" at 72 %
    QColor muted;     // 50 % / 64 % white, "111827" at 50 %
    QColor primary;   // white, or "111827" in light
    QColor unselectedTitle;
    QColor panelBorder;
    QColor card;      // fills of fields and secondary buttons
    QColor cardBorder;

    static QColor alpha(QColor c, qreal a)
    {
        c.setAlphaF(a);
        return c;
    }

    static TodayColors of(AppTheme theme, AppearanceMode mode)
    {
        TodayColors c;
        const QColor ink = colorFromHex(u"111827");
        const QColor white(Qt::white);
        c.accent = colorFromHex(palette(theme).accent);
        c.highlight = mode == AppearanceMode::medium ? white : c.accent;
        switch (mode) {
        case AppearanceMode::dark:
            c.dimmed = alpha(white, 0.7);
            c.muted = alpha(white, 0.5);
            c.primary = white;
            c.unselectedTitle = alpha(white, 0.5);
            c.panelBorder = alpha(white, 0.05);
            c.card = alpha(white, 0.06);
            c.cardBorder = alpha(white, 0.1);
            break;
        case AppearanceMode::medium:
            c.dimmed = alpha(white, 0.8);
            c.muted = alpha(white, 0.64);
            c.primary = white;
            c.unselectedTitle = alpha(white, 0.45);
            c.panelBorder = alpha(white, 0.09);
            c.card = alpha(white, 0.12);
            c.cardBorder = alpha(white, 0.18);
            break;
        case AppearanceMode::light:
            c.dimmed = alpha(ink, 0.72);
            c.muted = alpha(ink, 0.5);
            c.primary = ink;
            c.unselectedTitle = alpha(ink, 0.5);
            c.panelBorder = alpha(colorFromHex(u"E5E7EB"), 0.5);
            c.card = white;
            c.cardBorder = colorFromHex(u"E5E7EB");
            break;
        }
        return c;
    }
};

// "rgba(r, g, b, a)" for style sheets.
inline QString cssColor(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

} // namespace mk
