#pragma once

#include "ui/theme/AppTheme.h"
#include "ui/theme/AppearanceMode.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>

namespace mk {

// What the Appearance tab's buttons need to draw themselves; the tab sets it
// again whenever the stored theme, mode or icon change.
struct AppearanceButtonLook {
    bool marked = false;
    QColor fill{};
    QColor border{};
    QColor text{};
    QColor accent{};
};

// What the Appearance tab's choices share: a title, the press and hover
// response, and the look the tab hands them.
class AppearanceChoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    AppearanceChoiceButton(const QString& title, QWidget* parent = nullptr);
    void setLook(const AppearanceButtonLook& look);
    const AppearanceButtonLook& look() const { return m_look; }

protected:
    AppearanceButtonLook m_look;
};

// A mode choice: its symbol above its title on a rounded fill.
class ModeButton : public AppearanceChoiceButton {
    Q_OBJECT
public:
    ModeButton(AppearanceMode mode, QWidget* parent = nullptr);
    AppearanceMode mode() const { return m_mode; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearanceMode m_mode;
};

// A choice named after a theme; it may shrink below its title's width.
class ThemeChoiceButton : public AppearanceChoiceButton {
    Q_OBJECT
public:
    ThemeChoiceButton(AppTheme theme, QWidget* parent = nullptr);
    AppTheme theme() const { return m_theme; }

protected:
    // The accent of this choice's own theme, whichever theme is on screen.
    QColor themeAccent() const;

    AppTheme m_theme;
};

// A theme choice: the accent dot, the theme's name and, when chosen, a check.
class ThemeCard : public ThemeChoiceButton {
    Q_OBJECT
public:
    using ThemeChoiceButton::ThemeChoiceButton;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An app icon choice: the icon's artwork with a ring when chosen, its name
// and a marker.
class IconTile : public ThemeChoiceButton {
    Q_OBJECT
public:
    using ThemeChoiceButton::ThemeChoiceButton;
    void setLook(const AppearanceButtonLook& look, const QImage& artwork);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_artwork;
};

} // namespace mk
