/*
 * Maps an appearance mode to its raw text, display word, symbol name and background hex pair, and
 * reads raw text back into a mode. Writing and reading share one table indexed by the enum's
 * value, so text from rawValue always reads back as the same mode.
 */
#include "ui/theme/AppearanceMode.h"

namespace mk {
namespace {

// The order must match the enum's: dark is 0, medium 1, light 2. The index found when reading is
// cast straight back to a mode.
constexpr std::array<QLatin1StringView, 3> kRawValues{QLatin1StringView("dark"), QLatin1StringView("medium"),
                                                      QLatin1StringView("light")};

} // namespace

const std::array<AppearanceMode, 3>& allAppearanceModes()
{
    static constexpr std::array<AppearanceMode, 3> modes{AppearanceMode::dark, AppearanceMode::medium,
                                                         AppearanceMode::light};
    return modes;
}

QString rawValue(AppearanceMode mode)
{
    return kRawValues[std::size_t(mode)];
}

QString modeWord(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::dark: return QStringLiteral("Dark");
    case AppearanceMode::medium: return QStringLiteral("Medium");
    case AppearanceMode::light: break;
    }
    return QStringLiteral("Light");
}

QString modeSymbol(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::dark: return QStringLiteral("moon.fill");
    case AppearanceMode::medium: return QStringLiteral("circle.lefthalf.filled");
    case AppearanceMode::light: break;
    }
    return QStringLiteral("sun.max.fill");
}

std::optional<AppearanceMode> appearanceModeFromRawValue(QAnyStringView raw)
{
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        // The comparison is case-sensitive and untrimmed: "light" matches at index 2, while
        // "Light" or empty text gives no mode.
        if (QAnyStringView::compare(raw, kRawValues[i]) == 0)
            return AppearanceMode(i);
    }
    return std::nullopt;
}

std::pair<QLatin1StringView, QLatin1StringView> backgroundHexes(AppTheme theme, AppearanceMode mode)
{
    const ThemePalette& p = palette(theme);
    switch (mode) {
    case AppearanceMode::dark: return {p.darkTop, p.darkBottom};
    case AppearanceMode::medium: return {p.mediumTop, p.mediumBottom};
    case AppearanceMode::light: break;
    }
    // White is fixed here, so a palette supplies only the bottom colour for light.
    return {QLatin1StringView("FFFFFF"), p.lightBottom};
}

} // namespace mk
