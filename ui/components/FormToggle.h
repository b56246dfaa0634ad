#pragma once

#include <QCheckBox>

namespace mk {

// The toggle of a form row. A layout may stretch it across the row, but only
// the box and its text take the click: empty space beside the text must not
// flip a setting, and the hand cursor shows only where a click lands.
class FormToggle : public QCheckBox {
    Q_OBJECT
public:
    explicit FormToggle(const QString& text, QWidget* parent = nullptr);

protected:
    bool hitButton(const QPoint& pos) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateCursor(const QPoint& pos);
};

} // namespace mk
