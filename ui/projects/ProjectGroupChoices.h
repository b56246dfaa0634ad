#pragma once

#include "models/ProjectGroup.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QComboBox;

namespace mk {

// The group picker of the project forms (new project, project settings).
namespace ProjectGroupChoices {

// Shown only once the user has groups of their own: the resolved list always
// begins with the default folder.
bool shown(const QList<ProjectGroup>& resolvedGroups);

// "None" first, then each resolved group: (id or none, name).
QList<std::pair<std::optional<QString>, QString>> choices(const QList<ProjectGroup>& resolvedGroups);

// Lists `groupChoices` in `picker`, each entry carrying its group id.
void fill(QComboBox* picker, const QList<std::pair<std::optional<QString>, QString>>& groupChoices);

// The group id of the picker's entry at `index`; none for "None".
std::optional<QString> idAt(const QComboBox* picker, int index);

} // namespace ProjectGroupChoices
} // namespace mk
