/*
 * Refreshes a calendar screen's own colours on every environment change, and announces such a
 * change once its parent has changed.
 */
#include "ui/calendar/CalendarScreen.h"

#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>

namespace mk {

bool CalendarScreen::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        notifyEnvironmentChanged(this);
    return handled;
}

} // namespace mk
