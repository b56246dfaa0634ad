/*
 * Decides lateness by whole calendar days, so a task due at 09:00 today is not overdue until
 * tomorrow.
 */
#include "models/MKTask.h"

#include "platform/Calendar.h"

namespace mk {

bool MKTask::isOverdue() const
{
    return isOverdue(Clock::system().now(), Calendar());
}

bool MKTask::isOverdue(Timestamp now, const Calendar& calendar) const
{
    if (isCompleted || !dueDate)
        return false;
    return calendar.startOfDay(*dueDate) < calendar.startOfDay(now);
}

} // namespace mk
