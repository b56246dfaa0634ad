#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QColor>

class QWidget;

namespace mk {

// The colour roles the list, calendar, history, project and template screens
// share, resolved for one theme and appearance mode. Opacities are part of
// the role: each colour comes back ready to paint.
class ColorRoles {
public:
    ColorRoles(AppTheme theme, AppearanceMode mode) : m_theme(theme), m_mode(mode) {}
    // The theme and mode of the widget's environment.
    static ColorRoles of(const QWidget* widget);

    AppTheme theme() const { return m_theme; }
    AppearanceMode mode() const { return m_mode; }

    // White / white / near black.
    QColor primaryText() const;
    // Labels, counts, muted symbols: white 50 % / white 64 % / near black 50 %.
    QColor secondaryText() const;
    // Notices, row titles, "Cancel", unselected symbols: white 70 % / white
    // 80 % / near black 72 %.
    QColor quietText() const;
    // Accented symbols and buttons: the accent, but white in the medium mode.
    QColor accentMark() const;
    // The theme's accent, at an opacity.
    QColor accent(qreal opacity = 1.0) const;
    // Card and chip fill: white 6 % / white 12 % / white.
    QColor cardFill() const;
    // Card and chip border: white 10 % / white 18 % / light grey.
    QColor cardBorder() const;
    // The full-bleed colour under sheets and flat screens: the mode's bottom
    // colour of the palette.
    QColor flatBackground() const;

    static QColor nearBlack();
    static QColor systemRed();
    static QColor withOpacity(QColor color, qreal opacity);
    // `top`, at its opacity, laid over the opaque `under`: what shows.
    static QColor over(const QColor& top, const QColor& under);
    // Sets the colour a label or a flat button draws its text in, through the
    // palette (cheaper to change than a style sheet).
    static void setTextColor(QWidget* widget, const QColor& color);

private:
    AppTheme m_theme;
    AppearanceMode m_mode;
};

} // namespace mk
