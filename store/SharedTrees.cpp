/*
 * Keeps four live listeners for each shared project with a usable id and routes what they deliver
 * to the stores. updateListeners() brings the listener tables in line with the projects list: it
 * prunes first, then adds what is missing, so a repeated call attaches nothing twice. A denied
 * view empties a project's lists but keeps its listeners, so that a later change of rights is
 * still heard.
 */
#include "store/SharedTrees.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "store/NoteStore.h"
#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/TaskLists.h"
#include "store/TemplateStore.h"

namespace mk {

SharedTrees::SharedTrees(StoreContext& context, ProjectStore& projects, TaskLists& tasks, NoteStore& notes,
                         TemplateStore& templates, QObject* parent)
    : QObject(parent), m_context(context), m_projects(projects), m_tasks(tasks), m_notes(notes), m_templates(templates)
{
}

void SharedTrees::updateListeners()
{
    QStringList wanted;
    for (const Project& p : m_projects.projects()) {
        if (!p.isShared)
            continue;
        // The id becomes part of a path, so an unusable one is logged and passed over. As it is
        // then not in wanted, listeners it might have had are pruned below like those of a project
        // that left.
        if (!StorePaths::isValidSegment(p.id)) {
            m_context.log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"),
                              QStringLiteral("shared_project_id_invalid; listeners not attached"));
            continue;
        }
        wanted.append(p.id);
    }

    auto keep = [&](const QString& id) { return wanted.contains(id); };
    m_taskListeners.prune(keep, [this](const QString& id) { m_tasks.dropSharedProject(id); });
    m_noteListeners.prune(keep, [this](const QString& id) { m_notes.dropSharedProject(id); });
    m_metaListeners.prune(keep, [this](const QString& id) { m_projects.forgetSharedInfo(id); });
    m_templateListeners.prune(keep, [this](const QString& id) { m_templates.dropSharedProject(id); });

    using QR = docdb::Result<docdb::QuerySnapshot>;
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    const StorePaths& paths = m_context.paths;
    for (const QString& id : wanted) {
        // The task table answers for the note and information tables too. The three are filled
        // together here, so they must also be emptied together, or a project would stay without
        // one of them.
        if (m_taskListeners.contains(id))
            continue;
        m_taskListeners.insert(id, paths.sharedProjectCollection(id, QStringLiteral("tasks"))
                                       .addSnapshotListener(m_context.whileCurrent([this, id](const QR& r) {
                                           // Asked at each delivery and not when attaching, since
                                           // the information document can change the answer in
                                           // between.
                                           m_tasks.onSharedTasks(id, r, m_projects.viewWithheld(id));
                                       })));
        m_noteListeners.insert(id, paths.sharedProjectCollection(id, QStringLiteral("notes"))
                                       .addSnapshotListener(m_context.whileCurrent(
                                           [this, id](const QR& r) { m_notes.onSharedNotes(id, r); })));
        m_metaListeners.insert(id, paths.sharedProjectMetaDocument(id).addSnapshotListener(
                                       m_context.whileCurrent([this, id](const DR& r) { onSharedMeta(id, r); })));
    }
    // Templates have a pass and a check of their own. With two new projects, the tasks, notes and
    // information of both are listened to before the templates of either.
    for (const QString& id : wanted) {
        if (m_templateListeners.contains(id))
            continue;
        m_templateListeners.insert(id, paths.sharedProjectCollection(id, QStringLiteral("templates"))
                                           .addSnapshotListener(m_context.whileCurrent(
                                               [this, id](const QR& r) { m_templates.onSharedTemplates(id, r); })));
    }
}

void SharedTrees::onSharedMeta(const QString& projectId, const docdb::Result<docdb::DocumentSnapshot>& r)
{
    // The listeners stay; their deliveries are withheld while view is denied.
    if (m_projects.applySharedInfo(projectId, r))
        dropLists(projectId);
}

void SharedTrees::dropLists(const QString& projectId)
{
    m_tasks.dropSharedProject(projectId);
    m_notes.dropSharedProject(projectId);
    m_templates.dropSharedProject(projectId);
}

// The projects list is not touched: while it still holds the project as shared, the next
// updateListeners() attaches all four again.
void SharedTrees::removeListeners(const QString& projectId)
{
    for (KeyedListeners* table : {&m_taskListeners, &m_noteListeners, &m_metaListeners, &m_templateListeners})
        table->remove(projectId);
    m_projects.forgetSharedInfo(projectId);
    dropLists(projectId);
}

// Ends the listeners only; unlike removeListeners() it leaves the lists and the shared information
// with their stores.
void SharedTrees::detach()
{
    for (KeyedListeners* table : {&m_taskListeners, &m_noteListeners, &m_metaListeners, &m_templateListeners})
        table->removeAll();
}

} // namespace mk
