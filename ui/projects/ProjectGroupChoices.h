#pragma once

#include "models/ProjectGroup.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace mk {

// The group picker of the project forms (new project, project settings).
namespace ProjectGroupChoices {

// Shown only once the user has groups of their own: the resolved list always
// begins with the default folder.
bool shown(const QList<ProjectGroup>& resolvedGroups);

// "None" first, then each resolved group: (id or none, name).
QList<std::pair<std::optional<QString>, QString>> choices(const QList<ProjectGroup>& resolvedGroups);

} // namespace ProjectGroupChoices
} // namespace mk
