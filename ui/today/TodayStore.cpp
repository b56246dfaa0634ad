#include "ui/today/TodayStore.h"

#include "store/FirestoreService.h"
#include "store/ProjectStore.h"
#include "store/StoreParts.h"
#include "store/StreaksAndCounters.h"
#include "store/TaskLists.h"
#include "store/UndoStack.h"

namespace mk {

FirestoreTodayStore::FirestoreTodayStore(FirestoreService& store, QObject* parent) : TodayStore(parent), m_store(store)
{
    // The facade's signals, which repeat the parts': the screen hears the
    // store in the order it did when it listened to it, before anything
    // connected to it later reads it (the Inbox count, the footer).
    const FirestoreService* s = &store;
    connect(s, &FirestoreService::projectsChanged, this, &TodayStore::projectsChanged);
    // Whole needs both (the lists loaded, nothing on its way); the facade
    // tells either.
    connect(s, &FirestoreService::tasksWholeChanged, this, &TodayStore::tasksWholeChanged);
    connect(s, &FirestoreService::undoActionsChanged, this, &TodayStore::undoActionsChanged);
    connect(s, &FirestoreService::streakDataChanged, this, &TodayStore::streakDataChanged);
}

std::shared_ptr<TodayStore> FirestoreTodayStore::over(FirestoreService& store)
{
    return std::make_shared<FirestoreTodayStore>(store);
}

KeptTodayQuery& FirestoreTodayStore::todayQuery() const
{
    return m_store.todayQuery();
}

std::optional<std::span<const LayoutStep>> FirestoreTodayStore::layoutStepsSince(quint64 generation) const
{
    return m_store.parts().taskLists.layoutStepsSince(generation);
}

const QList<Project>& FirestoreTodayStore::projects() const
{
    return m_store.parts().projects.projects();
}

bool FirestoreTodayStore::tasksWhole() const
{
    const StoreParts& parts = m_store.parts();
    return parts.taskLists.hasLoadedInitialData() && parts.projects.tasksWhole();
}

const std::optional<StreakData>& FirestoreTodayStore::streakData() const
{
    return m_store.parts().counters.streakData();
}

const QList<UndoAction>& FirestoreTodayStore::undoActions() const
{
    return m_store.parts().undo.undoActions();
}

void FirestoreTodayStore::undoLastAction()
{
    // The undo entries span parts: the facade's.
    m_store.undoLastAction();
}

void FirestoreTodayStore::undoAllActions()
{
    m_store.undoAllActions();
}

void FirestoreTodayStore::completeTaskWithUndo(const MKTask& task)
{
    m_store.completeTaskWithUndo(task);
}

} // namespace mk
