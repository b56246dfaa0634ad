#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/ListenerRegistration.h"
#include "cloud/docdb/Mutation.h"
#include "models/Friend.h"
#include "models/FriendRequest.h"
#include "models/MKNote.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/ProjectGroup.h"
#include "models/SharedProjectMember.h"
#include "models/TaskTemplate.h"
#include "models/TemplateGroup.h"
#include "store/FriendRequestQuerySource.h"
#include "store/FriendsBuilder.h"
#include "store/ListChange.h"
#include "store/StoreContext.h"
#include "store/StoreError.h"
#include "store/StoreParts.h"
#include "store/StoreValues.h"
#include "store/TaskRefs.h"
#include "store/UndoDismissalTimers.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace mk {

namespace docdb {
class Database;
struct Error;
} // namespace docdb
class FriendStore;
class KeptTodayQuery;
class NoteStore;
class ProjectDeletion;
class ProjectStore;
class Purge;
class SettingsMirror;
class SharedTrees;
class StreaksAndCounters;
class TaskCompletion;
class TaskLists;
class TaskListsPublisher;
class TaskQueries;
class TaskWrites;
class TemplateStore;
class UndoStack;
class ReminderRestore;

// The document store: mirrors the signed-in user's hosted data for the whole
// app in published lists, each with its change signal. Lives on the GUI
// thread; every listener delivery is applied there, and only while the listen
// generation it was started under is still current, so one account's data
// never lands in the next account's store.
//
// The facade of the store's parts: each domain (tasks, projects, notes,
// templates, friends, shared trees, undo, streaks and counters, purge) owns
// its state and publishes it; this class builds them, runs the listen cycle
// over all of them, keeps the operations that span parts (undo entries, bulk
// actions, the error sentences) and hands the parts out (parts()). Screens
// with a narrow interface of their own (see ui/README.md) reach the parts
// through it; the forwards below serve the callers not yet moved.
class FirestoreService : public QObject {
    Q_OBJECT
public:
    using UndoAction = mk::UndoAction;
    using StreakData = mk::StreakData;
    using StatsData = mk::StatsData;

    // The collaborators; a null one takes the shared default.
    using Services = StoreServices;

    // Attaches nothing and reads nothing.
    explicit FirestoreService(Services services, QObject* parent = nullptr);
    ~FirestoreService() override;

    // Published state.
    const QList<MKTask>& tasks() const;
    const QList<MKTask>& deletedTasks() const;
    // What the last tasksChanged / deletedTasksChanged changed, by id.
    const ListChange& tasksChange() const;
    const ListChange& deletedTasksChange() const;
    const QList<Project>& projects() const;
    // What the last projectsChanged changed, by id.
    const ListChange& projectsChange() const;
    const QMap<QString, QList<MKTask>>& sharedProjectTasks() const;
    const QList<UndoAction>& undoActions() const;
    bool hasLoadedInitialData() const;
    // Whether the task lists are loaded and no project's tasks, nor the
    // Inbox's, are on their way between two places: a list or a count across
    // projects shows itself loading until then (see ProjectStore).
    bool tasksWhole() const;
    // Whether the project's tasks (none: the Inbox's) are on their way, or
    // the projects are not read yet: its screens show it loading.
    bool tasksMovingIn(const std::optional<QString>& projectId) const;
    const std::optional<StreakData>& streakData() const;
    const std::optional<StatsData>& statsData() const;
    const QList<MKNote>& notes() const;
    const QMap<QString, QList<MKNote>>& sharedProjectNotes() const;
    const QList<TaskTemplate>& templates() const;
    const QList<Project>& deletedProjects() const;
    const QList<TaskTemplate>& deletedTemplates() const;
    const QList<TaskTemplate>& incomingSharedTemplates() const;
    const QMap<QString, QList<SharedProjectMember>>& sharedTemplateMembers() const;
    const std::optional<QString>& permissionError() const { return m_permissionError; }
    const QList<ProjectGroup>& projectGroups() const;
    const QList<TemplateGroup>& templateGroups() const;
    const QList<Friend>& friends() const;
    const QList<FriendRequest>& pendingFriendRequests() const;
    const QList<FriendRequest>& outgoingFriendRequests() const;

