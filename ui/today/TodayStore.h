#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "store/LayoutJournal.h"
#include "store/StoreValues.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>
#include <span>

namespace mk {

class FirestoreService;
class KeptTodayQuery;

// What the Today screen needs of the document store: the kept query that
// decides its rows, the lists' layout steps its rows follow, the projects
// (the filter strip), whether the lists are whole, the undo entries of its
// footer, the streak of its toolbar, and a row's completion. The shell
// stands it on the store's parts (FirestoreTodayStore) and hands it to the
// screen; a change to any other store operation recompiles none of Today.
//
// Invariant: each change signal fires whenever the store publishes what it
// stands for, and the screen hears it in the order it would hear the store
// itself.
class TodayStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Lives as long as the store.
    virtual KeptTodayQuery& todayQuery() const = 0;
    // How the own lists moved since `generation`; none when the journal no
    // longer reaches back that far.
    virtual std::optional<std::span<const LayoutStep>> layoutStepsSince(quint64 generation) const = 0;
    virtual const QList<Project>& projects() const = 0;
    // Whether the lists are loaded and no project's tasks are on their way.
    virtual bool tasksWhole() const = 0;
    virtual const std::optional<StreakData>& streakData() const = 0;

    virtual const QList<UndoAction>& undoActions() const = 0;
    virtual void undoLastAction() = 0;
    virtual void undoAllActions() = 0;
    virtual void completeTaskWithUndo(const MKTask& task) = 0;

signals:
    void projectsChanged();
    void tasksWholeChanged();
    void undoActionsChanged();
    void streakDataChanged();
};

// Today's view of the app's store.
class FirestoreTodayStore final : public TodayStore {
    Q_OBJECT
public:
    explicit FirestoreTodayStore(FirestoreService& store, QObject* parent = nullptr);

    // A door the model and the rows' completions share: a completion still
    // pending when the screen goes lands.
    static std::shared_ptr<TodayStore> over(FirestoreService& store);

    KeptTodayQuery& todayQuery() const override;
    std::optional<std::span<const LayoutStep>> layoutStepsSince(quint64 generation) const override;
    const QList<Project>& projects() const override;
    bool tasksWhole() const override;
    const std::optional<StreakData>& streakData() const override;
    const QList<UndoAction>& undoActions() const override;
    void undoLastAction() override;
    void undoAllActions() override;
    void completeTaskWithUndo(const MKTask& task) override;

private:
    FirestoreService& m_store;
};

} // namespace mk
