#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "cloud/docdb/ListenerRegistration.h"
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
#include "store/StorePaths.h"
#include "store/StoreError.h"
#include "store/StoreValues.h"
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
}
class AuthAccess;
class Clock;
class DataIdentity;
class DiagnosticLog;
class NotificationService;
class Settings;

// The document store: mirrors the signed-in user's hosted data for the whole
// app in published lists, each with its change signal. Lives on the GUI
// thread; every listener delivery is applied there, and only while the listen
// generation it was started under is still current, so one account's data
// never lands in the next account's store.
class FirestoreService : public QObject {
    Q_OBJECT
public:
    using UndoAction = mk::UndoAction;
    using StreakData = mk::StreakData;
    using StatsData = mk::StatsData;

    struct Services {
        docdb::Database* db = nullptr;      // required
        AuthAccess* auth = nullptr;         // the signed-in user; none when null
        DataIdentity* identity = nullptr;   // DataIdentity::shared() when null
        Settings* settings = nullptr;       // Settings::standard() when null
        const Clock* clock = nullptr;       // the wall clock when null
        DiagnosticLog* log = nullptr;       // DiagnosticLog::shared() when null
        NotificationService* notifications = nullptr; // NotificationService::shared() when null
    };

    // Attaches nothing and reads nothing.
    explicit FirestoreService(Services services, QObject* parent = nullptr);
    ~FirestoreService() override;

    // Published state.
    const QList<MKTask>& tasks() const { return m_tasks; }
    const QList<MKTask>& deletedTasks() const { return m_deletedTasks; }
    const QList<Project>& projects() const { return m_projects; }
    const QMap<QString, QList<MKTask>>& sharedProjectTasks() const { return m_sharedProjectTasks; }
    const QList<UndoAction>& undoActions() const { return m_undoActions; }
    bool hasLoadedInitialData() const { return m_hasLoadedInitialData; }
    const std::optional<StreakData>& streakData() const { return m_streakData; }
    const std::optional<StatsData>& statsData() const { return m_statsData; }
    const QList<MKNote>& notes() const { return m_notes; }
    const QMap<QString, QList<MKNote>>& sharedProjectNotes() const { return m_sharedProjectNotes; }
    const QList<TaskTemplate>& templates() const { return m_templates; }
    const QList<Project>& deletedProjects() const { return m_deletedProjects; }
    const QList<TaskTemplate>& deletedTemplates() const { return m_deletedTemplates; }
    const QMap<QString, QList<TaskTemplate>>& sharedProjectTemplates() const { return m_sharedProjectTemplates; }
    const QList<TaskTemplate>& incomingSharedTemplates() const { return m_incomingSharedTemplates; }
    const QMap<QString, TaskTemplate>& sharedTemplateDetails() const { return m_sharedTemplateDetails; }
    const QMap<QString, QList<SharedProjectMember>>& sharedTemplateMembers() const { return m_sharedTemplateMembers; }
    const std::optional<QString>& permissionError() const { return m_permissionError; }
    const QList<ProjectGroup>& projectGroups() const { return m_projectGroups; }
    const QList<TemplateGroup>& templateGroups() const { return m_templateGroups; }
    const QList<Friend>& friends() const { return m_friends; }
    const QList<FriendRequest>& pendingFriendRequests() const { return m_pendingFriendRequests; }
    const QList<FriendRequest>& outgoingFriendRequests() const { return m_outgoingFriendRequests; }

    // Screens show a refusal and then clear it.
    void setPermissionError(std::optional<QString> sentence);

    // Derived state.
    QList<MKTask> allTasksIncludingShared() const;
    QList<ProjectGroup> resolvedProjectGroups() const;
    QList<TemplateGroup> resolvedTemplateGroups() const;
    std::optional<SharingPermissions> resolvedSharedPermissions(const Project& project) const;

    // Paths of the user's tree (none without an effective uid).
    const StorePaths& paths() const { return m_paths; }
    std::optional<QString> effectiveUid() const;

    // The listen cycle.
    void startListening();
    void stopListening();