    // Screens show a refusal and then clear it.
    void setPermissionError(std::optional<QString> sentence);
    // The completion of a write a screen makes itself (a group's name): a
    // refusal of the disk is told as the store's own writes are.
    docdb::WriteCallback whenNotKept(const QString& what, const QString& typed);
    // The sentence of the last write the database could not keep, until a
    // screen has shown it.
    const std::optional<QString>& storageError() const { return m_storageError; }
    void setStorageError(std::optional<QString> sentence);
    // What the user typed into the write of storageError(), to offer back;
    // empty when nothing.
    const QString& storageErrorTyped() const { return m_storageErrorTyped; }
    // The sentence telling that stored items cannot be read (and are left
    // out of the lists), until a screen has shown it.
    const std::optional<QString>& unreadableError() const { return m_unreadableError; }
    void setUnreadableError(std::optional<QString> sentence);

    // Derived state.
    QList<MKTask> allTasksIncludingShared() const;
    // The same list without copying the tasks (see TaskRefs).
    TaskRefs allTaskRefsIncludingShared() const;
    QList<ProjectGroup> resolvedProjectGroups() const;
    std::optional<SharingPermissions> resolvedSharedPermissions(const Project& project) const;

    // The parts, for the screens' narrow interfaces (see StoreParts).
    const StoreParts& parts() const { return *m_parts; }

    // Paths of the user's tree (none without an effective uid).
    const StorePaths& paths() const;
    std::optional<QString> effectiveUid() const;

    // The listen cycle. A start while the store listens to the tree the
    // user resolves to, with nothing of it failed, keeps the listeners it
    // has: the launch and the sign-in's signal both start it, and a second
    // attach would read every document again.
    void startListening();
    void stopListening();

    // Shared and Inbox project views.
    QList<Project> sharedInboxProjects() const;
    std::optional<Project> personalInboxProject() const;
    QList<Project> regularProjects() const;

    // Template rights.
    std::optional<QString> sharedTemplateId(const TaskTemplate& t) const;
    std::optional<QString> templateOwnerName(const TaskTemplate& t) const;
    QList<SharedProjectMember> templateMembers(const TaskTemplate& t) const;
    bool isTemplateOwner(const TaskTemplate& t) const;
    std::optional<Project> project(const TaskTemplate& t) const;
    bool canManageTemplate(const TaskTemplate& t) const;

    // Template writes.
    void saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId);
    void deleteTemplate(const TaskTemplate& t);
    // False when the store refused the target (nothing written).
    bool applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId);

    // Drops the four shared-tree listeners of one project and its lists.
    void removeSharedListeners(const QString& projectId);

    // Write operations that arrive with the rest of the store.
    bool addTask(const MKTask& task, bool skipStatsIncrement);
    void updateBadgeCount();
    static void noteSync(const std::optional<docdb::Error>& error);
    // A write an earlier run of the app kept for the server, refused there.
    void reportRefusedKeptWrite(const docdb::Error& error, const std::vector<docdb::Mutation>& writes);

    // Queries, notes, streaks, statistics counters and reminders.
    QList<MKTask> tasksForProject(const std::optional<QString>& projectId) const;
    int taskCount(const std::optional<QString>& projectId) const;
    // Today's, the coming days' and the Inbox count's query, kept current
    // across screens.
    KeptTodayQuery& todayQuery() const { return *m_todayQuery; }

    void addNote(const MKNote& note);
    void updateNote(const MKNote& note);
    void deleteNote(const MKNote& note);
    QList<MKNote> notesForProject(const std::optional<QString>& projectId) const;

    void updateStreakOnCompletion();
    void checkStreakOnOpen();

    void incrementTaskCreated();
    void incrementTaskCompleted();
    void decrementTaskCompleted();
    void migrateStatsIfNeeded();

    // ---- Task, project and template writes, completion, undo and purge ----
    // Each operation that may be refused reports whether it acted, so an
    // undo entry only ever stands for something the store really did. They
    // take their task by value: callers often pass an element of a
    // published list, which the operation itself replaces.
    bool updateTask(MKTask task, bool isCompletion);
    bool deleteTask(MKTask task);
    void permanentlyDeleteTask(const MKTask& task);
    bool uncompleteTask(MKTask task);
    // Bulk actions: each task is checked, refused and reported as alone,
    // and the writes of all of them go out together. Whether each acted,
    // in the order given.
    QList<bool> completeTasks(const QList<MKTask>& tasks);
    QList<bool> moveTasks(const QList<MKTask>& tasks, const std::optional<QString>& projectId);

    void deleteTaskWithUndo(MKTask task);
    void completeTaskWithUndo(MKTask task);
    // Completes the tasks as one bulk action; each completed task gets its
    // own "Task completed" entry, a refused one none. Whether each acted.
    QList<bool> completeTasksWithUndo(const QList<MKTask>& tasks);
    void bulkDeleteWithUndo(QList<MKTask> tasks);
    void undoLastAction();
    void undoAllActions();
    // Where the 5-second dismissals are timed; tests hand in virtual time.
    void setUndoDismissalTimers(std::unique_ptr<UndoDismissalTimers> timers);

    void addProject(const Project& project);
    void updateProject(const Project& project);
    // The published list corrected at once after the sharing service
    // rewrote or removed a project document, ahead of the listener.
    void replacePublishedProject(const Project& project);
    void removePublishedProject(const QString& projectId);
    void softDeleteProjectWithUndo(const Project& project);
    void permanentlyDeleteProject(const Project& project);
    // Nothing when the project and everything in it are gone.
    QCoro::Task<std::optional<StoreError>> deleteProject(Project project);

    void softDeleteTemplateWithUndo(const TaskTemplate& t);
    bool restoreTemplate(const TaskTemplate& t);

    void cleanupOldItems();

