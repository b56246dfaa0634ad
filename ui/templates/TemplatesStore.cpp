/*
 * Forwards the template screens' questions and writes to the parts of the document store, and
 * relays the parts' change signals as its own. It holds no data and applies no rules, so results,
 * including absent values and refusals, reach the caller as the parts gave them. The signals carry
 * no payload: a listener reads the lists again.
 */
#include "ui/templates/TemplatesStore.h"

#include "store/FirestoreService.h"
#include "store/ProjectStore.h"
#include "store/TaskWrites.h"
#include "store/TemplateStore.h"

namespace mk {

// Keeps a reference to the parts, not a copy, so they must outlive this object. Connecting signal
// to signal needs no slots here, and the connections end when either side is destroyed.
FirestoreTemplatesStore::FirestoreTemplatesStore(FirestoreService& store, QObject* parent)
    : TemplatesStore(parent), m_parts(store.parts())
{
    connect(&m_parts.projects, &ProjectStore::projectsChanged, this, &TemplatesStore::projectsChanged);
    const TemplateStore* templates = &m_parts.templates;
    connect(templates, &TemplateStore::templatesChanged, this, &TemplatesStore::templatesChanged);
    connect(templates, &TemplateStore::incomingSharedTemplatesChanged, this,
            &TemplatesStore::incomingSharedTemplatesChanged);
    connect(templates, &TemplateStore::sharedTemplateDetailsChanged, this,
            &TemplatesStore::sharedTemplateDetailsChanged);
    connect(templates, &TemplateStore::sharedTemplateMembersChanged, this,
            &TemplatesStore::sharedTemplateMembersChanged);
}

const QList<Project>& FirestoreTemplatesStore::projects() const
{
    return m_parts.projects.projects();
}

std::optional<SharingPermissions> FirestoreTemplatesStore::permissions(const Project& project) const
{
    return m_parts.projects.permissions(project);
}

// Returns a reference, so a caller that needs the list as it was before a later change should take
// its own copy.
const QList<TaskTemplate>& FirestoreTemplatesStore::templates() const
{
    return m_parts.templates.templates();
}

const QList<TaskTemplate>& FirestoreTemplatesStore::incomingSharedTemplates() const
{
    return m_parts.templates.incomingSharedTemplates();
}

std::optional<QString> FirestoreTemplatesStore::sharedTemplateId(const TaskTemplate& t) const
{
    return m_parts.templates.sharedTemplateId(t);
}

std::optional<QString> FirestoreTemplatesStore::templateOwnerName(const TaskTemplate& t) const
{
    return m_parts.templates.templateOwnerName(t);
}

QList<SharedProjectMember> FirestoreTemplatesStore::templateMembers(const TaskTemplate& t) const
{
    return m_parts.templates.templateMembers(t);
}

bool FirestoreTemplatesStore::isTemplateOwner(const TaskTemplate& t) const
{
    return m_parts.templates.isTemplateOwner(t);
}

bool FirestoreTemplatesStore::canManageTemplate(const TaskTemplate& t) const
{
    return m_parts.templates.canManageTemplate(t);
}

// `t` is already this method's own copy, so it can be moved on.
void FirestoreTemplatesStore::saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId)
{
    m_parts.templates.saveTemplate(std::move(t), previousProjectId);
}

void FirestoreTemplatesStore::softDeleteTemplateWithUndo(const TaskTemplate& t)
{
    // The undo entry spans two parts; the facade keeps that rule.
    m_parts.facade.softDeleteTemplateWithUndo(t);
}

// Goes to the task writes, not the template part, because applying creates tasks. The result must
// be passed on: the picker confirms and closes on true alone.
bool FirestoreTemplatesStore::applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId)
{
    return m_parts.taskWrites.applyTemplate(t, projectId);
}

} // namespace mk
