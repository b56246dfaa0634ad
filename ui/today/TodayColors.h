#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"
#include "ui/theme/ColorAlpha.h"
#include "ui/theme/HexColor.h"

#include <QColor>

namespace mk {

// The colour roles of the Today screen and its sheets, for one theme and
// appearance mode.
struct TodayColors {
    QColor accent;
    QColor highlight; // white in medium, else the accent
    QColor dimmed; // 70 % / 80 % white, "111827" at 72 %
    QColor muted; // 50 % / 64 % white, "111827" at 50 %
    QColor primary; // white, or "111827" in light
    QColor unselectedTitle;
    QColor panelBorder;
    QColor card; // fills of fields and secondary buttons
    QColor cardBorder;

    // Dark and medium draw the text and card roles in white, each at its own
    // strength.
    struct WhiteStrengths {
        qreal dimmed;
        qreal muted;
        qreal unselectedTitle;
        qreal panelBorder;
        qreal card;
        qreal cardBorder;
    };

    void setWhite(const WhiteStrengths& s)
    {
        const QColor white(Qt::white);
        dimmed = withAlpha(white, s.dimmed);
        muted = withAlpha(white, s.muted);
        primary = white;
        unselectedTitle = withAlpha(white, s.unselectedTitle);
        panelBorder = withAlpha(white, s.panelBorder);
        card = withAlpha(white, s.card);
        cardBorder = withAlpha(white, s.cardBorder);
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
            c.setWhite({.dimmed = 0.7,
                        .muted = 0.5,
                        .unselectedTitle = 0.5,
                        .panelBorder = 0.05,
                        .card = 0.06,
                        .cardBorder = 0.1});
            break;
        case AppearanceMode::medium:
            c.setWhite({.dimmed = 0.8,
                        .muted = 0.64,
                        .unselectedTitle = 0.45,
                        .panelBorder = 0.09,
                        .card = 0.12,
                        .cardBorder = 0.18});
            break;
        case AppearanceMode::light:
            c.dimmed = withAlpha(ink, 0.72);
            c.muted = withAlpha(ink, 0.5);
            c.primary = ink;
            c.unselectedTitle = withAlpha(ink, 0.5);
            c.panelBorder = withAlpha(colorFromHex(u"E5E7EB"), 0.5);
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
