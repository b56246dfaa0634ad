#pragma once

#include <QLatin1StringView>

namespace mk {

// One theme's look. Colours are six-digit upper-case hex without "#", turned
// into colours with colorFromHex() when a view draws.
struct ThemePalette {
    QLatin1StringView displayName;
    QLatin1StringView accent;
    QLatin1StringView darkTop;
    QLatin1StringView darkBottom;
    QLatin1StringView mediumTop;
    QLatin1StringView mediumBottom;
    // The light gradient's top is always white.
    QLatin1StringView lightBottom;
    // Fill of the app icon's tile in its dark variant.
    QLatin1StringView iconBackground;
};

} // namespace mk
