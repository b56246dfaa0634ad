/*
 * Narrows a check box's click area to the rectangle the style gives for box and text, and uses the
 * same hit test to set the hand cursor.
 */
#include "ui/components/FormToggle.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace mk {

FormToggle::FormToggle(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    // Without tracking, moves arrive only while a mouse button is held, and a plain hover would
    // not change the cursor.
    setMouseTracking(true);
}

bool FormToggle::hitButton(const QPoint& pos) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, this).contains(pos);
}

void FormToggle::mouseMoveEvent(QMouseEvent* event)
{
    updateCursor(event->position().toPoint());
    QCheckBox::mouseMoveEvent(event);
}

void FormToggle::leaveEvent(QEvent* event)
{
    unsetCursor();
    QCheckBox::leaveEvent(event);
}

void FormToggle::updateCursor(const QPoint& pos)
{
    if (hitButton(pos))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

} // namespace mk
