#include "ui/components/ProjectChoiceName.h"

namespace mk {

QString projectChoiceName(const Project& project, const std::optional<QString>& myUid)
{
    if (!project.isSharedInbox || !project.members || !myUid)
        return project.name;
    for (const SharedProjectMember& member : *project.members)
        if (member.userId != *myUid && !member.displayName.trimmed().isEmpty())
            return project.name + QStringLiteral(" · ") + member.displayName.trimmed();
    return project.name;
}

} // namespace mk