    // Shared and Inbox project views.
    QList<Project> sharedInboxProjects() const;
    std::optional<Project> personalInboxProject() const;
    QList<Project> regularProjects() const;

    // Template rights.
    std::optional<QString> sharedTemplateId(const TaskTemplate& t) const;
    std::optional<QString> templateOwnerId(const TaskTemplate& t) const;
    std::optional<QString> templateOwnerName(const TaskTemplate& t) const;
    QList<SharedProjectMember> templateMembers(const TaskTemplate& t) const;
    bool isTemplateOwner(const TaskTemplate& t) const;
    std::optional<Project> project(const TaskTemplate& t) const;
    bool canManageTemplate(const TaskTemplate& t) const;

    // Template writes.
    void saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId);
    void saveTemplates(QList<TaskTemplate> list);
    void deleteTemplate(const TaskTemplate& t);
    void applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId);

    // Drops the four shared-tree listeners of one project and its lists.
    void removeSharedListeners(const QString& projectId);

    // Write operations that arrive with the rest of the store.
    bool addTask(const MKTask& task, bool skipStatsIncrement);
    void updateBadgeCount();
    static void noteSync(const std::optional<docdb::Error>& error);

    // Queries, notes, streaks, statistics counters and reminders.
    QList<MKTask> tasksForProject(const std::optional<QString>& projectId) const;
    int taskCount(const std::optional<QString>& projectId) const;
    QSet<QString> hiddenFromInboxProjectIds() const;
    QList<MKTask> todayTasks() const;
    QList<MKTask> upcomingTasks(int days) const;
    QList<MKTask> searchTasks(const QString& query) const;

    void addNote(const MKNote& note);
    void updateNote(const MKNote& note);
    void deleteNote(const MKNote& note);
    QList<MKNote> notesForProject(const std::optional<QString>& projectId) const;
    QList<MKNote> allNotesIncludingShared() const;
    QList<MKNote> searchNotes(const QString& query) const;

    void updateStreakOnCompletion();
    void checkStreakOnOpen();

    void incrementTaskCreated();
    void incrementTaskCompleted();
    void decrementTaskCompleted();
    void migrateStatsIfNeeded();

    // Reminders, digests and the badge; task deletion and completion remove
    // pending reminders through it.
    NotificationService& notificationService() const { return m_notifications; }

    // ---- Task, project and template writes, completion, undo and purge ----
    // Each operation that may be refused reports whether it acted, so an
    // undo entry only ever stands for something the store really did.
    bool updateTask(const MKTask& task, bool isCompletion);
    bool deleteTask(const MKTask& task);
    void permanentlyDeleteTask(const MKTask& task);
    bool completeTask(const MKTask& task);
    bool uncompleteTask(const MKTask& task);

    void deleteTaskWithUndo(const MKTask& task);
    void completeTaskWithUndo(const MKTask& task);
    void bulkDeleteWithUndo(const QList<MKTask>& tasks);
    void undoLastAction();
    void undoAllActions();
    // Where the 5-second dismissals are timed; tests hand in virtual time.
    void setUndoDismissalTimers(std::unique_ptr<UndoDismissalTimers> timers);
    // The entry ids whose dismissal is still pending.
    QStringList pendingUndoDismissals() const { return m_undoDismissTasks.keys(); }

    void addProject(const Project& project);
    void updateProject(const Project& project);
    void softDeleteProjectWithUndo(const Project& project);
    void permanentlyDeleteProject(const Project& project);
    // Nothing when the project and everything in it are gone.
    QCoro::Task<std::optional<StoreError>> deleteProject(Project project);

    void softDeleteTemplate(const TaskTemplate& t);
    void softDeleteTemplateWithUndo(const TaskTemplate& t);
    void restoreTemplate(const TaskTemplate& t);
    void deleteProjectGroup(const ProjectGroup& group);
    void deleteTemplateGroup(const TemplateGroup& group);

    void cleanupOldItems();

