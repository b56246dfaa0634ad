#include "ui/projects/SharedInboxFilter.h"

#include "store/FirestoreService.h"

namespace mk {

QList<Project> visibleSharedInboxes(const FirestoreService& store)
{
    QList<Project> out = store.sharedInboxProjects();
    out.removeIf([](const Project& p) { return p.hideFromToday; });
    return out;
}

} // namespace mk
