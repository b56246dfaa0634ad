/*
 * Keeps a list of undo entries and, beside it, a map from entry id to the handle of the timer that
 * will dismiss it. Pushing appends to the list, signals the change and then starts the timer; when
 * the timer fires, the entry and its handle both go. Removing an entry early must also cancel its
 * timer, which is why remove and clear touch both containers. Unless setTimers has supplied
 * timers, real ones are created at the first scheduled dismissal.
 */
#include "store/UndoStack.h"

#include "store/Published.h"

#include <QPointer>

#include <algorithm>

namespace mk {

namespace {

// Counted from scheduleDismissal, so scheduling the same id again starts the full delay over.
constexpr std::chrono::milliseconds kUndoDismissDelay{5000};

} // namespace

UndoStack::UndoStack(QObject* parent) : QObject(parent) {}

UndoStack::~UndoStack() = default;

void UndoStack::setUndoActions(QList<UndoAction> v)
{
    publish(this, m_undoActions, std::move(v), &UndoStack::undoActionsChanged);
}

// Entries already queued stay, but nothing dismisses them until scheduleDismissal is called for
// their ids.
void UndoStack::setTimers(std::unique_ptr<UndoDismissalTimers> timers)
{
    // Pending dismissals belong to the timers that started them.
    m_dismissals.clear();
    m_timers = std::move(timers);
}

void UndoStack::push(UndoAction action)
{
    // Copied first, because the action is moved away on the next line.
    const QString id = action.id;
    append(std::move(action));
    scheduleDismissal(id);
}

void UndoStack::pushAll(QList<UndoAction> actions)
{
    if (actions.isEmpty())
        return;
    QStringList ids;
    ids.reserve(actions.size());
    m_undoActions.reserve(m_undoActions.size() + actions.size());
    for (UndoAction& a : actions) {
        ids.append(a.id);
        m_undoActions.append(std::move(a));
    }
    // One signal for the whole batch, sent once all entries are in the list.
    emit undoActionsChanged();
    for (const QString& id : ids)
        scheduleDismissal(id);
}

// The queue is edited where it lives: a copy per change would copy every
// entry (each holding whole tasks) for each action a user takes, and a
// change of one entry is known without comparing the queues.
void UndoStack::append(UndoAction action)
{
    m_undoActions.append(std::move(action));
    emit undoActionsChanged();
}

void UndoStack::removeEntry(const QString& actionId)
{
    // An id that is not queued changes nothing and sends no signal.
    if (m_undoActions.removeIf([&](const UndoAction& a) { return a.id == actionId; }) > 0)
        emit undoActionsChanged();
}

void UndoStack::scheduleDismissal(const QString& actionId)
{
    if (!m_timers)
        m_timers = std::make_unique<QtUndoDismissalTimers>();
    // An id has at most one running timer: the earlier one is cancelled before its handle is
    // overwritten, since without the handle it could no longer be stopped.
    if (auto it = m_dismissals.find(actionId); it != m_dismissals.end())
        m_timers->cancel(*it);
    QPointer<UndoStack> self(this);
    // The callback owns copies of the id and a guarded pointer, so it relies on neither the
    // caller's string nor the stack still existing.
    m_dismissals.insert(actionId, m_timers->start(kUndoDismissDelay, [self, actionId] {
        if (!self)
            return;
        // No cancel is needed here: the timers have already forgotten this handle.
        self->removeEntry(actionId);
        self->m_dismissals.remove(actionId);
    }));
}

void UndoStack::remove(const QString& actionId)
{
    removeEntry(actionId);
    if (auto it = m_dismissals.find(actionId); it != m_dismissals.end()) {
        if (m_timers)
            m_timers->cancel(*it);
        m_dismissals.erase(it);
    }
}

void UndoStack::withdraw(UndoAction::UndoType type, const QString& taskId)
{
    // Runs from the back because new entries are appended, so the first match is the newest. Older
    // entries holding the same task are left alone.
    for (qsizetype i = m_undoActions.size() - 1; i >= 0; --i) {
        const UndoAction& entry = m_undoActions[i];
        if (entry.type != type)
            continue;
        const auto extra = std::find_if(entry.extraTasks.cbegin(), entry.extraTasks.cend(),
                                        [&](const MKTask& t) { return t.id == taskId; });
        const bool isMain = entry.task && entry.task->id == taskId;
        if (!isMain && extra == entry.extraTasks.cend())
            continue;
        if (entry.taskCount() == 1) {
            // A copy: removing the entry frees the id it holds.
            const QString actionId = entry.id;
            remove(actionId);
            return;
        }
        // The edit is made on a copy, so `entry` and the iterator `extra` still point into the
        // unchanged list while the position is worked out.
        QList<UndoAction> list = m_undoActions;
        UndoAction& kept = list[i];
        // An entry keeps a main task as long as it has any: with main A and extras B and C,
        // withdrawing A leaves main B and extra C, while withdrawing C just shortens the extras.
        if (isMain)
            kept.task = kept.extraTasks.takeFirst();
        else
            kept.extraTasks.removeAt(extra - entry.extraTasks.cbegin());
        setUndoActions(std::move(list));
        return;
    }
}

void UndoStack::clear()
{
    // The handles are cancelled while the map still holds them; clearing it first would leave the
    // timers running.
    if (m_timers)
        for (quint64 handle : std::as_const(m_dismissals))
            m_timers->cancel(handle);
    setUndoActions({});
    m_dismissals.clear();
}

} // namespace mk