signals:
    void tasksChanged();
    void deletedTasksChanged();
    void projectsChanged();
    void sharedProjectTasksChanged();
    void undoActionsChanged();
    void hasLoadedInitialDataChanged();
    void streakDataChanged();
    void statsDataChanged();
    void notesChanged();
    void sharedProjectNotesChanged();
    void templatesChanged();
    void deletedProjectsChanged();
    void deletedTemplatesChanged();
    void sharedProjectTemplatesChanged();
    void incomingSharedTemplatesChanged();
    void sharedTemplateDetailsChanged();
    void sharedTemplateMembersChanged();
    void permissionErrorChanged();
    void projectGroupsChanged();
    void templateGroupsChanged();
    void friendsChanged();
    void pendingFriendRequestsChanged();
    void outgoingFriendRequestsChanged();

private:
    // What the information document of a shared project last said, kept so
    // a new projects snapshot (which carries the user's reference document)
    // does not undo it.
    struct SharedProjectInfo {
        std::optional<QList<SharedProjectMember>> members;
        std::optional<QStringList> memberIds;
        std::optional<qint64> memberLimit;
        std::optional<SharingPermissions> myPermissions;
        std::optional<bool> amOwner;
    };
    using Registration = std::optional<docdb::ListenerRegistration>;
    using RegistrationMap = QMap<QString, docdb::ListenerRegistration>;

    // Listener callbacks that run only while the store exists and the
    // generation they were made under is current.
    docdb::QueryCallback whileCurrent(std::function<void(const docdb::Result<docdb::QuerySnapshot>&)> fn);
    docdb::DocumentCallback whileCurrent(std::function<void(const docdb::Result<docdb::DocumentSnapshot>&)> fn);
    bool isCurrent(qint64 generation) const { return m_listenGeneration == generation; }

    void logError(const QString& message, const docdb::Error& error);
    void logWarn(const QString& message, const docdb::Error& error);
    void log(int level, const QString& category, const QString& message);

    // Listen cycle.
    QCoro::Task<> resolveThenAttach(qint64 generation);
    void attachListeners();
    void removeAllRegistrations();
    QString normalizedEmail() const;
    QStringList friendQueryIds(const QString& uid) const;

    // User-tree handlers.
    void onTasks(const docdb::Result<docdb::QuerySnapshot>& r);
    void onProjects(const docdb::Result<docdb::QuerySnapshot>& r);
    void onProjectGroups(const docdb::Result<docdb::QuerySnapshot>& r);
    void onTemplateGroups(const docdb::Result<docdb::QuerySnapshot>& r);
    void onSettings(const docdb::Result<docdb::DocumentSnapshot>& r);
    void onStreaks(const docdb::Result<docdb::DocumentSnapshot>& r);
    void onStats(const docdb::Result<docdb::DocumentSnapshot>& r);
    void onNotes(const docdb::Result<docdb::QuerySnapshot>& r);
    void onTemplates(const docdb::Result<docdb::QuerySnapshot>& r);
    void onSharedTemplateRefs(const docdb::Result<docdb::QuerySnapshot>& r);

    // Friends and friend requests.
    void onFriendships(const QString& queryId, const QStringList& myIds, const docdb::Result<docdb::QuerySnapshot>& r);
    void onIncomingRequests(const FriendRequestQuerySource& source, const QString& errorMessage,
                            const docdb::Result<docdb::QuerySnapshot>& r);
    void onOutgoingRequests(const FriendRequestQuerySource& source, const QString& errorMessage,
                            const docdb::Result<docdb::QuerySnapshot>& r);
    QCoro::Task<> collectOutgoing(FriendRequestQuerySource source, std::vector<docdb::DocumentSnapshot> documents,
                                  qint64 generation);
    QCoro::Task<FriendRequestMap> outgoingFrom(std::vector<docdb::DocumentSnapshot> documents, qint64 generation);
    QCoro::Task<FriendRequest> enrichOutgoingRequest(FriendRequest request, docdb::DocumentReference document);
    QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> lookupFriendRequestTarget(QString userId);
    QCoro::Task<FriendRequestMap> fetchPendingFriendRequests(QString field, QString value);
    QCoro::Task<FriendRequestMap> fetchOutgoingFriendRequests(QString field, QString value, qint64 generation);
    void refreshFriendRequests();
    QCoro::Task<> runFriendRequestRefresh(QStringList ids, QString email, qint64 generation);
    void rebuildFriends(const QStringList& myIds);
    void storeIncoming(const FriendRequestQuerySource& source, FriendRequestMap requests);
    void storeOutgoing(const FriendRequestQuerySource& source, FriendRequestMap requests);

    // Shared projects.
    void updateSharedProjectListeners();
    bool viewWithheld(const QString& projectId) const;
    void onSharedTasks(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r);
    void onSharedNotes(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r);
    void onSharedTemplates(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r);
    void onSharedMeta(const QString& projectId, const docdb::Result<docdb::DocumentSnapshot>& r);
    void applySharedInfo(Project& project, const SharedProjectInfo& info) const;
    void dropSharedProjectLists(const QString& projectId);

    // Shared templates.
    void updateDirectSharedTemplateListeners();
    void onSharedTemplateInfo(const QString& sharedTemplateId, const docdb::Result<docdb::DocumentSnapshot>& r);
    void refreshIncomingSharedTemplates();
    void dropSharedTemplateCache(const QString& sharedTemplateId);

    // Template writes.
    TaskTemplate ownerStamped(TaskTemplate t) const;
    TaskTemplate sharedRecordStamped(TaskTemplate t, const QString& sharedTemplateId) const;
    std::optional<QString> signedInDisplayName() const;
    bool mayWriteTemplateInto(const std::optional<QString>& projectId) const;
    QCoro::Task<> tearDownSharedTemplate(TaskTemplate t, QString sharedTemplateId, QString uid);

    // Queries, notes, streaks and statistics.
    QSet<QString> hiddenFromTodayProjectIds() const;
    std::optional<docdb::DocumentReference> noteDocument(const MKNote& note) const;
    std::optional<Project> sharedProjectNamed(const std::optional<QString>& projectId) const;
    bool notePermitted(const MKNote& note, bool adding);
    void countStats(const QString& counter, qint64 step);
    void applyMigration(const docdb::Result<docdb::DocumentSnapshot>& read);

    // Setters that publish.
    void setTasks(QList<MKTask> v);
    void setDeletedTasks(QList<MKTask> v);
    void setProjects(QList<Project> v);
    void setDeletedProjects(QList<Project> v);
    void setSharedProjectTasks(QMap<QString, QList<MKTask>> v);
    void setHasLoadedInitialData(bool v);
    void setStreakData(std::optional<StreakData> v);
    void setStatsData(std::optional<StatsData> v);
    void setNotes(QList<MKNote> v);
    void setSharedProjectNotes(QMap<QString, QList<MKNote>> v);
    void setTemplates(QList<TaskTemplate> v);
    void setDeletedTemplates(QList<TaskTemplate> v);
    void setSharedProjectTemplates(QMap<QString, QList<TaskTemplate>> v);
    void setIncomingSharedTemplates(QList<TaskTemplate> v);
    void setSharedTemplateDetails(QMap<QString, TaskTemplate> v);
    void setSharedTemplateMembers(QMap<QString, QList<SharedProjectMember>> v);
    void setProjectGroups(QList<ProjectGroup> v);
    void setTemplateGroups(QList<TemplateGroup> v);
    void setFriends(QList<Friend> v);
    void setPendingFriendRequests(QList<FriendRequest> v);
    void setOutgoingFriendRequests(QList<FriendRequest> v);

    // Published fields, in declaration order.
    QList<MKTask> m_tasks;
    QList<MKTask> m_deletedTasks;
    QList<Project> m_projects;
    QMap<QString, QList<MKTask>> m_sharedProjectTasks;
    QList<UndoAction> m_undoActions;
    bool m_hasLoadedInitialData = false;
    std::optional<StreakData> m_streakData;
    std::optional<StatsData> m_statsData;
    QList<MKNote> m_notes;
    QMap<QString, QList<MKNote>> m_sharedProjectNotes;
    QList<TaskTemplate> m_templates;
    QList<Project> m_deletedProjects;
    QList<TaskTemplate> m_deletedTemplates;
    QMap<QString, QList<TaskTemplate>> m_sharedProjectTemplates;
    QList<TaskTemplate> m_incomingSharedTemplates;
    QMap<QString, TaskTemplate> m_sharedTemplateDetails;
    QMap<QString, QList<SharedProjectMember>> m_sharedTemplateMembers;
    std::optional<QString> m_permissionError;
    QList<ProjectGroup> m_projectGroups;
    QList<TemplateGroup> m_templateGroups;
    QList<Friend> m_friends;
    QList<FriendRequest> m_pendingFriendRequests;
    QList<FriendRequest> m_outgoingFriendRequests;

    // Collaborators.
    docdb::Database& m_db;
    AuthAccess* m_auth;
    DataIdentity& m_identity;
    Settings& m_settings;
    const Clock& m_clock;
    DiagnosticLog& m_log;
    StorePaths m_paths;
    NotificationService& m_notifications;

    // Listener registrations.
    Registration m_tasksListener;
    Registration m_projectsListener;
    Registration m_settingsListener;
    Registration m_streakListener;
    Registration m_statsListener;
    Registration m_notesListener;
    RegistrationMap m_sharedListeners;
    RegistrationMap m_sharedNoteListeners;
    RegistrationMap m_sharedMetaListeners;
    RegistrationMap m_sharedTemplateListeners;
    RegistrationMap m_directSharedTemplateListeners;
    Registration m_templatesListener;
    Registration m_sharedTemplateRefsListener;
    Registration m_projectGroupsListener;
    Registration m_templateGroupsListener;
    QList<docdb::ListenerRegistration> m_friendsListeners;
    QList<docdb::ListenerRegistration> m_friendRequestsListeners;
    QList<docdb::ListenerRegistration> m_outgoingRequestsListeners;
    Registration m_friendRequestsEmailListener;
    Registration m_outgoingRequestsEmailListener;

    // Caches.
    std::map<QString, FriendshipDocuments> m_friendDocsByQueryId;
    FriendRequestCache m_pendingFriendRequestsBySource;
    FriendRequestCache m_outgoingFriendRequestsBySource;
    QSet<QString> m_sharedTemplateReferenceIds;
    QMap<QString, SharedProjectInfo> m_sharedProjectInfo;

    qint64 m_listenGeneration = 0;

    // ---- Task, project and template writes, completion, undo and purge ----
    enum class TaskWriteKind { sharedAdd, personalAdd, common };
    docdb::WriteCallback taskWriteCompletion(TaskWriteKind kind);
    docdb::WriteCallback projectWriteCompletion(const QString& failureMessage);
    const Project* projectNamed(const std::optional<QString>& id) const;
    const Project* knownSharedProject(const std::optional<QString>& id) const;
    docdb::DocumentReference sharedTaskDocument(const QString& projectId, const QString& taskId) const;
    void stampAuthor(MKTask& task) const;
    void scheduleReminder(const MKTask& task);
    void removeReminder(const QString& taskId);
    void refuse(const QString& sentence);
    std::optional<MKTask> heldTask(const QString& taskId) const;
    std::optional<Timestamp> nextDueDate(const MKTask& task) const;
    void pushUndo(UndoAction action);
    void scheduleUndoDismissal(const QString& actionId);
    void performUndo(const UndoAction& action);
    void setUndoActions(QList<UndoAction> v);
    void removeUndoEntry(const QString& actionId);
    QCoro::Task<docdb::Status> deleteDocuments(docdb::Query query);
    QCoro::Task<std::optional<StoreError>> deleteOwnedSharedProject(Project project, QString currentUserId);
    void writeTemplateDeletionMark(const TaskTemplate& t, bool deleted);

    std::unique_ptr<UndoDismissalTimers> m_undoTimers;
    QMap<QString, quint64> m_undoDismissTasks;
};

} // namespace mk
