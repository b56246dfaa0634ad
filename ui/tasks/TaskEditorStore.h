#pragma once

#include "models/MKTask.h"
#include "models/Project.h"

#include <QList>
#include <QObject>
#include <optional>

namespace mk {

class FirestoreService;
struct StoreParts;

// What the task editor (the form and its sheet) needs of the document store:
// the projects a task may go to, the signed-in member, and the task's add,
// update and delete. The app stands it on the store's parts
// (FirestoreTaskEditorStore); a change to any other store operation
// recompiles none of the editor.
//
// Invariant: projectsChanged fires whenever the store publishes its
// projects, so the editor never offers a project the store has replaced.
class TaskEditorStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<Project>& projects() const = 0;
    virtual std::optional<QString> effectiveUid() const = 0;
    // The task as the store holds it now (none when it holds no such task).
    virtual std::optional<MKTask> currentTask(const QString& taskId) const = 0;

    virtual void addTask(const MKTask& task) = 0;
    virtual void updateTask(const MKTask& task) = 0;
    // To Recently Deleted.
    virtual void deleteTask(const MKTask& task) = 0;

signals:
    void projectsChanged();
};

// The task editor's view of the app's store.
class FirestoreTaskEditorStore final : public TaskEditorStore {
    Q_OBJECT
public:
    explicit FirestoreTaskEditorStore(FirestoreService& store, QObject* parent = nullptr);

    const QList<Project>& projects() const override;
    std::optional<QString> effectiveUid() const override;
    std::optional<MKTask> currentTask(const QString& taskId) const override;
    void addTask(const MKTask& task) override;
    void updateTask(const MKTask& task) override;
    void deleteTask(const MKTask& task) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
