#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace mk {

// A small indeterminate progress indicator: an arc turning while shown.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QColor color, int side = 14, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace mk
