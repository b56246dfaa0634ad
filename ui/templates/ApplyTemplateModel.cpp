/*
 * Supplies the apply sheet with its heading and project choices and passes the chosen destination
 * to the templates store. Project changes in the store are relayed as this model's own signal, and
 * the list is computed afresh at each request.
 */
#include "ui/templates/ApplyTemplateModel.h"

#include "store/InboxHome.h"

#include "ui/templates/TemplatesStore.h"

#include <algorithm>

namespace mk {

ApplyTemplateModel::ApplyTemplateModel(TemplatesStore& store, TaskTemplate t, QObject* parent)
    : QObject(parent), m_store(store), m_template(std::move(t))
{
    connect(&store, &TemplatesStore::projectsChanged, this, &ApplyTemplateModel::projectsChanged);
}

QString ApplyTemplateModel::heading() const
{
    // The name is filled in last, so a template name containing "%1" is not mistaken for a
    // placeholder.
    return QStringLiteral("Add %1 tasks from \"%2\" to:").arg(m_template.items.size()).arg(m_template.name);
}

QList<Project> ApplyTemplateModel::availableProjects() const
{
    QList<Project> kept;
    for (const Project& p : m_store.projects()) {
        if (p.isSharedInbox || p.isPersonalInbox)
            continue;
        const auto permissions = m_store.permissions(p);
        // A project whose permissions are not available is left out, just like one where adding is
        // denied.
        if (permissions && permissions->canAdd)
            kept.append(p);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Project& a, const Project& b) { return a.sortOrder < b.sortOrder; });
    return kept;
}

QString ApplyTemplateModel::iconFor(const Project& project)
{
    return project.icon.value_or(QStringLiteral("folder.fill"));
}

bool ApplyTemplateModel::apply(const std::optional<QString>& projectId)
{
    // The Inbox option files where the Inbox lives.
    if (!m_store.applyTemplate(m_template, projectId ? projectId : inboxHomeId(m_store.projects())))
        return false;
    // The flag never turns off again, so appliedChanged fires for the first success alone, though
    // later calls still reach the store.
    if (!m_applied) {
        m_applied = true;
        emit appliedChanged();
    }
    return true;
}

} // namespace mk
