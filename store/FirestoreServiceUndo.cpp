// The undo queue behind the undo banner: one entry per undoable action, each
// dismissed by itself 5 seconds after it was pushed.
#include "store/FirestoreService.h"

#include "platform/Clock.h"
#include "platform/Uuid.h"

#include <QPointer>

namespace mk {

namespace {

constexpr std::chrono::milliseconds kUndoDismissDelay{5000};

} // namespace

void FirestoreService::setUndoActions(QList<UndoAction> v)
{
    m_undoActions = std::move(v);
    emit undoActionsChanged();
}

void FirestoreService::setUndoDismissalTimers(std::unique_ptr<UndoDismissalTimers> timers)
{
    // Pending dismissals belong to the timers that started them.
    m_undoDismissTasks.clear();
    m_undoTimers = std::move(timers);
}

void FirestoreService::pushUndo(UndoAction action)
{
    QList<UndoAction> list = m_undoActions;
    list.append(std::move(action));
    setUndoActions(std::move(list));
}

void FirestoreService::removeUndoEntry(const QString& actionId)
{
    QList<UndoAction> list = m_undoActions;
    list.removeIf([&](const UndoAction& a) { return a.id == actionId; });
    setUndoActions(std::move(list));
}

void FirestoreService::scheduleUndoDismissal(const QString& actionId)
{
    if (!m_undoTimers)
        m_undoTimers = std::make_unique<QtUndoDismissalTimers>();
    if (auto it = m_undoDismissTasks.find(actionId); it != m_undoDismissTasks.end())
        m_undoTimers->cancel(*it);
    QPointer<FirestoreService> self(this);
    m_undoDismissTasks.insert(actionId, m_undoTimers->start(kUndoDismissDelay, [self, actionId] {
        if (!self)
            return;
        self->removeUndoEntry(actionId);
        self->m_undoDismissTasks.remove(actionId);
    }));
}

void FirestoreService::deleteTaskWithUndo(MKTask task)
{
    UndoAction entry;
    entry.task = task;
    entry.type = UndoAction::UndoType::deleted;
    entry.id = Uuid::randomString();
    // Only a deletion that happened gets a banner.
    if (!deleteTask(task))
        return;
    pushUndo(entry);
    scheduleUndoDismissal(entry.id);
}

void FirestoreService::completeTaskWithUndo(MKTask task)
{
    UndoAction entry;
    entry.task = task;
    entry.type = UndoAction::UndoType::completed;
    entry.id = Uuid::randomString();
    if (!completeTask(task))
        return;
    pushUndo(entry);
    scheduleUndoDismissal(entry.id);
}

void FirestoreService::bulkDeleteWithUndo(QList<MKTask> tasks)
{
    if (tasks.isEmpty())
        return;
    QList<MKTask> deleted;
    for (const MKTask& t : tasks)
        if (deleteTask(t))
            deleted.append(t);
    if (deleted.isEmpty())
        return;
    UndoAction entry;
    entry.task = deleted.takeFirst();
    entry.extraTasks = deleted;
    entry.type = UndoAction::UndoType::deleted;
    entry.id = Uuid::randomString();
    pushUndo(entry);
    scheduleUndoDismissal(entry.id);
}

void FirestoreService::performUndo(const UndoAction& action)
{
    switch (action.type) {
    case UndoAction::UndoType::deleted:
        if (action.task)
            addTask(*action.task, true);
        for (const MKTask& t : action.extraTasks)
            addTask(t, true);
        break;
    case UndoAction::UndoType::completed:
        if (action.task)
            uncompleteTask(*action.task);
        break;
    case UndoAction::UndoType::projectDeleted:
        if (action.project) {
            Project restored = *action.project;
            restored.isDeleted = false;
            restored.deletedAt.reset();
            restored.updatedAt = m_clock.now();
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
    if (m_undoActions.isEmpty())
        return;
    const UndoAction last = m_undoActions.last();
    performUndo(last);
    removeUndoEntry(last.id);
    if (auto it = m_undoDismissTasks.find(last.id); it != m_undoDismissTasks.end()) {
        if (m_undoTimers)
            m_undoTimers->cancel(*it);
        m_undoDismissTasks.erase(it);
    }
}

void FirestoreService::undoAllActions()
{
    const QList<UndoAction> all = m_undoActions;
    for (const UndoAction& action : all) {
        performUndo(action);
        if (auto it = m_undoDismissTasks.constFind(action.id); it != m_undoDismissTasks.constEnd() && m_undoTimers)
            m_undoTimers->cancel(*it);
    }
    setUndoActions({});
    m_undoDismissTasks.clear();
}

} // namespace mk
