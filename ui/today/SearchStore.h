#pragma once

#include "models/MKNote.h"
#include "models/MKTask.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace mk {

class FirestoreService;

// What the search screen needs of the document store: the tasks and notes
// matching a query (the user's own and the shared projects'), whether the
// lists are whole, and a result's checkbox. The search screen stands it on
// the store's parts (FirestoreSearchStore); a change to any other store
// operation recompiles none of it.
//
// Invariant: each change signal fires whenever the store publishes the list
// it stands for, so the results never show what the store has replaced.
class SearchStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<MKTask> searchTasks(const QString& query) const = 0;
    virtual QList<MKNote> searchNotes(const QString& query) const = 0;
    // Whether the lists are loaded and no project's tasks are on their way.
    virtual bool tasksWhole() const = 0;

    virtual void completeTaskWithUndo(const MKTask& task) = 0;
    // Reopens a task without an undo entry.
    virtual void uncompleteTask(const MKTask& task) = 0;

signals:
    void tasksChanged();
    void sharedProjectTasksChanged();
    void notesChanged();
    void sharedProjectNotesChanged();
    void tasksWholeChanged();
};

// The search screen's view of the app's store.
class FirestoreSearchStore final : public SearchStore {
    Q_OBJECT
public:
    explicit FirestoreSearchStore(FirestoreService& store, QObject* parent = nullptr);

    // A door the model and the results' checkboxes share: a completion still
    // pending when the screen goes lands.
    static std::shared_ptr<SearchStore> over(FirestoreService& store);

    QList<MKTask> searchTasks(const QString& query) const override;
    QList<MKNote> searchNotes(const QString& query) const override;
    bool tasksWhole() const override;
    void completeTaskWithUndo(const MKTask& task) override;
    void uncompleteTask(const MKTask& task) override;

private:
    FirestoreService& m_store;
};

} // namespace mk
