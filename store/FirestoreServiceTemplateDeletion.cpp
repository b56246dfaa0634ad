// Moving templates into Recently Deleted and back, and deleting project and
// template folders while keeping what they held.
#include "store/FirestoreService.h"

#include "cloud/docdb/CollectionReference.h"
#include "platform/Clock.h"
#include "platform/Uuid.h"
#include "store/ListOrders.h"

namespace mk {

// Serves both directions, so the permission check and the paired fields stay the same for deleting
// and restoring. False means that no write was issued; true means only that one was handed over,
// not that the database accepted it.
bool FirestoreService::writeTemplateDeletionMark(const TaskTemplate& t, bool deleted)
{
    const auto uid = effectiveUid();
    if (!uid)
        return false;
    // A shared project's template is every member's: only those who may
    // manage it may hide it from them or bring it back.
    if (!canManageTemplate(t)) {
        setPermissionError(deleted ? QStringLiteral("You don't have permission to delete this shared template.")
                                   : QStringLiteral("You don't have permission to restore this shared template."));
        return false;
    }
    // The mark goes on a copy, so the caller's template keeps its earlier state; the undo entry
    // relies on that.
    TaskTemplate copy = t;
    copy.isDeleted = deleted;
    // deletedAt is filled only together with isDeleted, so a restored template carries no leftover
    // deletion time.
    if (deleted)
        copy.deletedAt = m_clock.now();
    else
        copy.deletedAt.reset();
    copy.updatedAt = m_clock.now();
    m_paths.templateDocument(copy.id, copy.projectId, *uid).set(copy.toFirestoreData(), docdb::WriteCallback{});
    return true;
}

bool FirestoreService::softDeleteTemplate(const TaskTemplate& t)
{
    return writeTemplateDeletionMark(t, true);
}

bool FirestoreService::restoreTemplate(const TaskTemplate& t)
{
    return writeTemplateDeletionMark(t, false);
}

void FirestoreService::softDeleteTemplateWithUndo(const TaskTemplate& t)
{
    UndoAction entry;
    entry.type = UndoAction::UndoType::templateDeleted;
    entry.id = Uuid::randomString();
    // Holds the template as it was before the mark. A refused deletion returns before the push, so
    // the entry is simply dropped.
    entry.template_ = t;
    if (!softDeleteTemplate(t))
        return;
    pushUndo(entry);
    scheduleUndoDismissal(entry.id);
}

void FirestoreService::deleteProjectGroup(const ProjectGroup& group)
{
    const auto collection = m_paths.projectGroupsCollection();
    if (!collection)
        return;
    // Looping over a copy keeps the iteration valid even if updateProject changes m_projects on
    // the way.
    const QList<Project> projects = m_projects;
    for (const Project& p : projects)
        if (p.groupId == group.id) {
            Project ungrouped = p;
            ungrouped.groupId.reset();
            updateProject(ungrouped);
        }
    collection->document(group.id).deleteDocument(docdb::WriteCallback{});
}

void FirestoreService::deleteTemplateGroup(const TemplateGroup& group)
{
    const auto collection = m_paths.templateGroupsCollection();
    if (!collection)
        return;
    QList<TaskTemplate> ungrouped;
    QList<TaskTemplate> members;
    for (const TaskTemplate& t : m_templates) {
        if (!t.groupId)
            ungrouped.append(t);
        else if (*t.groupId == group.id)
            members.append(t);
    }
    ListOrders::bySortOrder(ungrouped);
    ListOrders::bySortOrder(members);
    // The former members follow the ungrouped templates in their old order.
    for (qsizetype i = 0; i < members.size(); ++i) {
        TaskTemplate moved = members[i];
        moved.groupId.reset();
        // With three ungrouped templates, two former members get sortOrder 3 and 4.
        moved.sortOrder = ungrouped.size() + i;
        // saveTemplate keeps this sortOrder because the id is already in m_templates; it numbers
        // only ids it does not find there.
        saveTemplate(moved, std::nullopt);
    }
    collection->document(group.id).deleteDocument(docdb::WriteCallback{});
}

} // namespace mk
