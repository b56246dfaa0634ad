#pragma once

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

// The ring shows round `control` when one is visible beside it and holds
// the whole control.
inline bool ringAround(const QWidget* control)
{
    if (!control || !control->parentWidget())
        return false;
    for (const QWidget* ring : control->parentWidget()->findChildren<QWidget*>(QStringLiteral("keyboardFocusRing"),
                                                                               Qt::FindDirectChildrenOnly))
        if (ring->isVisible() && ring->geometry().contains(control->geometry()))
            return true;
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
