#include "ui/calendar/CalendarScreen.h"

#include "ui/theme/ThemeEnvironment.h"

#include <QCoreApplication>
#include <QEvent>

namespace mk {

namespace {

void followNewEnvironment(QWidget* screen)
{
    QList<QWidget*> subtree = screen->findChildren<QWidget*>();
    subtree.prepend(screen);
    for (QWidget* w : subtree) {
        QEvent changed(environmentChangeEventType());
        QCoreApplication::sendEvent(w, &changed);
    }
}

} // namespace

bool CalendarScreen::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        followNewEnvironment(this);
    return handled;
}

} // namespace mk
