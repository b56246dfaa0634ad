#include "ui/projects/ProjectGroupChoices.h"

namespace mk::ProjectGroupChoices {

bool shown(const QList<ProjectGroup>& resolvedGroups)
{
    return !(resolvedGroups.size() == 1 && resolvedGroups.first().id == ProjectGroup::defaultId);
}

QList<std::pair<std::optional<QString>, QString>> choices(const QList<ProjectGroup>& resolvedGroups)
{
    QList<std::pair<std::optional<QString>, QString>> out{{std::nullopt, QStringLiteral("None")}};
    for (const ProjectGroup& g : resolvedGroups)
        out.append({g.id, g.name});
    return out;
}

} // namespace mk::ProjectGroupChoices
