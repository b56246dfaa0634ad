// The 7-day purge: completed tasks and the contents of Recently Deleted are
// removed for good a week after they were completed or deleted.
#include "store/Purge.h"

#include "store/ProjectDeletion.h"
#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/TaskLists.h"
#include "store/TaskWrites.h"
#include "store/TemplateStore.h"

#include "cloud/docdb/CollectionReference.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"

namespace mk {

namespace {

void info(DiagnosticLog& log, const QString& message)
{
    log.add(DiagnosticLog::Level::Info, QStringLiteral("sync"), message);
}

QString counted(qsizetype n, const char* what)
{
    return QStringLiteral("cleanup: ") + QString::number(n) + QLatin1String(what);
}

} // namespace

Purge::Purge(StoreContext& context, const TaskLists& tasks, const ProjectStore& projects, TemplateStore& templates,
             TaskWrites& writes, ProjectDeletion& deletion)
    : m_context(context), m_tasks(tasks), m_projects(projects), m_templates(templates), m_writes(writes), m_deletion(deletion)
{
}

void Purge::cleanupOldItems()
{
    // Seven calendar days back at the same wall-clock time, so a DST change
    // in between does not shift the cutoff by an hour.
    const auto cutoff = Calendar().adding(CalendarUnit::Day, -7, m_context.clock.now());
    if (!cutoff)
        return;
    auto old = [&](const std::optional<Timestamp>& at) { return at && *at < *cutoff; };

    // The old tasks go in one batch (each alone where the database refuses
    // it).
    {
        TaskWrites::Group group(m_writes);
        QList<MKTask> completed;
        for (const MKTask& t : m_tasks.tasks())
            if (t.isCompleted && old(t.completedAt))
                completed.append(t);
        if (!completed.isEmpty()) {
            info(m_context.log, counted(completed.size(), " completed personal tasks older than 7d"));
            for (const MKTask& t : completed)
                if (const auto collection = m_context.paths.tasksCollection())
                    m_writes.removeDocument(collection->document(t.id), docdb::WriteCallback{});
        }

        QList<MKTask> deletedTasks;
        for (const MKTask& t : m_tasks.deletedTasks())
            if (old(t.deletedAt))
                deletedTasks.append(t);
        if (!deletedTasks.isEmpty()) {
            info(m_context.log, counted(deletedTasks.size(), " soft-deleted tasks older than 7d"));
            for (const MKTask& t : deletedTasks)
                m_writes.permanentlyDeleteTask(t);
        }

        const auto uid = m_context.effectiveUid();
        const auto sharedTasks = m_tasks.sharedProjectTasks();
        for (auto it = sharedTasks.cbegin(); it != sharedTasks.cend(); ++it) {
            const Project* project = m_projects.projectNamed(it.key());
            // Only the owner purges a shared project's completed tasks.
            if (!project || !uid || project->ownerId != uid)
                continue;
            QList<MKTask> done;
            for (const MKTask& t : *it)
                if (t.isCompleted && old(t.completedAt))
                    done.append(t);
            if (done.isEmpty())
                continue;
            info(m_context.log, counted(done.size(), " completed shared tasks in project <redacted>"));
            for (const MKTask& t : done)
                m_writes.removeDocument(m_writes.sharedTaskDocument(it.key(), t.id), docdb::WriteCallback{});
        }
    }

    QList<Project> deletedProjects;
    for (const Project& p : m_projects.deletedProjects())
        if (old(p.deletedAt))
            deletedProjects.append(p);
    if (!deletedProjects.isEmpty()) {
        info(m_context.log, counted(deletedProjects.size(), " soft-deleted projects older than 7d"));
        for (const Project& p : deletedProjects)
            m_deletion.permanentlyDeleteProject(p);
    }

    QList<TaskTemplate> deletedTemplates;
    for (const TaskTemplate& t : m_templates.deletedTemplates())
        if (old(t.deletedAt))
            deletedTemplates.append(t);
    if (!deletedTemplates.isEmpty()) {
        info(m_context.log, counted(deletedTemplates.size(), " soft-deleted templates older than 7d"));
        // The same checks and removal as deleting a template by hand.
        for (const TaskTemplate& t : deletedTemplates)
            m_templates.deleteTemplate(t);
    }
}

} // namespace mk
