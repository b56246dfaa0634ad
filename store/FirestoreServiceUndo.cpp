// The undoable actions: each one acts first and only then gets its entry in
// the undo queue, and undoing an entry acts again through the store.
#include "store/FirestoreService.h"
#include "store/UndoStack.h"

#include <QPointer>

#include "platform/Clock.h"
#include "platform/Uuid.h"
#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/TaskCompletion.h"
#include "store/TemplateStore.h"

namespace mk {

namespace {

// A fresh entry: its id names it to the undo banner and to its dismissal.
UndoAction newEntry(UndoAction::UndoType type)
{
    UndoAction entry;
    entry.type = type;
    entry.id = Uuid::randomString();
    return entry;
}

} // namespace

void FirestoreService::setUndoDismissalTimers(std::unique_ptr<UndoDismissalTimers> timers)
{
    m_undo->setTimers(std::move(timers));
}

void FirestoreService::deleteTaskWithUndo(MKTask task)
{
    UndoAction entry = newEntry(UndoAction::UndoType::deleted);
    // Keeps the task as it was handed in; performUndo adds exactly this state back.
    entry.task = task;
    // Only a deletion that happened gets a banner.
    if (!deleteTask(task))
        return;
    m_undo->push(entry);
}

void FirestoreService::completeTaskWithUndo(MKTask task)
{
    UndoAction entry = newEntry(UndoAction::UndoType::completed);
    entry.task = task;
    if (!m_completion->completeTask(task))
        return;
    m_undo->push(entry);
}

// The result runs parallel to the tasks: acted[i] tells whether tasks[i] was completed, so both
// lists must have the same length. Results of true, false, true give two undo entries, for the
// first and third task, each of which can be undone by itself.
QList<bool> FirestoreService::completeTasksWithUndo(const QList<MKTask>& tasks)
{
    const QList<bool> acted = completeTasks(tasks);
    QList<UndoAction> entries;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (!acted[i])
            continue;
        UndoAction entry = newEntry(UndoAction::UndoType::completed);
        entry.task = tasks[i];
        entries.append(std::move(entry));
    }
    m_undo->pushAll(std::move(entries));
    return acted;
}

// All deletions share one entry, so a single undo brings them all back. Tasks whose deletion was
// refused are left out of it.
void FirestoreService::bulkDeleteWithUndo(QList<MKTask> tasks)
{
    if (tasks.isEmpty())
        return;
    QList<MKTask> deleted;
    // The body fills the local list by reference, so the lines below depend on inBulk having run
    // it before returning.
    inBulk([&] {
        for (const MKTask& t : tasks)
            if (deleteTask(t))
                deleted.append(t);
    });
    if (deleted.isEmpty())
        return;
    UndoAction entry = newEntry(UndoAction::UndoType::deleted);
    // takeFirst also removes the task from the list, so it is not restored twice: of three deleted
    // tasks, one goes into task and two into extraTasks.
    entry.task = deleted.takeFirst();
    entry.extraTasks = deleted;
    m_undo->push(entry);
}

void FirestoreService::softDeleteProjectWithUndo(const Project& project)
{
    UndoAction entry = newEntry(UndoAction::UndoType::projectDeleted);
    entry.project = project;
    // Here the entry is queued before the update, because the refusal callback removes it by id
    // and has to find it.
    m_undo->append(entry);
    Project deleted = project;
    deleted.isDeleted = true;
    deleted.deletedAt = m_context->clock.now();
    deleted.updatedAt = m_context->clock.now();
    // A deletion refused while the project's tasks are being moved leaves
    // nothing to undo.
    m_projects->updateProject(deleted, [undo = QPointer<UndoStack>(m_undo.get()), id = entry.id] {
        if (undo)
            undo->remove(id);
    });
    m_undo->scheduleDismissal(entry.id);
}

void FirestoreService::softDeleteTemplateWithUndo(const TaskTemplate& t)
{
    UndoAction entry = newEntry(UndoAction::UndoType::templateDeleted);
    entry.template_ = t;
    if (!m_templates->softDeleteTemplate(t))
        return;
    m_undo->push(entry);
}

// Only reverses the effect; taking the entry out of the queue is left to the callers here. An
// entry without its task, project or template is passed over.
void FirestoreService::performUndo(const UndoAction& action)
{
    switch (action.type) {
    case UndoAction::UndoType::deleted:
        inBulk([&] {
            if (action.task)
                addTask(*action.task, true);
            for (const MKTask& t : action.extraTasks)
                addTask(t, true);
        });
        break;
    case UndoAction::UndoType::completed:
        if (action.task)
            uncompleteTask(*action.task);
        break;
    case UndoAction::UndoType::projectDeleted:
        if (action.project) {
            // Starts from the project as it was before the deletion, so its other fields return to
            // that state as well; only updatedAt is new.
            Project restored = *action.project;
            restored.isDeleted = false;
            restored.deletedAt.reset();
            restored.updatedAt = m_context->clock.now();
            updateProject(restored);
        }
        break;
    case UndoAction::UndoType::templateDeleted:
        if (action.template_)
            restoreTemplate(*action.template_);
        break;
    }
}

void FirestoreService::undoLastAction()
{
    if (m_undo->undoActions().isEmpty())
        return;
    // A copy, and removed by id rather than by position, because performUndo acts through the
    // store and the queue may change meanwhile.
    const UndoAction last = m_undo->undoActions().last();
    performUndo(last);
    m_undo->remove(last.id);
}

void FirestoreService::undoAllActions()
{
    // Works on a copy of the queue, so changes to it during the loop cannot disturb the iteration.
    const QList<UndoAction> all = m_undo->undoActions();
    for (const UndoAction& action : all)
        performUndo(action);
    m_undo->clear();
}

} // namespace mk
