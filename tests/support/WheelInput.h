#pragma once

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace mk::test {

// Turns the mouse wheel `notches` clicks (positive: towards the user, the
// page moves down) with the pointer at `local` in `over`, as the window
// system does: the widget under the pointer gets it first, as a spontaneous
// event, so the application's focus-by-wheel step and its hand-on to the
// parents of a widget that ignores it run as for a real mouse.
inline void turnWheel(QWidget* over, QPoint local, int notches = 1)
{
    QWidget* window = over->window();
    const QPoint inWindow = over->mapTo(window, local);
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPoint at = target->mapFrom(window, inWindow);
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
    QApplication::processEvents();
}

inline void turnWheel(QWidget* over, int notches = 1)
{
    turnWheel(over, over->rect().center(), notches);
}

} // namespace mk::test
