#pragma once

#include <QLatin1StringView>

namespace mk::shellKeys {

// Raw value of the window theme and of the appearance mode.
inline constexpr QLatin1StringView appTheme{"appTheme"};
inline constexpr QLatin1StringView appearanceMode{"appearanceMode"};
// The app icon's theme (raw value) and whether it uses its light variant;
// independent of the window theme.
inline constexpr QLatin1StringView appIconTheme{"macAppIconTheme"};
inline constexpr QLatin1StringView appIconLight{"macAppIconLight"};

} // namespace mk::shellKeys
