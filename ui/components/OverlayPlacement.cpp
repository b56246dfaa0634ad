#include "ui/components/OverlayPlacement.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace mk {

namespace {

bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// Inside the viewport of an area that scrolls up and down.
bool scrollsAway(const QWidget* w, const QWidget* host)
{
    for (const QWidget* p = w->parentWidget(); p && p != host; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p);
        if (area && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && area->viewport()->isAncestorOf(w))
            return true;
    }
    return false;
}

} // namespace

QRect liftClearOfControls(const QWidget* host, QRect wanted, int gap, const QWidget* overlay)
{
    const QList<QWidget*> children = host->findChildren<QWidget*>();
    // Each lift can bring the rectangle over another control; the number of
    // controls bounds the rounds.
    for (qsizetype round = 0; round <= children.size(); ++round) {
        int top = wanted.bottom() + 1;
        for (const QWidget* w : children) {
            if (w == overlay || (overlay && overlay->isAncestorOf(w)) || !isControl(w) || !w->isVisibleTo(host))
                continue;
            // A text area is a control, but as a scrolling area its own
            // contents are not separate ones.
            if (scrollsAway(w, host))
                continue;
            const QRect r(w->mapTo(host, QPoint(0, 0)), w->size());
            if (r.intersects(wanted))
                top = std::min(top, r.top());
        }
        if (top > wanted.bottom())
            break;
        const int bottom = std::max(wanted.height() - 1, top - gap - 1);
        if (bottom == wanted.bottom())
            break;
        wanted.moveBottom(bottom);
    }
    return wanted;
}

} // namespace mk
