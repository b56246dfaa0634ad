/*
 * Turns a theme's hex palette into QColor values on first use and answers from the kept set
 * afterwards, with backgroundColors() picking a mode's gradient pair out of it.
 */
#include "ui/theme/ThemeColors.h"

#include "ui/theme/HexColor.h"
#include "ui/theme/ThemePalette.h"

#include <array>
#include <mutex>

namespace mk {
namespace {

ThemeColors parsed(AppTheme theme)
{
    const ThemePalette& p = palette(theme);
    // Filled by position, so the order must match the fields of ThemeColors: all are QColor, and a
    // swapped pair would still compile.
    return {colorFromHex(p.accent),       colorFromHex(p.darkTop),
            colorFromHex(p.darkBottom),   colorFromHex(p.mediumTop),
            colorFromHex(p.mediumBottom), colorFromHex(backgroundHexes(theme, AppearanceMode::light).first),
            colorFromHex(p.lightBottom),  colorFromHex(p.iconBackground)};
}

} // namespace

const ThemeColors& themeColors(AppTheme theme)
{
    static std::array<ThemeColors, std::tuple_size_v<std::decay_t<decltype(allThemes())>>> kept;
    static std::array<std::once_flag, std::tuple_size_v<std::decay_t<decltype(allThemes())>>> once;
    const auto i = std::size_t(theme);
    // The enum value is the index. at() throws on one past the end before the unchecked kept[i] is
    // reached.
    std::call_once(once.at(i), [&] { kept[i] = parsed(theme); });
    return kept[i];
}

std::pair<QColor, QColor> backgroundColors(AppTheme theme, AppearanceMode mode)
{
    const ThemeColors& c = themeColors(theme);
    switch (mode) {
    case AppearanceMode::dark: return {c.darkTop, c.darkBottom};
    case AppearanceMode::medium: return {c.mediumTop, c.mediumBottom};
    case AppearanceMode::light: break;
    }
    return {c.lightTop, c.lightBottom};
}

} // namespace mk
