#pragma once

#include <QCheckBox>

namespace mk {

// The toggle of a form row: the whole row takes the click, not only the
// box and its text.
class FormToggle : public QCheckBox {
    Q_OBJECT
public:
    explicit FormToggle(const QString& text, QWidget* parent = nullptr) : QCheckBox(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace mk
