/*
 * Turns resolved groups into picker entries and reads an entry back as an optional group id, with
 * an invalid QVariant standing for no group in both fill and idAt.
 */
#include "ui/projects/ProjectGroupChoices.h"

#include <QComboBox>

namespace mk::ProjectGroupChoices {

bool shown(const QList<ProjectGroup>& resolvedGroups)
{
    // A lone group with another id, or an empty list, still shows the picker.
    return !(resolvedGroups.size() == 1 && resolvedGroups.first().id == ProjectGroup::defaultId);
}

QList<std::pair<std::optional<QString>, QString>> choices(const QList<ProjectGroup>& resolvedGroups)
{
    QList<std::pair<std::optional<QString>, QString>> out{{std::nullopt, QStringLiteral("None")}};
    for (const ProjectGroup& g : resolvedGroups)
        out.append({g.id, g.name});
    return out;
}

void fill(QComboBox* picker, const QList<std::pair<std::optional<QString>, QString>>& groupChoices)
{
    picker->clear();
    for (const auto& [id, name] : groupChoices)
        picker->addItem(name, id ? QVariant(*id) : QVariant());
}

std::optional<QString> idAt(const QComboBox* picker, int index)
{
    // Index -1, an empty selection, also gives an invalid value and so none.
    const QVariant id = picker->itemData(index);
    return id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
}

} // namespace mk::ProjectGroupChoices
