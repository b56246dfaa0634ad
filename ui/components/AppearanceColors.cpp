/*
 * Fills a plain set of colours from the shared colour roles; the widget overload first looks up
 * the widget's theme and mode. The result does not follow later changes, so ask again after one.
 */
#include "ui/components/AppearanceColors.h"

#include "ui/components/ColorRoles.h"
#include "ui/theme/ThemeEnvironment.h"

namespace mk {

// The same roles every screen shares, under the names these screens use.
AppearanceColors AppearanceColors::of(AppTheme theme, AppearanceMode mode)
{
    const ColorRoles roles(theme, mode);
    AppearanceColors c;
    c.accent = roles.accent();
    c.emphasis = roles.accentMark();
    c.primaryText = roles.primaryText();
    // The names cross here: secondaryText takes the quiet role, while the role called
    // secondaryText becomes mutedText.
    c.secondaryText = roles.quietText();
    c.mutedText = roles.secondaryText();
    c.cardFill = roles.cardFill();
    c.cardOutline = roles.cardBorder();
    c.sheetBackground = roles.flatBackground();
    return c;
}

AppearanceColors AppearanceColors::of(const QWidget* widget)
{
    return of(environmentTheme(widget), environmentAppearanceMode(widget));
}

} // namespace mk
