// The 7-day purge: completed tasks and the contents of Recently Deleted are
// removed for good a week after they were completed or deleted.
#include "store/FirestoreService.h"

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

void FirestoreService::cleanupOldItems()
{
    // Seven calendar days back at the same wall-clock time, so a DST change
    // in between does not shift the cutoff by an hour.
    const auto cutoff = Calendar().adding(CalendarUnit::Day, -7, m_clock.now());
    if (!cutoff)
        return;
    auto old = [&](const std::optional<Timestamp>& at) { return at && *at < *cutoff; };

    QList<MKTask> completed;
    for (const MKTask& t : m_tasks)
        if (t.isCompleted && old(t.completedAt))
            completed.append(t);
    if (!completed.isEmpty()) {
        info(m_log, counted(completed.size(), " completed personal tasks older than 7d"));
        for (const MKTask& t : completed)
            if (const auto collection = m_paths.tasksCollection())
                collection->document(t.id).deleteDocument(docdb::WriteCallback{});
    }

    QList<MKTask> deletedTasks;
    for (const MKTask& t : m_deletedTasks)
        if (old(t.deletedAt))
            deletedTasks.append(t);
    if (!deletedTasks.isEmpty()) {
        info(m_log, counted(deletedTasks.size(), " soft-deleted tasks older than 7d"));
        for (const MKTask& t : deletedTasks)
            permanentlyDeleteTask(t);
    }

    const auto uid = effectiveUid();
    const auto sharedTasks = m_sharedProjectTasks;
    for (auto it = sharedTasks.cbegin(); it != sharedTasks.cend(); ++it) {
        const Project* project = projectNamed(it.key());
        // Only the owner purges a shared project's completed tasks.
        if (!project || !uid || project->ownerId != uid)
            continue;
        QList<MKTask> done;
        for (const MKTask& t : *it)
            if (t.isCompleted && old(t.completedAt))
                done.append(t);
        if (done.isEmpty())
            continue;
        info(m_log, counted(done.size(), " completed shared tasks in project <redacted>"));
        for (const MKTask& t : done)
            sharedTaskDocument(it.key(), t.id).deleteDocument(docdb::WriteCallback{});
    }

    QList<Project> deletedProjects;
    for (const Project& p : m_deletedProjects)
        if (old(p.deletedAt))
            deletedProjects.append(p);
    if (!deletedProjects.isEmpty()) {
        info(m_log, counted(deletedProjects.size(), " soft-deleted projects older than 7d"));
        for (const Project& p : deletedProjects)
            permanentlyDeleteProject(p);
    }

    QList<TaskTemplate> deletedTemplates;
    for (const TaskTemplate& t : m_deletedTemplates)
        if (old(t.deletedAt))
            deletedTemplates.append(t);
    if (!deletedTemplates.isEmpty()) {
        info(m_log, counted(deletedTemplates.size(), " soft-deleted templates older than 7d"));
        // The same checks and removal as deleting a template by hand.
        for (const TaskTemplate& t : deletedTemplates)
            deleteTemplate(t);
    }
}

} // namespace mk
