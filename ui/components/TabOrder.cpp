/*
 * Moves the Tab stops of several blocks behind one given widget in Qt's focus chain. Each entry
 * point first lists the stops block by block, sorted by position or in their present chain order,
 * and chainStops then links those lists into one run.
 */
#include "ui/components/TabOrder.h"

#include <QWidget>

#include <algorithm>

namespace mk {
namespace {

bool takesTab(const QWidget* w)
{
    // Compared with the whole flag because StrongFocus and WheelFocus include TabFocus, while
    // ClickFocus alone does not.
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// A control made of controls (a date field and its line edit) moves as one.
bool insideAnotherStop(const QWidget* w, const QWidget* block)
{
    // The climb ends below the block, so a block that takes Tab itself does not hide the stops
    // inside it.
    for (const QWidget* p = w->parentWidget(); p && p != block; p = p->parentWidget())
        if (takesTab(p))
            return true;
    return false;
}

QList<QWidget*> stopsOf(QWidget* block)
{
    QList<QWidget*> stops;
    if (takesTab(block))
        stops << block;
    for (QWidget* w : block->findChildren<QWidget*>())
        if (takesTab(w) && !w->isWindow() && !insideAnotherStop(w, block))
            stops << w;
    const bool rightToLeft = block->layoutDirection() == Qt::RightToLeft;
    std::stable_sort(stops.begin(), stops.end(), [block, rightToLeft](QWidget* a, QWidget* b) {
        const QPoint pa = a == block ? QPoint() : a->mapTo(block, QPoint());
        const QPoint pb = b == block ? QPoint() : b->mapTo(block, QPoint());
        // Only equal tops count as one line: (50, 10) comes before (0, 12).
        if (pa.y() != pb.y())
            return pa.y() < pb.y();
        return rightToLeft ? pa.x() > pb.x() : pa.x() < pb.x();
    });
    return stops;
}

// The block's stops in the order Tab meets them now.
QList<QWidget*> stopsInChainOrder(QWidget* block)
{
    QList<QWidget*> stops;
    if (takesTab(block))
        stops << block;
    // The focus chain is a ring through the whole window, so the walk ends on returning to the
    // block and has to pick out its descendants.
    for (QWidget* w = block->nextInFocusChain(); w && w != block; w = w->nextInFocusChain())
        if (block->isAncestorOf(w) && takesTab(w) && !w->isWindow() && !insideAnotherStop(w, block))
            stops << w;
    return stops;
}

void chainStops(QWidget* first, const QList<QList<QWidget*>>& blocks)
{
    QWidget* previous = first;
    for (const QList<QWidget*>& stops : blocks) {
        for (QWidget* stop : stops) {
            if (previous->nextInFocusChain() != stop)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

} // namespace

void chainBlocksInTabOrder(QWidget* first, const QList<QWidget*>& blocks)
{
    // Read every block before moving any, as a move changes the chain.
    QList<QList<QWidget*>> stops;
    for (QWidget* block : blocks)
        stops << stopsInChainOrder(block);
    chainStops(first, stops);
}

void chainTabOrder(QWidget* first, const QList<QWidget*>& blocks)
{
    // Sorting reads present positions, so the blocks must be laid out before this call.
    QList<QList<QWidget*>> stops;
    for (QWidget* block : blocks)
        stops << stopsOf(block);
    chainStops(first, stops);
}

} // namespace mk
