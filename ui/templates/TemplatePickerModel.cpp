/*
 * Turns the store's template lists into titled sections and passes a chosen template back to the
 * store to be applied. No list is kept here: sections() reads the store afresh, and the store's
 * two template signals come out as sectionsChanged, telling a view to ask again.
 */
#include "ui/templates/TemplatePickerModel.h"

#include "ui/templates/TemplatesStore.h"

namespace mk {

TemplatePickerModel::TemplatePickerModel(TemplatesStore& store, std::optional<QString> projectId, QObject* parent)
    : QObject(parent), m_store(store), m_projectId(std::move(projectId))
{
    connect(&store, &TemplatesStore::templatesChanged, this, &TemplatePickerModel::sectionsChanged);
    connect(&store, &TemplatesStore::incomingSharedTemplatesChanged, this, &TemplatePickerModel::sectionsChanged);
}

bool TemplatePickerModel::hasCustomTemplates() const
{
    return !m_store.incomingSharedTemplates().isEmpty() || !m_store.templates().isEmpty();
}

QList<TemplatePickerModel::Section> TemplatePickerModel::sections() const
{
    QList<Section> sections;
    // Must be evaluated before the section it belongs to is appended. With no shared or own
    // templates, the starters come first and get 8; otherwise they get 12.
    const auto inset = [&] { return sections.isEmpty() ? kFirstSectionInset : kLaterSectionInset; };
    if (!m_store.incomingSharedTemplates().isEmpty())
        sections.append(Section{QStringLiteral("Shared With Me"), inset(), m_store.incomingSharedTemplates()});
    if (!m_store.templates().isEmpty())
        sections.append(Section{QStringLiteral("My Templates"), inset(), m_store.templates()});
    sections.append(Section{hasCustomTemplates() ? QStringLiteral("Starter Templates") : QStringLiteral("Templates"),
                            inset(), TaskTemplate::builtInTemplates()});
    return sections;
}

QString TemplatePickerModel::lineCountText(const TaskTemplate& t)
{
    return QStringLiteral("%1 tasks").arg(t.items.size());
}

bool TemplatePickerModel::apply(const TaskTemplate& t)
{
    if (!m_store.applyTemplate(t, m_projectId))
        return false;
    // Both fields are set before the signal, since a listener reads applied() and
    // confirmationText() while handling it.
    m_appliedName = t.name;
    m_applied = true;
    emit appliedChanged();
    return true;
}

} // namespace mk
