#pragma once

#include <QAbstractButton>
#include <initializer_list>

class QLabel;

namespace mk {

// A row of a picker sheet, the whole of it one button: a leading picture,
// a line over a smaller one, and trailing marks, sized by its layout.
class PickerRow : public QAbstractButton {
    Q_OBJECT
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    explicit PickerRow(QWidget* parent = nullptr);
    // Lays the parts out and lets every click on them through to the row.
    void layOut(QWidget* leading, QLabel* line, QLabel* smallerLine, std::initializer_list<QWidget*> trailing);
};

} // namespace mk