signals:
    void tasksChanged();
    void deletedTasksChanged();
    void projectsChanged();
    void sharedProjectTasksChanged();
    void undoActionsChanged();
    void hasLoadedInitialDataChanged();
    void tasksWholeChanged();
    void streakDataChanged();
    void statsDataChanged();
    void notesChanged();
    void sharedProjectNotesChanged();
    void templatesChanged();
    void deletedProjectsChanged();
    void deletedTemplatesChanged();
    void incomingSharedTemplatesChanged();
    void sharedTemplateDetailsChanged();
    void sharedTemplateMembersChanged();
    void permissionErrorChanged();
    void storageErrorChanged();
    void unreadableErrorChanged();
    // A task added a moment ago that the database could not keep.
    void taskNotStored(const QString& taskId);
    // A project created a moment ago that the database could not keep.
    void projectNotStored(const QString& projectId);
    void projectGroupsChanged();
    void templateGroupsChanged();
    void friendsChanged();
    void pendingFriendRequestsChanged();
    void outgoingFriendRequestsChanged();

private:
    QCoro::Task<> resolveThenAttach(qint64 generation, quint64 start);
    void attachListeners();
    void performUndo(const UndoAction& action);
    // Runs a bulk action: its writes go out together and its list changes are
    // announced once.
    void inBulk(const std::function<void()>& action);
    template <typename Part, typename Signal>
    void forward(Part* part, void (Part::*from)(), Signal to);

    std::unique_ptr<StoreContext> m_context;
    // The starts so far (only the latest attaches) and the tree the
    // listeners follow, none while stopped.
    quint64 m_starts = 0;
    std::optional<QString> m_listeningUid;
    std::optional<QString> m_permissionError;
    std::optional<QString> m_storageError;
    std::optional<QString> m_unreadableError;
    QString m_storageErrorTyped;

    // The parts, each built on those before it.
    std::unique_ptr<ProjectStore> m_projects;
    std::unique_ptr<TaskLists> m_taskLists;
    std::unique_ptr<TaskListsPublisher> m_taskPublisher;
    std::unique_ptr<StreaksAndCounters> m_counters;
    std::unique_ptr<NoteStore> m_notes;
    std::unique_ptr<TemplateStore> m_templates;
    std::unique_ptr<FriendStore> m_friends;
    std::unique_ptr<SharedTrees> m_sharedTrees;
    std::unique_ptr<SettingsMirror> m_settingsMirror;
    std::unique_ptr<TaskWrites> m_taskWrites;
    std::unique_ptr<TaskCompletion> m_completion;
    std::unique_ptr<TaskQueries> m_queries;
    std::unique_ptr<KeptTodayQuery> m_todayQuery;
    std::unique_ptr<ProjectDeletion> m_deletion;
    std::unique_ptr<Purge> m_purge;
    std::unique_ptr<UndoStack> m_undo;
    std::unique_ptr<ReminderRestore> m_reminderRestore;
    std::unique_ptr<StoreParts> m_parts;
};

} // namespace mk
