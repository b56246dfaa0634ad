#include "ui/theme/InputBarColors.h"

#include "ui/theme/ColorRoles.h"

// The input bar reads the roles every screen shares.
namespace mk::inputBarColors {

namespace {

// Only the accent depends on the theme; the other roles read the same under
// any.
ColorRoles roles(AppearanceMode mode)
{
    return ColorRoles(AppTheme::stellar, mode);
}

} // namespace

QColor withOpacity(QColor color, qreal opacity)
{
    return ColorRoles::withOpacity(std::move(color), opacity);
}

QColor primaryText(AppearanceMode mode)
{
    return roles(mode).primaryText();
}

QColor secondaryGlyph(AppearanceMode mode)
{
    return roles(mode).secondaryText();
}

QColor accent(AppTheme theme, qreal opacity)
{
    return ColorRoles(theme, AppearanceMode::light).accent(opacity);
}

QColor accentGlyph(AppTheme theme, AppearanceMode mode)
{
    return ColorRoles(theme, mode).accentMark();
}

QColor separator(AppearanceMode mode)
{
    return roles(mode).cardBorder();
}

QColor background(AppTheme theme, AppearanceMode mode)
{
    return ColorRoles(theme, mode).flatBackground();
}

} // namespace mk::inputBarColors
