#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "store/TaskRefs.h"

#include <QList>
#include <QObject>
#include <optional>

namespace mk {

class FirestoreService;
struct StoreParts;

// What the All Tasks screen needs of the document store: the projects, every
// task the user sees (their own and the shared projects'), whether the lists
// are whole, and the row and bulk actions. The app stands it on the store's
// parts (FirestoreAllTasksStore); a change to any other store operation
// recompiles none of the screen.
//
// Invariant: each change signal fires whenever the store publishes the list
// it stands for, so the screen never lists what the store has replaced.
class AllTasksStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<Project>& projects() const = 0;
    virtual const QList<MKTask>& tasks() const = 0;
    // Own and shared tasks without copying them (see TaskRefs).
    virtual TaskRefs allTaskRefsIncludingShared() const = 0;
    virtual QList<MKTask> allTasksIncludingShared() const = 0;
    // Whether the lists are loaded and no project's tasks are on their way.
    virtual bool tasksWhole() const = 0;
    // Grows with every change of the lists the refs point into: while it is
    // the same, those lists hold the same tasks at the same addresses.
    virtual quint64 tasksGeneration() const = 0;
    // What holds those lists: pointers into them are good only while it lives.
    virtual const QObject* tasksHolder() const = 0;

    virtual void completeTaskWithUndo(const MKTask& task) = 0;
    virtual void uncompleteTask(const MKTask& task) = 0;
    virtual void completeTasksWithUndo(const QList<MKTask>& tasks) = 0;
    virtual void bulkDeleteWithUndo(const QList<MKTask>& tasks) = 0;
    virtual void moveTasks(const QList<MKTask>& tasks, const std::optional<QString>& projectId) = 0;

signals:
    void tasksChanged();
    void sharedProjectTasksChanged();
    void projectsChanged();
    void tasksWholeChanged();
};

// The All Tasks screen's view of the app's store.
class FirestoreAllTasksStore final : public AllTasksStore {
    Q_OBJECT
public:
    explicit FirestoreAllTasksStore(FirestoreService& store, QObject* parent = nullptr);

    const QList<Project>& projects() const override;
    const QList<MKTask>& tasks() const override;
    TaskRefs allTaskRefsIncludingShared() const override;
    QList<MKTask> allTasksIncludingShared() const override;
    bool tasksWhole() const override;
    quint64 tasksGeneration() const override;
    const QObject* tasksHolder() const override;
    void completeTaskWithUndo(const MKTask& task) override;
    void uncompleteTask(const MKTask& task) override;
    void completeTasksWithUndo(const QList<MKTask>& tasks) override;
    void bulkDeleteWithUndo(const QList<MKTask>& tasks) override;
    void moveTasks(const QList<MKTask>& tasks, const std::optional<QString>& projectId) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
