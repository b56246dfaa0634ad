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

// Picks what is due before removing any of it, since a removal may change the
// list it came from; says how many under `what`.
template <typename T, typename Due, typename Remove>
void purge(DiagnosticLog& log, const QList<T>& items, Due due, const char* what, Remove remove)
{
    QList<T> picked;
    for (const T& item : items)
        if (due(item))
            picked.append(item);
    if (picked.isEmpty())
        return;
    info(log, QStringLiteral("cleanup: ") + QString::number(picked.size()) + QLatin1String(what));
    for (const T& item : picked)
        remove(item);
}

} // namespace

Purge::Purge(StoreContext& context, const TaskLists& tasks, const ProjectStore& projects, TemplateStore& templates,
             TaskWrites& writes, ProjectDeletion& deletion)
    : m_context(context),
      m_tasks(tasks),
      m_projects(projects),
      m_templates(templates),
      m_writes(writes),
      m_deletion(deletion)
{
}

std::optional<Timestamp> Purge::newestSeen() const
{
    std::optional<Timestamp> newest;
    const auto see = [&](const std::optional<Timestamp>& at) {
        if (at && (!newest || *newest < *at))
            newest = at;
    };
    const auto seeTasks = [&](const QList<MKTask>& tasks) {
        for (const MKTask& t : tasks) {
            see(t.createdAt);
            see(t.updatedAt);
            see(t.completedAt);
            see(t.deletedAt);
        }
    };
    seeTasks(m_tasks.tasks());
    seeTasks(m_tasks.deletedTasks());
    for (const QList<MKTask>& shared : m_tasks.sharedProjectTasks())
        seeTasks(shared);
    for (const QList<Project>* list : {&m_projects.projects(), &m_projects.deletedProjects()})
        for (const Project& p : *list) {
            see(p.createdAt);
            see(p.updatedAt);
            see(p.deletedAt);
        }
    for (const QList<TaskTemplate>* list : {&m_templates.templates(), &m_templates.deletedTemplates()})
        for (const TaskTemplate& t : *list) {
            see(t.createdAt);
            see(t.updatedAt);
            see(t.deletedAt);
        }
    return newest;
}

void Purge::cleanupOldItems()
{
    // A week is counted back from the clock, or from the newest time the
    // records carry where that is earlier (a clock set ahead).
    Timestamp from = m_context.clock.now();
    if (const auto newest = newestSeen(); newest && *newest < from) {
        if (from.micros - newest->micros > qint64(86'400) * 1'000'000)
            info(m_context.log, QStringLiteral("the purge counts its week from the newest stored time, a day or more "
                                               "before the clock's"));
        from = *newest;
    }
    // Seven calendar days back at the same wall-clock time, so a DST change
    // in between does not shift the cutoff by an hour.
    const auto cutoff = Calendar().adding(CalendarUnit::Day, -7, from);
    if (!cutoff)
        return;
    auto old = [&](const std::optional<Timestamp>& at) { return at && *at < *cutoff; };

    // A removal the database does not keep leaves the item where it was, on
    // screen and in the file; the user hears of it, and the next clean-up
    // tries again.
    const docdb::WriteCallback told = m_context.keptOrTold(
        QStringLiteral("cleanup_failed"), {QStringLiteral("The removal of completed tasks older than 7 days"), {}, {}});
    // The old tasks go in one batch (each alone where the database refuses
    // it).
    {
        TaskWrites::Group group(m_writes);
        purge(
            m_context.log, m_tasks.tasks(), [&](const MKTask& t) { return t.isCompleted && old(t.completedAt); },
            " completed personal tasks older than 7d",
            [&](const MKTask& t) { m_writes.removeTaskDocuments(std::nullopt, t.id, told); });
        purge(
            m_context.log, m_tasks.deletedTasks(), [&](const MKTask& t) { return old(t.deletedAt); },
            " soft-deleted tasks older than 7d", [&](const MKTask& t) { m_writes.permanentlyDeleteTask(t); });

        const auto uid = m_context.effectiveUid();
        const auto sharedTasks = m_tasks.sharedProjectTasks();
        for (auto it = sharedTasks.cbegin(); it != sharedTasks.cend(); ++it) {
            const Project* project = m_projects.projectNamed(it.key());
            // Only the owner purges a shared project's completed tasks.
            if (!project || !uid || project->ownerId != uid)
                continue;
            purge(
                m_context.log, *it, [&](const MKTask& t) { return t.isCompleted && old(t.completedAt); },
                " completed shared tasks in project <redacted>",
                [&](const MKTask& t) { m_writes.removeTaskDocuments(it.key(), t.id, told); });
        }
    }

    purge(
        m_context.log, m_projects.deletedProjects(), [&](const Project& p) { return old(p.deletedAt); },
        " soft-deleted projects older than 7d", [&](const Project& p) { m_deletion.permanentlyDeleteProject(p); });
    // The same checks and removal as deleting a template by hand.
    purge(
        m_context.log, m_templates.deletedTemplates(), [&](const TaskTemplate& t) { return old(t.deletedAt); },
        " soft-deleted templates older than 7d", [&](const TaskTemplate& t) { m_templates.deleteTemplate(t); });
}

} // namespace mk
