/*
 * Gives picker rows their shared layout and makes the whole row act as one button. A subclass
 * creates its parts and calls layOut() once, before the row is measured, because sizeHint() reads
 * the layout installed there.
 */
#include "ui/sharing/PickerRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mk {

PickerRow::PickerRow(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PickerRow::layOut(QWidget* leading, QLabel* line, QLabel* smallerLine, std::initializer_list<QWidget*> trailing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(line);
    texts->addWidget(smallerLine);
    row->addLayout(texts, 1);
    for (QWidget* mark : trailing)
        row->addWidget(mark, 0, Qt::AlignVCenter);
    // Runs last, when the layouts have made every part a child of the row; children added later
    // would take clicks themselves.
    for (QWidget* w : findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize PickerRow::sizeHint() const
{
    return layout()->totalSizeHint();
}

} // namespace mk
