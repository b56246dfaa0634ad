#pragma once

#include <QAbstractButton>

namespace mk {

// The trash's one permanent deletion: a full-width red "Empty Trash" bar at
// the top of the list. It only asks; the screen confirms.
class EmptyTrashButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit EmptyTrashButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
};

} // namespace mk
