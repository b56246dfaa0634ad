#pragma once

#include "store/StoreValues.h"
#include "store/UndoDismissalTimers.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

namespace mk {

// The undo queue behind the undo banner: one entry per undoable action, each
// dismissed by itself 5 seconds after it was pushed. What undoing an entry
// does is its owner's business; the stack only keeps and dismisses entries.
class UndoStack : public QObject {
    Q_OBJECT
public:
    explicit UndoStack(QObject* parent = nullptr);
    ~UndoStack() override;

    const QList<UndoAction>& undoActions() const { return m_undoActions; }
    // The entry ids whose dismissal is still pending.
    QStringList pendingDismissals() const { return m_dismissals.keys(); }

    // Where the dismissals are timed; tests hand in virtual time.
    void setTimers(std::unique_ptr<UndoDismissalTimers> timers);

    // Appends the entry and starts its dismissal.
    void push(UndoAction action);
    // Appends the entries in order with one change of the queue, each with
    // its own dismissal: a bulk action's entries arrive together.
    void pushAll(QList<UndoAction> actions);
    // Appends the entry; its dismissal starts with scheduleDismissal.
    void append(UndoAction action);
    void scheduleDismissal(const QString& actionId);

    // Takes the entry off the queue and cancels its dismissal.
    void remove(const QString& actionId);
    // Takes the task out of the newest entry of `type` that holds it: the
    // change it would undo was never kept. An entry left with no task goes.
    void withdraw(UndoAction::UndoType type, const QString& taskId);
    // Empties the queue and cancels every dismissal.
    void clear();

signals:
    void undoActionsChanged();

private:
    void setUndoActions(QList<UndoAction> v);
    void removeEntry(const QString& actionId);

    QList<UndoAction> m_undoActions;
    std::unique_ptr<UndoDismissalTimers> m_timers;
    QMap<QString, quint64> m_dismissals;
};

} // namespace mk
