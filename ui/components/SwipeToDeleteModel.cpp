/*
 * Turns pointer translations into the row's offset while dragging and into a delete decision on
 * release.
 */
#include "ui/components/SwipeToDeleteModel.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace mk {

void SwipeToDeleteModel::pointerMoved(QPointF t)
{
    if (!m_dragging && QLineF(QPointF(), t).length() < kMinimumDragDistance)
        return;
    m_dragging = true;
    if (std::abs(t.y()) * 1.5 >= std::abs(t.x()))
        return;
    // A pull of -100 gives an offset of -60; from about -133 on it stays at -80.
    if (t.x() < 0)
        m_offset = std::max(0.6 * t.x(), kMaximumReveal);
    else if (m_offset < 0)
        m_offset = std::min(m_offset + 0.3 * t.x(), 0.0);
}

bool SwipeToDeleteModel::pointerReleased(QPointF t)
{
    if (!m_dragging)
        return false;
    m_dragging = false;
    m_offset = 0;
    return t.x() < kDeleteThreshold;
}

} // namespace mk
