#pragma once

#include "ui/theme/AppTheme.h"

#include <QAnyStringView>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace mk {

// Which pair of palette colours paints the window background.
enum class AppearanceMode { dark, medium, light };

const std::array<AppearanceMode, 3>& allAppearanceModes();
QString rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceModeFromRawValue(QAnyStringView raw);
// The word the screens show for a mode.
QString modeWord(AppearanceMode mode);
// The symbol the mode choices show beside that word.
QString modeSymbol(AppearanceMode mode);

// Top and bottom hex colours of the vertical background gradient; the light
// mode's top is white for every theme.
std::pair<QLatin1StringView, QLatin1StringView> backgroundHexes(AppTheme theme, AppearanceMode mode);

} // namespace mk
