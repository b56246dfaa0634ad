#pragma once

#include "ui/shell/IconFirstStudioModel.h"

#include <QWidget>

class QLabel;

namespace mk {

class Settings;

// The theme and icon studio page: a hero card with the chosen icon, the icon
// shelf with its light/dark toggle, the interface mode chips and the palette
// tray, on the theme's diagonal gradient. Redraws whenever the stored theme or
// mode changes, here or anywhere else.
class IconFirstStudioView : public QWidget {
    Q_OBJECT
public:
    explicit IconFirstStudioView(Settings& settings, QWidget* parent = nullptr);

    IconFirstStudioModel& model() { return m_model; }
    QString title() const { return QStringLiteral("Theme & Icon"); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A section heading of the page, kept in the theme's label colour.
    QLabel* sectionLabel(const QString& text);
    QWidget* heroCard();
    QWidget* iconShelf();
    QWidget* modeRow();
    QWidget* themeTray();
    void refresh();
    // What a screen reader calls the icon-style toggle: its name and state.
    QString iconStyleName() const;

    IconFirstStudioModel m_model;
    QList<QLabel*> m_labels;
};

} // namespace mk
