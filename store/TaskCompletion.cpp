// Completing and reopening a task, and the follow-up task of a recurring one.
#include "store/TaskCompletion.h"

#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/StreaksAndCounters.h"
#include "store/TaskLists.h"
#include "store/TaskWrites.h"

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Uuid.h"
#include "store/TaskRights.h"

namespace mk {

namespace {

const QString kReopenRefused = QStringLiteral("You don't have permission to modify task completion in this project.");

// Daily occurrences over three centuries: far more than any real catch-up,
// and an end for a rule that keeps answering.
constexpr int kMaxCatchUpSteps = 110'000;

} // namespace

TaskCompletion::TaskCompletion(StoreContext& context, const TaskLists& lists, const ProjectStore& projects,
                               TaskWrites& writes, StreaksAndCounters& counters)
    : m_context(context), m_lists(lists), m_projects(projects), m_writes(writes), m_counters(counters)
{
}

std::optional<Timestamp> TaskCompletion::nextDueDate(const MKTask& task) const
{
    if (!task.recurringRule || !task.dueDate)
        return std::nullopt;
    const Calendar calendar;
    const Timestamp today = calendar.startOfDay(m_context.clock.now());
    auto next = task.recurringRule->nextOccurrence(*task.dueDate, calendar);
    for (int step = 0; next && calendar.startOfDay(*next) < today; ++step) {
        if (step == kMaxCatchUpSteps)
            return std::nullopt;
        const auto after = task.recurringRule->nextOccurrence(*next, calendar);
        if (after && *after <= *next)
            return std::nullopt;
        next = after;
    }
    return next;
}

bool TaskCompletion::completeTask(MKTask task)
{
    // A second tap on a stale row must not count, advance the streak or
    // spawn a second follow-up task.
    if (task.isCompleted)
        return false;
    if (const auto held = m_lists.heldTask(task.id); held && held->isCompleted)
        return false;

    const auto shared = m_projects.sharedProjectNamed(task.projectId);
    if (!m_projects.permits(shared, &SharingPermissions::canComplete, TaskRights::completeRefused))
        return false;

    MKTask completed = task;
    completed.isCompleted = true;
    completed.completedAt = m_context.clock.now();
    completed.updatedAt = m_context.clock.now();
    if (shared) {
        completed.completedBy = m_context.effectiveUid();
        completed.completedByName = m_context.signedInDisplayName();
    }
    if (completed.kanbanColumn)
        completed.kanbanColumn = QStringLiteral("done");
    if (!m_writes.updateTask(completed, true))
        return false;
    m_writes.removeReminder(task.id);
    m_counters.updateStreakOnCompletion();
    m_counters.incrementTaskCompleted();

    if (const auto next = nextDueDate(task)) {
        MKTask followUp = task;
        followUp.id = Uuid::randomString();
        followUp.dueDate = next;
        followUp.isCompleted = false;
        followUp.completedAt.reset();
        followUp.createdAt = m_context.clock.now();
        followUp.updatedAt = m_context.clock.now();
        if (followUp.kanbanColumn)
            followUp.kanbanColumn = QStringLiteral("todo");
        if (followUp.subtasks)
            for (SubTask& s : *followUp.subtasks)
                s.isCompleted = false;
        m_writes.addTask(followUp, false);
    }
    return true;
}

bool TaskCompletion::uncompleteTask(MKTask task)
{
    // Reopening a task the store already holds open would lower the counter
    // and remove a follow-up a second time (an undo after a reopen elsewhere).
    if (const auto held = m_lists.heldTask(task.id); held && !held->isCompleted)
        return false;
    if (!m_projects.permits(m_projects.sharedProjectNamed(task.projectId), &SharingPermissions::canComplete,
                            kReopenRefused))
        return false;

    MKTask reopened = task;
    reopened.isCompleted = false;
    reopened.completedAt.reset();
    reopened.completedBy.reset();
    reopened.completedByName.reset();
    reopened.updatedAt = m_context.clock.now();
    if (reopened.kanbanColumn == QStringLiteral("done"))
        reopened.kanbanColumn = QStringLiteral("todo");
    if (!m_writes.updateTask(reopened, true))
        return false;
    m_counters.decrementTaskCompleted();

    const auto next = nextDueDate(task);
    if (!next)
        return true;
    // Only the follow-up this task's completion made: same title, same
    // project and same rule, still open, due on the expected day. The list
    // handed out shares the own list's tasks: it is read as const (a
    // range-for over the non-const temporary would copy every task) and let
    // go before the deletion edits the own list (which would copy them all
    // while it is held).
    std::optional<MKTask> followUp;
    {
        const Calendar calendar;
        const QList<MKTask> all = m_lists.allTasksIncludingShared();
        for (const MKTask& candidate : all) {
            if (candidate.id == task.id || candidate.title != task.title || candidate.projectId != task.projectId ||
                candidate.recurringRule != task.recurringRule || candidate.isCompleted || !candidate.dueDate ||
                !calendar.isSameDay(*candidate.dueDate, *next))
                continue;
            followUp = candidate;
            break;
        }
    }
    if (followUp)
        m_writes.deleteTask(*followUp);
    return true;
}

} // namespace mk
