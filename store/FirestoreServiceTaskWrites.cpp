// Adding, editing, moving, soft-deleting and deleting one task, with the
// member rights of shared projects checked before anything changes.
#include "store/FirestoreService.h"

#include "cloud/docdb/CollectionReference.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "store/NotificationService.h"
#include "store/FriendRequestMerging.h"
#include "store/TaskMerging.h"

#include <QPointer>

namespace mk {

namespace {

const QString kAddRefused = QStringLiteral("You don't have permission to add tasks to this project.");
const QString kEditRefused = QStringLiteral("You don't have permission to edit tasks in this project.");
const QString kDeleteRefused = QStringLiteral("You don't have permission to delete tasks in this project.");

bool holds(const QList<MKTask>& list, const QString& id)
{
    for (const MKTask& t : list)
        if (t.id == id)
            return true;
    return false;
}

// The pointer refers into the given list and is valid only while that list lives unchanged.
const MKTask* firstWithId(const QList<MKTask>& list, const QString& id)
{
    for (const MKTask& t : list)
        if (t.id == id)
            return &t;
    return nullptr;
}

// Replaces the first copy with the same id, or appends.
QList<MKTask> upserted(QList<MKTask> list, const MKTask& task)
{
    // Only the first match is overwritten; further copies of the id are left to deduplicatedTasks.
    bool replaced = false;
    for (MKTask& t : list)
        if (t.id == task.id) {
            t = task;
            replaced = true;
            break;
        }
    if (!replaced)
        list.append(task);
    return TaskMerging::deduplicatedTasks(std::move(list));
}

// Removes every copy with the id, not just the first, so no duplicate stays behind after a move.
QList<MKTask> without(QList<MKTask> list, const QString& id)
{
    list.removeIf([&](const MKTask& t) { return t.id == id; });
    return list;
}

// A move between the personal and a shared place must not lose what the
// editor left empty only because it never loaded it.
void carryOver(MKTask& updated, const MKTask* held)
{
    // No held copy means nothing to fill in. Otherwise only unset fields are taken over, so a due
    // date given in the update wins over the held one.
    if (!held)
        return;
    if (!updated.dueDate)
        updated.dueDate = held->dueDate;
    if (!updated.dueTime)
        updated.dueTime = held->dueTime;
    if (!updated.priority)
        updated.priority = held->priority;
    if (!updated.notes)
        updated.notes = held->notes;
    if (!updated.subtasks)
        updated.subtasks = held->subtasks;
}

// The right to complete is enough for a change in place, and unresolved permissions count as none.
bool mayEditOrComplete(const std::optional<SharingPermissions>& p)
{
    return p && (p->canEdit || p->canComplete);
}

} // namespace

// The result points into m_projects, so it must not be kept beyond a change of that list.
const Project* FirestoreService::projectNamed(const std::optional<QString>& id) const
{
    if (!id)
        return nullptr;
    for (const Project& p : m_projects)
        if (p.id == *id)
            return &p;
    return nullptr;
}

// Gives null both for a personal project and for an id not in m_projects. updateTask tells the two
// apart by looking at where the task is held.
const Project* FirestoreService::knownSharedProject(const std::optional<QString>& id) const
{
    const Project* p = projectNamed(id);
    return p && p->isShared ? p : nullptr;
}

docdb::DocumentReference FirestoreService::sharedTaskDocument(const QString& projectId, const QString& taskId) const
{
    return m_paths.sharedProjectCollection(projectId, QStringLiteral("tasks")).document(taskId);
}

// An author already present is kept, so moving a task between shared projects does not credit it
// to the person moving it.
void FirestoreService::stampAuthor(MKTask& task) const
{
    if (task.createdBy)
        return;
    task.createdBy = effectiveUid();
    task.createdByName = signedInDisplayName();
}

void FirestoreService::scheduleReminder(const MKTask& task)
{
    m_notifications.scheduleNotification(task);
}

void FirestoreService::removeReminder(const QString& taskId)
{
    m_notifications.center().removePending({taskId});
}

void FirestoreService::refuse(const QString& sentence)
{
    setPermissionError(sentence);
}

// Builds the callback for one write; the kind selects the log message and whether a refusal is
// shown to the user. The log is captured apart from the store, so a failure is still recorded
// after the store is gone, which requires the log to outlive pending writes.
docdb::WriteCallback FirestoreService::taskWriteCompletion(TaskWriteKind kind)
{
    QPointer<FirestoreService> self(this);
    DiagnosticLog* log = &m_log;
    return [self, log, kind](const docdb::Status& status) {
        if (status) {
            const QString message = kind == TaskWriteKind::sharedAdd     ? QStringLiteral("shared_project_write_failed")
                                    : kind == TaskWriteKind::personalAdd ? QStringLiteral("task_write_failed")
                                                                         : QStringLiteral("firestore_write_failed");
            log->add(DiagnosticLog::Level::Error, QStringLiteral("sync"), message,
                     LoggedError{QStringLiteral("mk::docdb::Error"), status->toString()});
        }
        // Runs for successes as well, so the tracker sees both outcomes.
        noteSync(status);
        // The local rights check can pass and the database still refuse the add. Either the error
        // code or the message text may reveal that.
        if (status && kind == TaskWriteKind::sharedAdd
            && (status->code == docdb::ErrorCode::permissionDenied
                || FriendRequestMerging::isPermissionDeniedError(status->message))) {
            // Queued to the application object's thread, because the callback may arrive on
            // another one; self is tested there, just before use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self)
                        self->setPermissionError(kAddRefused);
                },
                Qt::QueuedConnection);
        }
    };
}

