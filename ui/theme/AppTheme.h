#pragma once

#include "ui/theme/ThemePalette.h"

#include <QAnyStringView>
#include <QString>
#include <array>
#include <optional>

namespace mk {

// The fifteen themes, in the order every picker lists them.
enum class AppTheme {
    stellar,
    nebula,
    nova,
    solar,
    aurora,
    eclipse,
    comet,
    quasar,
    mars,
    vega,
    neptune,
    void_,
    ember,
    mercury,
    pulsar,
};

const std::array<AppTheme, 15>& allThemes();

// Stored settings hold the raw value; note "void_" keeps its underscore.
QString rawValue(AppTheme theme);
// Exact, case-sensitive match; anything else is no theme.
std::optional<AppTheme> themeFromRawValue(QAnyStringView raw);
// What readers of a stored theme use: an unknown string means stellar.
AppTheme themeOrStellar(QAnyStringView raw);

const ThemePalette& palette(AppTheme theme);

// WCAG 2 relative luminance of the lowest 24 bits of a hex string; text that
// is not entirely hex digits counts as 0 (black).
double relativeLuminance(QAnyStringView hex);
// "FFFFFF" or "111827", whichever reads better on the given background.
QString preferredForegroundHex(QAnyStringView backgroundHex);

} // namespace mk
