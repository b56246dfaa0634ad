#pragma once

#include "ui/shell/AppIconOption.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QColor>
#include <QObject>
#include <optional>

namespace mk {

class Settings;

// Colours of the studio page that depend only on the interface mode.
struct StudioColours {
    QColor primaryText;
    QColor secondaryText;
    QColor labelText;
    QColor cardFill;
    QColor cardBorder;
    QColor accentText;
};

// The colour roles for a mode on a theme: dark (and any unknown mode) and
// medium write white on the gradient, light writes near-black on white cards.
StudioColours studioColours(AppearanceMode mode, AppTheme theme);

// The theme and icon studio's state and rules: the app icon (fifteen tiles,
// dark or light), the interface mode and the window theme. Picking an icon
// also switches the window theme to the icon's; picking a theme or a mode
// never touches the icon. Window theme and mode are the stored
// settingsKeys::appTheme and appearanceMode; the icon goes through the
// alternate icon name. Unknown stored strings draw as stellar and dark, with
// nothing marked, and stay as they are until the user picks.
class IconFirstStudioModel : public QObject {
    Q_OBJECT
public:
    explicit IconFirstStudioModel(Settings& settings, QObject* parent = nullptr);

    AppTheme currentTheme() const;
    // "medium" and "light" as stored; any other string is dark.
    AppearanceMode modeBranch() const;
    StudioColours colours() const;
    QColor accent() const;
    // Gradient of the page, top-left to bottom-right.
    std::pair<QColor, QColor> backgroundColours() const;

    AppIconOption selectedIconOption() const { return m_selectedIconOption; }
    bool useLightIcon() const { return m_useLightIcon; }

    bool isModeMarked(AppearanceMode mode) const;
    bool isSwatchMarked(AppTheme theme) const;
    bool isTileSelected(const AppIconOption& option) const { return option == m_selectedIconOption; }

    // The current theme's name and the mode word, e.g. "Stellar • Medium".
    QString themeAndModeLine() const;
    // "Light" or "Dark", the style toggle's text.
    QString iconStyleText() const;
    // The symbol and text colour of a mode chip.
    QColor chipForeground(AppearanceMode mode) const;

    // The page came into view: the marked tile follows the current icon; the
    // light/dark toggle keeps its state for the life of the page.
    void appeared();
    void tapTile(const AppIconOption& option);
    void toggleIconStyle();
    void tapMode(AppearanceMode mode);
    void tapSwatch(AppTheme theme);

signals:
    // Anything the page draws may have changed.
    void changed();

private:
    QString storedTheme() const;
    QString storedMode() const;

    Settings& m_settings;
    AppIconOption m_selectedIconOption;
    bool m_useLightIcon;
};

} // namespace mk