// True means the write was started, not that the database accepted it. Neither local task list is
// changed here, unlike in updateTask.
bool FirestoreService::addTask(const MKTask& task, bool skipStatsIncrement)
{
    if (const Project* shared = knownSharedProject(task.projectId)) {
        // Permissions that cannot be resolved refuse the add just like a missing canAdd.
        const auto permissions = resolvedSharedPermissions(*shared);
        if (!permissions || !permissions->canAdd) {
            refuse(kAddRefused);
            return false;
        }
        MKTask stamped = task;
        // Must come before toFirestoreData so that the written document carries the author. Only
        // shared tasks are stamped.
        stampAuthor(stamped);
        sharedTaskDocument(shared->id, stamped.id).set(stamped.toFirestoreData(), taskWriteCompletion(TaskWriteKind::sharedAdd));
        scheduleReminder(stamped);
        if (!skipStatsIncrement)
            incrementTaskCreated();
        return true;
    }

    const auto collection = m_paths.tasksCollection();
    if (!collection) {
        log(int(DiagnosticLog::Level::Error), QStringLiteral("sync"), QStringLiteral("addTask_failed_no_userId"));
        return false;
    }
    collection->document(task.id).set(task.toFirestoreData(), taskWriteCompletion(TaskWriteKind::personalAdd));
    scheduleReminder(task);
    if (!skipStatsIncrement)
        incrementTaskCreated();
    return true;
}

