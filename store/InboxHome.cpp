/*
 * Picks the first project marked as the personal Inbox and returns it or its id, or nothing when
 * none is marked.
 */
#include "store/InboxHome.h"

namespace mk {

std::optional<Project> personalInboxIn(const QList<Project>& projects)
{
    for (const Project& p : projects)
        if (p.isPersonalInbox)
            return p;
    return std::nullopt;
}

std::optional<QString> inboxHomeId(const QList<Project>& projects)
{
    if (const auto inbox = personalInboxIn(projects))
        return inbox->id;
    return std::nullopt;
}

} // namespace mk
