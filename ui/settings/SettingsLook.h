#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QString>

class QScrollArea;
class QVBoxLayout;

namespace mk {

// The text styles and colours the settings tabs share. Sizes are the
// platform's text styles in device-independent pixels.
namespace settingsLook {

inline constexpr int kBody = 13;
inline constexpr int kHeadline = 13;
inline constexpr int kSubheadline = 11;
inline constexpr int kCaption = 10;
inline constexpr int kFootnote = 10;
inline constexpr int kTitle2 = 17;

QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// A text in the given size and weight, drawn as plain text.
QLabel* text(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent);
// An explanation under a control: caption size, secondary colour, wrapped.
QLabel* caption(const QString& text, QWidget* parent);
// Secondary colour at any size, wrapped.
QLabel* secondary(const QString& text, int pixelSize, QWidget* parent);
QFrame* divider(QWidget* parent);
// A text button drawn as a link, in the window's link colour.
QPushButton* link(const QString& text, int pixelSize, QWidget* parent);

// The frame of a tab: a frameless scroll area filling the tab, never
// scrolling sideways, and the page it is to show.
struct TabFrame {
    QVBoxLayout* outer = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* page = nullptr;
    // Puts the built page into the scroll area, and that into the tab.
    void finish() const;
};
TabFrame tabFrame(QWidget* tab);

// The window's colours: light for the stored mode "light", dark for every
// other text; controls are tinted white in "medium", else in the system
// accent. In "medium" and "light" the window lies on the theme's colour for
// the mode, as every other screen does. The secondary
// colour lives in the placeholder-text role.
QPalette palette(const QString& storedMode, AppTheme theme = AppTheme::stellar);

// The stored mode text as a mode: any text but the three reads as dark.
AppearanceMode modeOrDark(const QString& storedMode);

} // namespace settingsLook
} // namespace mk