// Works in fixed stages: find where the task is held, classify the move, check rights, then change
// the lists and start the writes. Every refusal returns before the first change, so nothing has to
// be rolled back. True means the checks passed, not that a write succeeded.
bool FirestoreService::updateTask(const MKTask& task, bool isCompletion)
{
    const bool inOwnList = holds(m_tasks, task.id);
    std::optional<QString> source;
    for (auto it = m_sharedProjectTasks.cbegin(); it != m_sharedProjectTasks.cend(); ++it)
        if (holds(*it, task.id)) {
            source = it.key();
            break;
        }
    const Project* destination = knownSharedProject(task.projectId);
    const Project* sourceProject = knownSharedProject(source);

    // A task in the own list with shared project B as its project is personalToShared. Held in
    // shared A, it is sharedToShared when B is named, inPlace when A is named, and
    // sharedToPersonal when no known shared project is named.
    enum class Move { inPlace, personalToShared, sharedToShared, sharedToPersonal };
    Move move = Move::inPlace;
    // The shared project whose tree holds the task after the update; none
    // for the personal tree.
    std::optional<QString> sharedHome;
    if (destination) {
        sharedHome = destination->id;
        // The own list is tested first, so a task held both there and in a shared list is moved
        // out of the personal tree.
        if (inOwnList)
            move = Move::personalToShared;
        else if (source && *source != destination->id)
            move = Move::sharedToShared;
    } else if (source) {
        if (sourceProject) {
            move = Move::sharedToPersonal;
        } else if (task.projectId == source) {
            // The project has not arrived in `projects` yet (or is on its
            // way out): the task stays where it is and the database judges
            // the write.
            sharedHome = source;
        } else {
            // Whether the user may take the task out of a project the store
            // does not know cannot be told; it stays where it is.
            refuse(kEditRefused);
            return false;
        }
    }
    // Without the source project its rights cannot be resolved, and the checks below dereference
    // sourceProject. This test also applies to completions.
    if (move == Move::sharedToShared && !sourceProject) {
        refuse(kEditRefused);
        return false;
    }

    // Completions skip the rights checks below, but the refusals above for an unknown source
    // project still hold for them.
    if (!isCompletion) {
        switch (move) {
        case Move::inPlace:
            // A task without a known shared destination has no rights to test here: it is
            // personal, or in a project that has not been loaded.
            if (destination && !mayEditOrComplete(resolvedSharedPermissions(*destination))) {
                refuse(kEditRefused);
                return false;
            }
            break;
        case Move::personalToShared:
        case Move::sharedToShared: {
            const auto into = resolvedSharedPermissions(*destination);
            if (!into || !into->canAdd) {
                refuse(kAddRefused);
                return false;
            }
            // Such a move needs canAdd in the target and also canEdit in the source. Holding
            // canAdd in B but only canComplete in A ends in the edit refusal.
            if (move == Move::sharedToShared) {
                const auto from = resolvedSharedPermissions(*sourceProject);
                if (!from || !from->canEdit) {
                    refuse(kEditRefused);
                    return false;
                }
            }
            break;
        }
        // Leaving a shared project removes the task for its other members, so canEdit is required;
        // the personal side needs no right.
        case Move::sharedToPersonal: {
            const auto from = resolvedSharedPermissions(*sourceProject);
            if (!from || !from->canEdit) {
                refuse(kEditRefused);
                return false;
            }
            break;
        }
        }
    }

    MKTask updated = task;
    // Set once before the branches, so the local copy and the written document carry the same
    // time.
    updated.updatedAt = m_clock.now();
    const auto personal = m_paths.tasksCollection();

    switch (move) {
    case Move::inPlace: {
        if (inOwnList) {
            QList<MKTask> list = m_tasks;
            for (MKTask& t : list)
                if (t.id == updated.id) {
                    t = updated;
                    break;
                }
            setTasks(TaskMerging::deduplicatedTasks(std::move(list)));
        } else if (updated.projectId && holds(m_sharedProjectTasks.value(*updated.projectId), updated.id)) {
            // Changes a copy of the map and publishes it as a whole. If no local list holds the
            // task, only the write below takes place.
            auto map = m_sharedProjectTasks;
            QList<MKTask>& list = map[*updated.projectId];
            for (MKTask& t : list)
                if (t.id == updated.id) {
                    t = updated;
                    break;
                }
            list = TaskMerging::deduplicatedTasks(std::move(list));
            setSharedProjectTasks(std::move(map));
        }
        // sharedHome is tested rather than destination so that a task in a project not yet loaded
        // is still written to that project's tree.
        if (sharedHome)
            sharedTaskDocument(*sharedHome, updated.id).set(updated.toFirestoreData(), taskWriteCompletion(TaskWriteKind::common));
        else if (personal)
            personal->document(updated.id).set(updated.toFirestoreData(), taskWriteCompletion(TaskWriteKind::common));
        break;
    }
    case Move::personalToShared: {
        // Must run before setTasks, since the held copy is a pointer into m_tasks.
        carryOver(updated, firstWithId(m_tasks, updated.id));
        setTasks(without(m_tasks, updated.id));
        if (personal)
            personal->document(updated.id).deleteDocument(taskWriteCompletion(TaskWriteKind::common));
        // Stamped before both the local insert and the write, so the two show the same author.
        stampAuthor(updated);
        auto map = m_sharedProjectTasks;
        map[*sharedHome] = upserted(map.value(*sharedHome), updated);
        setSharedProjectTasks(std::move(map));
        sharedTaskDocument(*sharedHome, updated.id).set(updated.toFirestoreData(), taskWriteCompletion(TaskWriteKind::common));
        break;
    }
    case Move::sharedToShared: {
        auto map = m_sharedProjectTasks;
        // Source and target lists change in the same map copy, published by one setter call, so
        // the task is not shown in both projects or in neither between two updates.
        map[*source] = TaskMerging::deduplicatedTasks(without(map.value(*source), updated.id));
        sharedTaskDocument(*source, updated.id).deleteDocument(taskWriteCompletion(TaskWriteKind::common));
        stampAuthor(updated);
        map[*sharedHome] = upserted(map.value(*sharedHome), updated);
        setSharedProjectTasks(std::move(map));
        sharedTaskDocument(*sharedHome, updated.id).set(updated.toFirestoreData(), taskWriteCompletion(TaskWriteKind::common));
        break;
    }
    case Move::sharedToPersonal: {
        auto map = m_sharedProjectTasks;
        // value() returns a temporary list that lives until the end of this statement, long enough
        // for carryOver to read through the pointer.
        carryOver(updated, firstWithId(map.value(*source), updated.id));
        map[*source] = TaskMerging::deduplicatedTasks(without(map.value(*source), updated.id));
        setSharedProjectTasks(std::move(map));
        sharedTaskDocument(*source, updated.id).deleteDocument(taskWriteCompletion(TaskWriteKind::common));
        // Personal tasks carry no author, so the fields are cleared before the task is stored. A
        // later move to a shared project then stamps whoever makes it.
        updated.createdBy.reset();
        updated.createdByName.reset();
        setTasks(upserted(m_tasks, updated));
        if (personal)
            personal->document(updated.id).set(updated.toFirestoreData(), taskWriteCompletion(TaskWriteKind::common));
        break;
    }
    }

    // A completed task gets no new reminder. A soft-deleted one that is not completed does get one
    // here, which deleteTask takes away afterwards.
    if (!updated.isCompleted)
        scheduleReminder(updated);
    return true;
}

