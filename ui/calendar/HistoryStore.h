#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TaskTemplate.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace mk {

class FirestoreService;
struct StoreParts;

// What History and Recently Deleted need of the document store: the tasks
// (completed and deleted), the deleted projects and templates, the restores
// and the permanent deletions, and the refusal sentence the screen shows
// while it is up. The app stands it on the store's parts
// (FirestoreHistoryStore); a change to any other store operation recompiles
// none of these screens.
class HistoryStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<MKTask> allTasksIncludingShared() const = 0;
    virtual const QList<MKTask>& deletedTasks() const = 0;
    virtual const QList<Project>& projects() const = 0;
    virtual const QList<Project>& deletedProjects() const = 0;
    virtual const QList<TaskTemplate>& deletedTemplates() const = 0;

    virtual void uncompleteTask(const MKTask& task) = 0;
    // A reopening that may run after the screen (and this object) are gone:
    // it holds on to the store only.
    virtual std::function<void(const MKTask&)> reopener() const = 0;
    virtual void updateTask(const MKTask& task) = 0;
    virtual void updateProject(const Project& project) = 0;
    virtual void restoreTemplate(const TaskTemplate& t) = 0;
    virtual void permanentlyDeleteTask(const MKTask& task) = 0;
    virtual void permanentlyDeleteProject(const Project& project) = 0;
    virtual void deleteTemplate(const TaskTemplate& t) = 0;

    // The store's refusal sentence; the screen clears it once shown.
    virtual std::optional<QString> permissionError() const = 0;
    virtual void clearPermissionError() = 0;

signals:
    void tasksChanged();
    void sharedProjectTasksChanged();
    void deletedTasksChanged();
    void projectsChanged();
    void deletedProjectsChanged();
    void deletedTemplatesChanged();
    void permissionErrorChanged();
};

// History's and Recently Deleted's view of the app's store.
class FirestoreHistoryStore final : public HistoryStore {
    Q_OBJECT
public:
    explicit FirestoreHistoryStore(FirestoreService& store, QObject* parent = nullptr);

    QList<MKTask> allTasksIncludingShared() const override;
    const QList<MKTask>& deletedTasks() const override;
    const QList<Project>& projects() const override;
    const QList<Project>& deletedProjects() const override;
    const QList<TaskTemplate>& deletedTemplates() const override;
    void uncompleteTask(const MKTask& task) override;
    std::function<void(const MKTask&)> reopener() const override;
    void updateTask(const MKTask& task) override;
    void updateProject(const Project& project) override;
    void restoreTemplate(const TaskTemplate& t) override;
    void permanentlyDeleteTask(const MKTask& task) override;
    void permanentlyDeleteProject(const Project& project) override;
    void deleteTemplate(const TaskTemplate& t) override;
    std::optional<QString> permissionError() const override;
    void clearPermissionError() override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
