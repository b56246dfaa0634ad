/*
 * Drops the shared inboxes marked hideFromToday and keeps the others in their order.
 */
#include "ui/projects/SharedInboxFilter.h"

namespace mk {

QList<Project> visibleSharedInboxes(QList<Project> sharedInboxes)
{
    QList<Project> out = std::move(sharedInboxes);
    out.removeIf([](const Project& p) { return p.hideFromToday; });
    return out;
}

} // namespace mk
