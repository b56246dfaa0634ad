// Completing and reopening a task, and the follow-up task of a recurring one.
#include "store/FirestoreService.h"

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Uuid.h"

namespace mk {

namespace {

const QString kCompleteRefused = QStringLiteral("You don't have permission to complete tasks in this project.");
const QString kReopenRefused = QStringLiteral("You don't have permission to modify task completion in this project.");

// Daily occurrences over three centuries: far more than any real catch-up,
// and an end for a rule that keeps answering.
constexpr int kMaxCatchUpSteps = 110'000;

} // namespace

// Looks the id up in the user's own list first, then in each shared project's list, and returns a
// copy, so the result stays valid when a later write replaces those lists. Nothing comes back for
// an id in neither.
std::optional<MKTask> FirestoreService::heldTask(const QString& taskId) const
{
    for (const MKTask& t : m_tasks)
        if (t.id == taskId)
            return t;
    for (const QList<MKTask>& list : m_sharedProjectTasks)
        for (const MKTask& t : list)
            if (t.id == taskId)
                return t;
    return std::nullopt;
}

// Steps the rule on from the due date until it reaches today or later, so a long-overdue task gets
// one follow-up instead of a run of missed ones. A weekly task due on the 1st and completed on the
// 17th passes the 8th and the 15th and yields the 22nd. Nothing without a rule or a due date, or
// when the rule ends first.
std::optional<Timestamp> FirestoreService::nextDueDate(const MKTask& task) const
{
    if (!task.recurringRule || !task.dueDate)
        return std::nullopt;
    const Calendar calendar;
    const Timestamp today = calendar.startOfDay(m_clock.now());
    auto next = task.recurringRule->nextOccurrence(*task.dueDate, calendar);
    // Compares whole days, so an occurrence earlier today still counts as current.
    for (int step = 0; next && calendar.startOfDay(*next) < today; ++step) {
        if (step == kMaxCatchUpSteps)
            return std::nullopt;
        const auto after = task.recurringRule->nextOccurrence(*next, calendar);
        // A rule that fails to move forward would otherwise keep the loop on the same date until
        // the step limit.
        if (after && *after <= *next)
            return std::nullopt;
        next = after;
    }
    return next;
}

bool FirestoreService::completeTask(const MKTask& task)
{
    // A second tap on a stale row must not count, advance the streak or
    // spawn a second follow-up task.
    if (task.isCompleted)
        return false;
    // The caller's copy may be older than the published list, so the held task is checked as well.
    if (const auto held = heldTask(task.id); held && held->isCompleted)
        return false;

    const Project* shared = knownSharedProject(task.projectId);
    if (shared) {
        const auto permissions = resolvedSharedPermissions(*shared);
        if (!permissions || !permissions->canComplete) {
            refuse(kCompleteRefused);
            return false;
        }
    }

    MKTask completed = task;
    completed.isCompleted = true;
    completed.completedAt = m_clock.now();
    completed.updatedAt = m_clock.now();
    if (shared) {
        completed.completedBy = effectiveUid();
        completed.completedByName = signedInDisplayName();
    }
    if (completed.kanbanColumn)
        completed.kanbanColumn = QStringLiteral("done");
    // The write comes first: a refused one leaves the reminder, streak, counter and follow-up
    // untouched.
    if (!updateTask(completed, true))
        return false;
    removeReminder(task.id);
    updateStreakOnCompletion();
    incrementTaskCompleted();

    if (const auto next = nextDueDate(task)) {
        // Copied from the task as it was before completion, so no completer's name or "done"
        // column carries over.
        MKTask followUp = task;
        followUp.id = Uuid::randomString();
        followUp.dueDate = next;
        followUp.isCompleted = false;
        followUp.completedAt.reset();
        followUp.createdAt = m_clock.now();
        followUp.updatedAt = m_clock.now();
        if (followUp.kanbanColumn)
            followUp.kanbanColumn = QStringLiteral("todo");
        if (followUp.subtasks)
            for (SubTask& s : *followUp.subtasks)
                s.isCompleted = false;
        addTask(followUp, false);
    }
    return true;
}

// Reopening needs the same canComplete right as completing, and takes back the counter and the
// open follow-up.
bool FirestoreService::uncompleteTask(const MKTask& task)
{
    if (const Project* shared = knownSharedProject(task.projectId)) {
        const auto permissions = resolvedSharedPermissions(*shared);
        if (!permissions || !permissions->canComplete) {
            refuse(kReopenRefused);
            return false;
        }
    }

    MKTask reopened = task;
    reopened.isCompleted = false;
    reopened.completedAt.reset();
    reopened.completedBy.reset();
    reopened.completedByName.reset();
    reopened.updatedAt = m_clock.now();
    // Only a task in "done" moves; one in another column, or in none, stays there.
    if (reopened.kanbanColumn == QStringLiteral("done"))
        reopened.kanbanColumn = QStringLiteral("todo");
    if (!updateTask(reopened, true))
        return false;
    decrementTaskCompleted();

    // Nothing links a follow-up to its origin, so its expected date is worked out again from the
    // same rule and due date.
    const auto next = nextDueDate(task);
    if (!next)
        return true;
    // Only the follow-up this task's completion made: same title, same
    // project and same rule, still open, due on the expected day.
    const Calendar calendar;
    // Walks a list returned by value, so the deletion cannot disturb the loop; it stops at the
    // first match, so one task at most is removed.
    for (const MKTask& candidate : allTasksIncludingShared()) {
        if (candidate.id == task.id || candidate.title != task.title || candidate.projectId != task.projectId
            || candidate.recurringRule != task.recurringRule || candidate.isCompleted || !candidate.dueDate
            || !calendar.isSameDay(*candidate.dueDate, *next))
            continue;
        deleteTask(candidate);
        break;
    }
    return true;
}

} // namespace mk
