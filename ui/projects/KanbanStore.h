#pragma once

#include "models/MKTask.h"
#include "models/Project.h"

#include <QList>
#include <QObject>
#include <optional>

namespace mk {

class FirestoreService;
struct ListChange;
struct StoreParts;

// What the kanban board needs of the document store: the projects, one
// project's tasks and the change set of the own tasks, the signed-in member,
// the card and column writes, and the refusal sentence. The app stands it on
// the store's parts (FirestoreKanbanStore); a change to any other store
// operation recompiles none of the board.
//
// Invariant: each change signal fires whenever the store publishes the list
// it stands for, so the board never shows a list the store has replaced.
class KanbanStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<Project>& projects() const = 0;
    virtual QList<MKTask> tasksForProject(const std::optional<QString>& projectId) const = 0;
    // What the last tasksChanged() changed of the own tasks.
    virtual const ListChange& tasksChange() const = 0;
    virtual std::optional<QString> effectiveUid() const = 0;

    virtual void completeTaskWithUndo(const MKTask& task) = 0;
    virtual void uncompleteTask(const MKTask& task) = 0;
    virtual void updateTask(const MKTask& task) = 0;
    virtual void updateProject(const Project& project) = 0;
    virtual void setPermissionError(const QString& sentence) = 0;

signals:
    void tasksChanged();
    void sharedProjectTasksChanged();
    void projectsChanged();
};

// The board's view of the app's store.
class FirestoreKanbanStore final : public KanbanStore {
    Q_OBJECT
public:
    explicit FirestoreKanbanStore(FirestoreService& store, QObject* parent = nullptr);

    const QList<Project>& projects() const override;
    QList<MKTask> tasksForProject(const std::optional<QString>& projectId) const override;
    const ListChange& tasksChange() const override;
    std::optional<QString> effectiveUid() const override;
    void completeTaskWithUndo(const MKTask& task) override;
    void uncompleteTask(const MKTask& task) override;
    void updateTask(const MKTask& task) override;
    void updateProject(const Project& project) override;
    void setPermissionError(const QString& sentence) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
