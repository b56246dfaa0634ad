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
    QColor fill;
    QColor border;
    QColor text;
    QColor accent;
};

// A mode choice: its symbol above its title on a rounded fill.
class ModeButton : public QAbstractButton {
    Q_OBJECT
public:
    ModeButton(AppearanceMode mode, QWidget* parent = nullptr);
    AppearanceMode mode() const { return m_mode; }
    void setLook(const AppearanceButtonLook& look);
    const AppearanceButtonLook& look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearanceMode m_mode;
    AppearanceButtonLook m_look;
};

// A theme choice: the accent dot, the theme's name and, when chosen, a check.
class ThemeCard : public QAbstractButton {
    Q_OBJECT
public:
    ThemeCard(AppTheme theme, QWidget* parent = nullptr);
    AppTheme theme() const { return m_theme; }
    void setLook(const AppearanceButtonLook& look);
    const AppearanceButtonLook& look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppTheme m_theme;
    AppearanceButtonLook m_look;
};

// An app icon choice: the icon's artwork with a ring when chosen, its name
// and a marker.
class IconTile : public QAbstractButton {
    Q_OBJECT
public:
    IconTile(AppTheme theme, QWidget* parent = nullptr);
    AppTheme theme() const { return m_theme; }
    void setLook(const AppearanceButtonLook& look, const QImage& artwork);
    const AppearanceButtonLook& look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppTheme m_theme;
    AppearanceButtonLook m_look;
    QImage m_artwork;
};

} // namespace mk
