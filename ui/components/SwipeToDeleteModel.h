#pragma once

#include <QPointF>

namespace mk {

// The drag rules of a row that deletes on a leftward swipe. A drag counts
// once the pointer has moved 20 points from where it went down; translations
// are measured from that point. Only clearly horizontal moves (horizontal
// beyond 1.5 × vertical) move the row: leftward it follows at 0.6 × the
// drag, never past -80; back at or right of the start it creeps home by
// 0.3 × the translation per update, never past 0. Releasing further than 60
// points left deletes, whatever the direction of the moves was; every
// release brings the row back to rest.
class SwipeToDeleteModel {
public:
    static constexpr qreal kMinimumDragDistance = 20;
    static constexpr qreal kMaximumReveal = -80;
    static constexpr qreal kStripThreshold = -10;
    static constexpr qreal kDeleteThreshold = -60;

    qreal offset() const { return m_offset; }
    // The red strip shows once the row has moved more than 10 points.
    bool stripVisible() const { return m_offset < kStripThreshold; }
    bool dragging() const { return m_dragging; }

    // The pointer moved with the button down, `translation` from where it went down.
    void pointerMoved(QPointF translation);
    // The pointer went up. True when the row asks to be deleted.
    bool pointerReleased(QPointF translation);

private:
    qreal m_offset = 0;
    bool m_dragging = false;
};

} // namespace mk
