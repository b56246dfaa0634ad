#pragma once

#include "ui/settings/SettingsServices.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace mk {

class IconTile;
class ModeButton;
class ThemeCard;

// The "Appearance" tab: the interface mode, the fifteen themes and the app
// icon with its dark or light variant, on one page painted in the chosen
// theme and mode. Theme and mode also follow the user to other devices.
class MacAppearanceSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit MacAppearanceSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    // A section label: small, bold, tracked, in the label colour.
    QLabel* label(const QString& text);

    const QList<ModeButton*>& modeButtons() const { return m_modes; }
    const QList<ThemeCard*>& themeCards() const { return m_cards; }
    const QList<IconTile*>& iconTiles() const { return m_tiles; }
    QPushButton* variantButton(bool light) const { return light ? m_lightVariant : m_darkVariant; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* modeRow(QWidget* parent);
    QWidget* themeTray(QWidget* parent);
    QWidget* appIconShelf(QWidget* parent);
    void chooseVariant(bool light);
    void refresh();

    SettingsServices m_services;
    QLabel* m_title = nullptr;
    QList<QLabel*> m_labels;
    QList<ModeButton*> m_modes;
    QList<ThemeCard*> m_cards;
    QList<IconTile*> m_tiles;
    QPushButton* m_darkVariant = nullptr;
    QPushButton* m_lightVariant = nullptr;
};

} // namespace mk
