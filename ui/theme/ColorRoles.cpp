/*
 * Resolves a theme and mode into ready-to-paint colours. Text and card roles choose among fixed
 * colours by mode alone, while the accent and the flat background also depend on the theme. An
 * instance holds just the two values and computes a colour at each call, so a change of theme or
 * mode needs a new instance. The static helpers blend colours and apply them to widgets.
 */
#include "ui/theme/ColorRoles.h"

#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QPalette>
#include <QWidget>

namespace mk {

namespace {

// One role's colour in the dark, medium and light modes.
QColor byMode(AppearanceMode mode, const QColor& dark, const QColor& medium, const QColor& light)
{
    switch (mode) {
    case AppearanceMode::dark: return dark;
    case AppearanceMode::medium: return medium;
    case AppearanceMode::light: break;
    }
    return light;
}

QColor lightCardBorder()
{
    // Read from hex once, at the first call, and kept, so repeated paints do not parse the text
    // again.
    static const QColor color = colorFromHex(u"E5E7EB");
    return color;
}

} // namespace

ColorRoles ColorRoles::of(const QWidget* widget)
{
    return ColorRoles(environmentTheme(widget), environmentAppearanceMode(widget));
}

QColor ColorRoles::nearBlack()
{
    static const QColor color = colorFromHex(u"111827");
    return color;
}

QColor ColorRoles::systemRed()
{
    // The platform's system red in its light variant.
    return QColor(255, 59, 48);
}

QColor ColorRoles::withOpacity(QColor color, qreal opacity)
{
    // Multiplies rather than replaces: a colour already at 0.5 asked for 0.5 ends at 0.25, while
    // an opaque one ends at exactly the opacity given.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor ColorRoles::over(const QColor& top, const QColor& under)
{
    // Each channel is weighted by the top's alpha: white at 0.06 over black gives 0.06 per
    // channel, about 15 of 255. The result is opaque, and the alpha of `under` is not read.
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

void ColorRoles::setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // Setting a palette makes the widget process a palette change, so one that already has the
    // colour is left alone.
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::ButtonText) == color)
        return;
    // Without a group argument, setColor writes the active, inactive and disabled groups, so a
    // disabled widget shows this colour too.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QColor ColorRoles::primaryText() const
{
    return m_mode == AppearanceMode::light ? nearBlack() : QColor(Qt::white);
}

QColor ColorRoles::secondaryText() const
{
    return byMode(m_mode, withOpacity(Qt::white, 0.5), withOpacity(Qt::white, 0.64), withOpacity(nearBlack(), 0.5));
}

QColor ColorRoles::quietText() const
{
    return byMode(m_mode, withOpacity(Qt::white, 0.7), withOpacity(Qt::white, 0.8), withOpacity(nearBlack(), 0.72));
}

QColor ColorRoles::accentMark() const
{
    return m_mode == AppearanceMode::medium ? QColor(Qt::white) : accent();
}

QColor ColorRoles::accent(qreal opacity) const
{
    // The mode plays no part here; accentMark is where medium turns to white.
    return withOpacity(themeColors(m_theme).accent, opacity);
}

QColor ColorRoles::cardFill() const
{
    return byMode(m_mode, withOpacity(Qt::white, 0.06), withOpacity(Qt::white, 0.12), QColor(Qt::white));
}

QColor ColorRoles::cardBorder() const
{
    return byMode(m_mode, withOpacity(Qt::white, 0.1), withOpacity(Qt::white, 0.18), lightCardBorder());
}

QColor ColorRoles::flatBackground() const
{
    return backgroundColors(m_theme, m_mode).second;
}

} // namespace mk
