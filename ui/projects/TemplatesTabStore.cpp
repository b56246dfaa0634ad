/*
 * Gives the templates tab a narrow view of the document store by forwarding each call to the part
 * of the store that does the work. Reads of lists, rights and members go to the templates part,
 * the uid and paths come from the context, and two operations go through the facade. Nothing is
 * cached here, so a getter answers with what the store holds at that moment. Store changes travel
 * the other way as relayed signals, after which a listener calls the getters again.
 */
#include "ui/projects/TemplatesTabStore.h"

#include "store/FirestoreService.h"
#include "store/StoreContext.h"
#include "store/TemplateStore.h"

namespace mk {

// Keeps a reference to the store's parts rather than a copy, so the store must outlive this
// object.
FirestoreTemplatesTabStore::FirestoreTemplatesTabStore(FirestoreService& store, QObject* parent)
    : TemplatesTabStore(parent), m_parts(store.parts())
{
    // The facade's signals, which repeat the part's: the tab hears the store
    // in the order it did when it listened to it.
    const FirestoreService* s = &store;
    // Signal is connected to signal, so no code of this class runs between the store's emission
    // and the tab's.
    connect(s, &FirestoreService::templatesChanged, this, &TemplatesTabStore::templatesChanged);
    connect(s, &FirestoreService::incomingSharedTemplatesChanged, this,
            &TemplatesTabStore::incomingSharedTemplatesChanged);
    connect(s, &FirestoreService::templateGroupsChanged, this, &TemplatesTabStore::templateGroupsChanged);
    connect(s, &FirestoreService::sharedTemplateDetailsChanged, this, &TemplatesTabStore::sharedTemplateDetailsChanged);
    connect(s, &FirestoreService::sharedTemplateMembersChanged, this, &TemplatesTabStore::sharedTemplateMembersChanged);
}

// Returned by reference without a copy; a caller that needs the list across a store change takes
// its own.
const QList<TaskTemplate>& FirestoreTemplatesTabStore::templates() const
{
    return m_parts.templates.templates();
}

const QList<TaskTemplate>& FirestoreTemplatesTabStore::incomingSharedTemplates() const
{
    return m_parts.templates.incomingSharedTemplates();
}

const QList<TemplateGroup>& FirestoreTemplatesTabStore::templateGroups() const
{
    return m_parts.templates.templateGroups();
}

// Returned by value, unlike templateGroups(), so the caller owns this list.
QList<TemplateGroup> FirestoreTemplatesTabStore::resolvedTemplateGroups() const
{
    return m_parts.templates.resolvedTemplateGroups();
}

std::optional<QString> FirestoreTemplatesTabStore::sharedTemplateId(const TaskTemplate& t) const
{
    return m_parts.templates.sharedTemplateId(t);
}

std::optional<QString> FirestoreTemplatesTabStore::templateOwnerName(const TaskTemplate& t) const
{
    return m_parts.templates.templateOwnerName(t);
}

QList<SharedProjectMember> FirestoreTemplatesTabStore::templateMembers(const TaskTemplate& t) const
{
    return m_parts.templates.templateMembers(t);
}

bool FirestoreTemplatesTabStore::isTemplateOwner(const TaskTemplate& t) const
{
    return m_parts.templates.isTemplateOwner(t);
}

bool FirestoreTemplatesTabStore::canManageTemplate(const TaskTemplate& t) const
{
    return m_parts.templates.canManageTemplate(t);
}

std::optional<QString> FirestoreTemplatesTabStore::effectiveUid() const
{
    return m_parts.context.effectiveUid();
}

// Refers to the context's own member, so it is valid while the context lives.
const StorePaths& FirestoreTemplatesTabStore::paths() const
{
    return m_parts.context.paths;
}

docdb::WriteCallback FirestoreTemplatesTabStore::whenNotKept(const QString& what, const QString& typed)
{
    // The refusal sentence is the facade's.
    return m_parts.facade.whenNotKept(what, typed);
}

void FirestoreTemplatesTabStore::saveTemplate(const TaskTemplate& t, const std::optional<QString>& previousProjectId)
{
    m_parts.templates.saveTemplate(t, previousProjectId);
}

void FirestoreTemplatesTabStore::saveTemplates(const QList<TaskTemplate>& list)
{
    m_parts.templates.saveTemplates(list);
}

void FirestoreTemplatesTabStore::softDeleteTemplateWithUndo(const TaskTemplate& t)
{
    // Spans the templates and the undo stack.
    m_parts.facade.softDeleteTemplateWithUndo(t);
}

void FirestoreTemplatesTabStore::deleteTemplateGroup(const TemplateGroup& group)
{
    m_parts.templates.deleteTemplateGroup(group);
}

} // namespace mk
