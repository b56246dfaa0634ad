#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace mk::test {

// What the keyboard reached with each press of Tab (or Shift+Tab), and
// whether the ring was drawn around it each time.
struct KeyboardWalk {
    QStringList reached;
    QStringList withoutRing;
};

// The ring shows round `control`, whole: a visible ring in one of its
// ancestors holds the whole control and is itself drawn whole, not cut by
// the widget it stands in (unless that is a scrolling viewport, which cuts
// what scrolls out of view anyway, or the window).
inline bool ringAround(const QWidget* control)
{
    if (!control || !control->parentWidget())
        return false;
    for (const QWidget* host = control->parentWidget(); host; host = host->parentWidget()) {
        const QRect at(control->mapTo(host, QPoint()), control->size());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(host->parentWidget());
        const bool cuts = !host->isWindow() && !(area && area->viewport() == host);
        for (const QWidget* ring :
             host->findChildren<QWidget*>(QStringLiteral("keyboardFocusRing"), Qt::FindDirectChildrenOnly))
            if (ring->isVisible() && ring->geometry().contains(at))
                return !cuts || host->rect().contains(ring->geometry());
        if (host->isWindow())
            break;
    }
    return false;
}

// How a walk names a control: its identifier, or what a screen reader says
// for one that has none.
inline QString walkName(const QWidget* w)
{
    return w->objectName().isEmpty() ? w->accessibleName() : w->objectName();
}

// Presses Tab `presses` times from `start`, as a person does, stopping
// early once the keyboard comes back round to `start`.
inline KeyboardWalk walkByTab(QWidget* start, int presses, bool back = false)
{
    KeyboardWalk walk;
    walk.reached << walkName(start);
    for (int i = 0; i < presses; ++i) {
        QWidget* from = QApplication::focusWidget();
        if (!from)
            break;
        QTest::keyClick(from, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* at = QApplication::focusWidget();
        if (!at || at == start)
            break;
        walk.reached << walkName(at);
        if (!ringAround(at))
            walk.withoutRing << walkName(at);
    }
    return walk;
}

} // namespace mk::test
