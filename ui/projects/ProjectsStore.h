#pragma once

#include "cloud/docdb/Callbacks.h"
#include "models/Friend.h"
#include "models/FriendRequest.h"
#include "models/MKNote.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/ProjectGroup.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <optional>

namespace mk {

class FirestoreService;
struct StoreParts;
class StorePaths;

// What the projects screens (the project list, a project's detail, its
// settings and the new-project sheet) need of the document store: the
// projects and their groups, the Inboxes, the lists their counts are made
// of, the friends a project may be shared with, the project and group
// writes and the completions of a project's tasks. The app stands it on the
// store's parts (FirestoreProjectsStore); a change to any other store
// operation recompiles none of the projects screens.
//
// Invariant: each change signal fires whenever the store publishes the list
// it stands for, so no projects screen shows a list the store has replaced.
class ProjectsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- Projects, groups and Inboxes ----
    virtual const QList<Project>& projects() const = 0;
    virtual QList<Project> regularProjects() const = 0;
    virtual QList<Project> sharedInboxProjects() const = 0;
    virtual std::optional<Project> personalInboxProject() const = 0;
    virtual const QList<ProjectGroup>& projectGroups() const = 0;
    virtual QList<ProjectGroup> resolvedProjectGroups() const = 0;
    // Whether the project's tasks (none: the Inbox's) are on their way, or
    // the projects are not read yet.
    virtual bool tasksMovingIn(const std::optional<QString>& projectId) const = 0;

    // ---- What the counts and the detail list are made of ----
    virtual const QList<MKTask>& tasks() const = 0;
    virtual const QMap<QString, QList<MKTask>>& sharedProjectTasks() const = 0;
    virtual QList<MKTask> tasksForProject(const std::optional<QString>& projectId) const = 0;
    // The project's open tasks (none: the Inbox's).
    virtual int taskCount(const std::optional<QString>& projectId) const = 0;
    virtual bool hasLoadedInitialData() const = 0;
    virtual const QList<MKNote>& notes() const = 0;
    virtual const QMap<QString, QList<MKNote>>& sharedProjectNotes() const = 0;
    virtual QList<MKNote> notesForProject(const std::optional<QString>& projectId) const = 0;

    // ---- People ----
    virtual std::optional<QString> effectiveUid() const = 0;
    virtual const QList<Friend>& friends() const = 0;
    virtual const QList<FriendRequest>& pendingFriendRequests() const = 0;

    // ---- Writes ----
    // Paths of the user's tree (none without an effective uid).
    virtual const StorePaths& paths() const = 0;
    // The completion of a write the screen makes itself (a group's name).
    virtual docdb::WriteCallback whenNotKept(const QString& what, const QString& typed) = 0;
    virtual void addProject(const Project& project) = 0;
    virtual void updateProject(const Project& project) = 0;
    // To Recently Deleted, with an undo entry.
    virtual void softDeleteProjectWithUndo(const Project& project) = 0;
    virtual void deleteProjectGroup(const ProjectGroup& group) = 0;
    virtual void completeTaskWithUndo(const MKTask& task) = 0;
    virtual void completeTasksWithUndo(const QList<MKTask>& tasks) = 0;
    virtual void uncompleteTask(const MKTask& task) = 0;
    virtual void bulkDeleteWithUndo(const QList<MKTask>& tasks) = 0;

signals:
    void projectsChanged();
    void projectGroupsChanged();
    void tasksChanged();
    void sharedProjectTasksChanged();
    // Whether tasksMovingIn() may have changed, or the lists loaded.
    void tasksWholeChanged();
    void notesChanged();
    void sharedProjectNotesChanged();
    void friendsChanged();
    void pendingFriendRequestsChanged();
    // A project created a moment ago that the database could not keep.
    void projectNotStored(const QString& projectId);
};

// The projects screens' view of the app's store.
class FirestoreProjectsStore final : public ProjectsStore {
    Q_OBJECT
public:
    explicit FirestoreProjectsStore(FirestoreService& store, QObject* parent = nullptr);

    const QList<Project>& projects() const override;
    QList<Project> regularProjects() const override;
    QList<Project> sharedInboxProjects() const override;
    std::optional<Project> personalInboxProject() const override;
    const QList<ProjectGroup>& projectGroups() const override;
    QList<ProjectGroup> resolvedProjectGroups() const override;
    bool tasksMovingIn(const std::optional<QString>& projectId) const override;
    const QList<MKTask>& tasks() const override;
    const QMap<QString, QList<MKTask>>& sharedProjectTasks() const override;
    QList<MKTask> tasksForProject(const std::optional<QString>& projectId) const override;
    int taskCount(const std::optional<QString>& projectId) const override;
    bool hasLoadedInitialData() const override;
    const QList<MKNote>& notes() const override;
    const QMap<QString, QList<MKNote>>& sharedProjectNotes() const override;
    QList<MKNote> notesForProject(const std::optional<QString>& projectId) const override;
    std::optional<QString> effectiveUid() const override;
    const QList<Friend>& friends() const override;
    const QList<FriendRequest>& pendingFriendRequests() const override;
    const StorePaths& paths() const override;
    docdb::WriteCallback whenNotKept(const QString& what, const QString& typed) override;
    void addProject(const Project& project) override;
    void updateProject(const Project& project) override;
    void softDeleteProjectWithUndo(const Project& project) override;
    void deleteProjectGroup(const ProjectGroup& group) override;
    void completeTaskWithUndo(const MKTask& task) override;
    void completeTasksWithUndo(const QList<MKTask>& tasks) override;
    void uncompleteTask(const MKTask& task) override;
    void bulkDeleteWithUndo(const QList<MKTask>& tasks) override;

private:
    const StoreParts& m_parts;
};

} // namespace mk
