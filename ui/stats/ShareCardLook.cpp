/*
 * Takes the gradient's ends from the theme's palette, and the accent and highlight from the
 * colours for theme and mode.
 */
#include "ui/stats/ShareCardLook.h"

#include "ui/components/AppearanceColors.h"
#include "ui/theme/HexColor.h"

namespace mk {

ShareCardLook ShareCardLook::of(AppTheme theme, AppearanceMode mode)
{
    const ThemePalette& p = palette(theme);
    const AppearanceColors colors = AppearanceColors::of(theme, mode);
    return {colorFromHex(p.mediumTop), colorFromHex(p.mediumBottom), colors.accent, colors.emphasis};
}

} // namespace mk