bool FirestoreService::deleteTask(const MKTask& task)
{
    // Stricter than updateTask, whose in-place check would let a member with only canComplete
    // through.
    if (const Project* shared = knownSharedProject(task.projectId)) {
        const auto permissions = resolvedSharedPermissions(*shared);
        if (!permissions || !permissions->canEdit) {
            refuse(kDeleteRefused);
            return false;
        }
    }
    // A soft delete is an ordinary update with the flag and time set, so the document stays and
    // the caller's task is untouched.
    MKTask deleted = task;
    deleted.isDeleted = true;
    deleted.deletedAt = m_clock.now();
    deleted.updatedAt = m_clock.now();
    if (!updateTask(deleted, false))
        return false;
    // Has to follow updateTask, which schedules a reminder for an uncompleted task; removing it
    // earlier would leave that reminder pending.
    removeReminder(task.id);
    return true;
}

// Removes the document itself, whereas deleteTask keeps it marked as deleted. The local lists are
// not changed here, and with neither a known shared project nor a personal collection nothing is
// sent.
void FirestoreService::permanentlyDeleteTask(const MKTask& task)
{
    if (const Project* shared = knownSharedProject(task.projectId)) {
        sharedTaskDocument(shared->id, task.id).deleteDocument(taskWriteCompletion(TaskWriteKind::common));
        return;
    }
    if (const auto personal = m_paths.tasksCollection())
        personal->document(task.id).deleteDocument(taskWriteCompletion(TaskWriteKind::common));
}

} // namespace mk
