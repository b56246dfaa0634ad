// The facade: builds the parts, forwards their signals as its own and the
// operations to the part that owns them.
#include "store/FirestoreService.h"

#include "store/FriendStore.h"
#include "store/KeptTodayQuery.h"
#include "store/NoteStore.h"
#include "store/ProjectDeletion.h"
#include "store/ProjectStore.h"
#include "store/Published.h"
#include "store/Purge.h"
#include "store/ReminderRestore.h"
#include "store/SettingsMirror.h"
#include "store/SharedTrees.h"
#include "store/StreaksAndCounters.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"
#include "store/TaskListsPublisher.h"
#include "store/TaskQueries.h"
#include "store/TaskWrites.h"
#include "store/TemplateStore.h"
#include "store/UndoStack.h"

namespace mk {

// Connects a part's signal directly to one of the facade's own, so the facade emits whenever the
// part does. The type of `from` admits only signals without parameters.
template <typename Part, typename Signal>
void FirestoreService::forward(Part* part, void (Part::*from)(), Signal to)
{
    connect(part, from, this, to);
}

// C++ initialises members in the order they are declared, not in the order written here, so the
// header has to declare each part after the ones it takes by reference. The counters get the own
// tasks through a function instead of a copy, and therefore read the list as it is at the moment
// they ask.
FirestoreService::FirestoreService(Services services, QObject* parent)
    : QObject(parent),
      m_context(std::make_unique<StoreContext>(services)),
      m_projects(std::make_unique<ProjectStore>(*m_context)),
      m_taskLists(std::make_unique<TaskLists>(*m_context)),
      m_taskPublisher(std::make_unique<TaskListsPublisher>(*m_taskLists)),
      m_counters(std::make_unique<StreaksAndCounters>(
          *m_context, [lists = m_taskLists.get()]() -> const QList<MKTask>& { return lists->tasks(); })),
      m_notes(std::make_unique<NoteStore>(*m_context, *m_projects)),
      m_templates(std::make_unique<TemplateStore>(*m_context, *m_projects)),
      m_friends(std::make_unique<FriendStore>(*m_context)),
      m_sharedTrees(std::make_unique<SharedTrees>(*m_context, *m_projects, *m_taskLists, *m_notes, *m_templates)),
      m_settingsMirror(std::make_unique<SettingsMirror>(*m_context)),
      m_taskWrites(std::make_unique<TaskWrites>(*m_context, *m_taskLists, *m_projects, *m_counters)),
      m_completion(std::make_unique<TaskCompletion>(*m_context, *m_taskLists, *m_projects, *m_taskWrites, *m_counters)),
      m_queries(std::make_unique<TaskQueries>(*m_context, *m_taskLists, *m_projects)),
      m_todayQuery(std::make_unique<KeptTodayQuery>(*m_taskLists, *m_taskPublisher, *m_projects)),
      m_deletion(std::make_unique<ProjectDeletion>(*m_context, *m_projects, *m_taskLists, *m_notes, *m_taskWrites,
                                                   *m_sharedTrees)),
      m_purge(std::make_unique<Purge>(*m_context, *m_taskLists, *m_projects, *m_templates, *m_taskWrites, *m_deletion)),
      m_undo(std::make_unique<UndoStack>()),
      m_reminderRestore(std::make_unique<ReminderRestore>(*m_context, *m_taskLists)),
      m_parts(std::make_unique<StoreParts>(StoreParts{*this, *m_context, *m_projects, *m_taskLists, *m_taskPublisher,
                                                      *m_counters, *m_notes, *m_templates, *m_friends, *m_sharedTrees,
                                                      *m_taskWrites, *m_completion, *m_queries, *m_deletion, *m_undo}))
{
    // The context speaks to the facade through three callbacks set here. A refused action becomes
    // the permission error, a write that was not stored becomes the storage error, and documents
    // that could not be read become the unreadable error.
    m_context->setRefusal([this](const QString& sentence) { setPermissionError(sentence); });
    // The lost task is announced and the undo entry withdrawn before the check for a secondary
    // notice, so both happen even when the notice's sentence is not shown.
    m_context->setNotStored([this](const StoreContext::NotStoredNotice& notice) {
        if (!notice.addedTaskId.isEmpty())
            emit taskNotStored(notice.addedTaskId);
        // A completion or deletion that was not stored must not stay on the undo stack, where
        // undoing it would reverse something that did not last. Whatever is neither nothing nor a
        // completion is treated as a deletion here, so a further kind of Undone would need a case
        // of its own.
        if (notice.undone != StoreContext::Undone::nothing)
            m_undo->withdraw(notice.undone == StoreContext::Undone::completion ? UndoAction::UndoType::completed
                                                                               : UndoAction::UndoType::deleted,
                             notice.undoneTaskId);
        // A secondary notice gives way to a sentence already standing: if one failure has set the
        // error, a secondary one that follows leaves it alone, but with no error standing the
        // secondary sentence is published like any other.
        if (notice.secondary && storageError())
            return;
        // Set before the sentence is published, so that a listener woken by storageErrorChanged
        // finds the typed text that belongs to the new sentence and not the previous one.
        m_storageErrorTyped = notice.typed;
        setStorageError(notice.sentence);
    });
    m_context->setUnreadable([this](const QString& sentence) { setUnreadableError(sentence); });

    // These three signals are taken from the publisher and not from TaskLists, because the
    // publisher is what inBulk() puts its Hold on. Connecting the lists directly would bypass it.
    forward(m_taskPublisher.get(), &TaskListsPublisher::tasksChanged, &FirestoreService::tasksChanged);
    forward(m_taskPublisher.get(), &TaskListsPublisher::deletedTasksChanged, &FirestoreService::deletedTasksChanged);
    forward(m_taskPublisher.get(), &TaskListsPublisher::sharedProjectTasksChanged,
            &FirestoreService::sharedProjectTasksChanged);
    forward(m_taskLists.get(), &TaskLists::hasLoadedInitialDataChanged, &FirestoreService::hasLoadedInitialDataChanged);
    forward(m_projects.get(), &ProjectStore::projectsChanged, &FirestoreService::projectsChanged);
    forward(m_projects.get(), &ProjectStore::tasksWholeChanged, &FirestoreService::tasksWholeChanged);
    // tasksWhole() is made of the initial load and the projects' own flag, so a change of either
    // has to announce it. This line covers the first and the line before it the second.
    forward(m_taskLists.get(), &TaskLists::hasLoadedInitialDataChanged, &FirestoreService::tasksWholeChanged);
    forward(m_projects.get(), &ProjectStore::deletedProjectsChanged, &FirestoreService::deletedProjectsChanged);
    forward(m_projects.get(), &ProjectStore::projectGroupsChanged, &FirestoreService::projectGroupsChanged);
    connect(m_projects.get(), &ProjectStore::projectNotStored, this, &FirestoreService::projectNotStored);
    forward(m_undo.get(), &UndoStack::undoActionsChanged, &FirestoreService::undoActionsChanged);
    forward(m_counters.get(), &StreaksAndCounters::streakDataChanged, &FirestoreService::streakDataChanged);
    forward(m_counters.get(), &StreaksAndCounters::statsDataChanged, &FirestoreService::statsDataChanged);
    forward(m_notes.get(), &NoteStore::notesChanged, &FirestoreService::notesChanged);
    forward(m_notes.get(), &NoteStore::sharedProjectNotesChanged, &FirestoreService::sharedProjectNotesChanged);
    forward(m_templates.get(), &TemplateStore::templatesChanged, &FirestoreService::templatesChanged);
    forward(m_templates.get(), &TemplateStore::deletedTemplatesChanged, &FirestoreService::deletedTemplatesChanged);
    forward(m_templates.get(), &TemplateStore::incomingSharedTemplatesChanged,
            &FirestoreService::incomingSharedTemplatesChanged);
    forward(m_templates.get(), &TemplateStore::sharedTemplateDetailsChanged,
            &FirestoreService::sharedTemplateDetailsChanged);
    forward(m_templates.get(), &TemplateStore::sharedTemplateMembersChanged,
            &FirestoreService::sharedTemplateMembersChanged);
    forward(m_templates.get(), &TemplateStore::templateGroupsChanged, &FirestoreService::templateGroupsChanged);
    forward(m_friends.get(), &FriendStore::friendsChanged, &FirestoreService::friendsChanged);
    forward(m_friends.get(), &FriendStore::pendingFriendRequestsChanged,
            &FirestoreService::pendingFriendRequestsChanged);
    forward(m_friends.get(), &FriendStore::outgoingFriendRequestsChanged,
            &FirestoreService::outgoingFriendRequestsChanged);

    // A new projects list decides which shared trees are listened to; every
    // tasks delivery moves the badge.
    connect(m_projects.get(), &ProjectStore::projectsDelivered, this, [this] { m_sharedTrees->updateListeners(); });
    // Bound to the lists themselves rather than to the publisher, so the badge does not depend on
    // when the publisher emits.
    connect(m_taskLists.get(), &TaskLists::tasksDelivered, this, [this] { m_queries->updateBadgeCount(); });
    // The badge held while tasks move takes the whole number once they are.
    connect(m_projects.get(), &ProjectStore::tasksWholeChanged, this, [this] { m_queries->updateBadgeCount(); });
    // The lambda takes nothing from the signal and hands over the whole current map, not just the
    // project whose tasks arrived.
    connect(m_taskLists.get(), &TaskLists::sharedProjectTasksChanged, this,
            [this] { m_projects->sharedListsArrived(m_taskLists->sharedProjectTasks()); });
}

FirestoreService::~FirestoreService()
{
    // Registrations outlive their objects unless removed.
    m_context->nextGeneration();
    // This has to happen in the destructor's body, while all parts still exist. The shared trees
    // were given references to the projects, tasks, notes and templates, and the members are
    // destroyed in reverse order of declaration once the body is done.
    m_sharedTrees->detach();
}

// ---- published state ----

const QList<MKTask>& FirestoreService::tasks() const
{
    // A reference to the list the part holds, not a snapshot. A caller that needs the tasks to
    // stay as they are over a later delivery should copy the list, which Qt makes cheap by sharing
    // the data until one side is modified.
    return m_taskLists->tasks();
}
const QList<MKTask>& FirestoreService::deletedTasks() const
{
    return m_taskLists->deletedTasks();
}
const ListChange& FirestoreService::tasksChange() const
{
    // This is the change set that belongs to the facade's tasksChanged, since both come from the
    // publisher. TaskLists has a signal and a change set of its own, which BadgeCounts uses;
    // pairing one's signal with the other's set could miss changes or see them twice.
    return m_taskPublisher->tasksChange();
}
const ListChange& FirestoreService::deletedTasksChange() const
{
    return m_taskPublisher->deletedTasksChange();
}
const QList<Project>& FirestoreService::projects() const
{
    return m_projects->projects();
}
const ListChange& FirestoreService::projectsChange() const
{
    return m_projects->projectsChange();
}
const QMap<QString, QList<MKTask>>& FirestoreService::sharedProjectTasks() const
{
    // The shared copies as delivered, before any merge: a task may be in here and in tasks() at
    // once, so adding up the two would count it twice.
    return m_taskLists->sharedProjectTasks();
}
const QList<UndoAction>& FirestoreService::undoActions() const
{
    return m_undo->undoActions();
}
bool FirestoreService::hasLoadedInitialData() const
{
    return m_taskLists->hasLoadedInitialData();
}
bool FirestoreService::tasksWhole() const
{
    // Both halves are needed. Before the initial load the list is incomplete whatever the projects
    // say, and after it some tasks may still be on their way between two places.
    return m_taskLists->hasLoadedInitialData() && m_projects->tasksWhole();
}
bool FirestoreService::tasksMovingIn(const std::optional<QString>& projectId) const
{
    return m_projects->tasksMovingIn(projectId);
}
const std::optional<StreakData>& FirestoreService::streakData() const
{
    return m_counters->streakData();
}
const std::optional<StatsData>& FirestoreService::statsData() const
{
    return m_counters->statsData();
}
const QList<MKNote>& FirestoreService::notes() const
{
    return m_notes->notes();
}
const QMap<QString, QList<MKNote>>& FirestoreService::sharedProjectNotes() const
{
    return m_notes->sharedProjectNotes();
}
const QList<TaskTemplate>& FirestoreService::templates() const
{
    return m_templates->templates();
}
const QList<Project>& FirestoreService::deletedProjects() const
{
    return m_projects->deletedProjects();
}
const QList<TaskTemplate>& FirestoreService::deletedTemplates() const
{
    return m_templates->deletedTemplates();
}
const QList<TaskTemplate>& FirestoreService::incomingSharedTemplates() const
{
    return m_templates->incomingSharedTemplates();
}
const QMap<QString, QList<SharedProjectMember>>& FirestoreService::sharedTemplateMembers() const
{
    return m_templates->sharedTemplateMembers();
}
const QList<ProjectGroup>& FirestoreService::projectGroups() const
{
    return m_projects->projectGroups();
}
const QList<TemplateGroup>& FirestoreService::templateGroups() const
{
    return m_templates->templateGroups();
}
const QList<Friend>& FirestoreService::friends() const
{
    return m_friends->friends();
}
const QList<FriendRequest>& FirestoreService::pendingFriendRequests() const
{
    return m_friends->pendingFriendRequests();
}
const QList<FriendRequest>& FirestoreService::outgoingFriendRequests() const
{
    return m_friends->outgoingFriendRequests();
}

void FirestoreService::setStorageError(std::optional<QString> sentence)
{
    // Passing nothing clears the error. The typed text is not touched here; the callback for
    // writes that were not stored sets it just before calling this.
    publish(this, m_storageError, std::move(sentence), &FirestoreService::storageErrorChanged);
}

docdb::WriteCallback FirestoreService::whenNotKept(const QString& what, const QString& typed)
{
    // Only the callback is made here. The caller has to hand it to the write it is about to make,
    // or a failure of that write goes untold.
    return m_context->keptOrTold(QStringLiteral("firestore_write_failed"), {what, typed, nullptr});
}

void FirestoreService::setUnreadableError(std::optional<QString> sentence)
{
    publish(this, m_unreadableError, std::move(sentence), &FirestoreService::unreadableErrorChanged);
}

void FirestoreService::setPermissionError(std::optional<QString> sentence)
{
    // Kept in a field apart from the storage error, so a refused action and a failed write can
    // stand side by side and be cleared one without the other.
    publish(this, m_permissionError, std::move(sentence), &FirestoreService::permissionErrorChanged);
}

// ---- derived state ----

QList<MKTask> FirestoreService::allTasksIncludingShared() const
{
    return m_taskLists->allTasksIncludingShared();
}
QList<ProjectGroup> FirestoreService::resolvedProjectGroups() const
{
    return m_projects->resolvedProjectGroups();
}
std::optional<SharingPermissions> FirestoreService::resolvedSharedPermissions(const Project& project) const
{
    return m_projects->permissions(project);
}

const StorePaths& FirestoreService::paths() const
{
    return m_context->paths;
}
std::optional<QString> FirestoreService::effectiveUid() const
{
    // Can be empty, so callers must be ready for there being no user whose data could be read or
    // written.
    return m_context->effectiveUid();
}

QList<Project> FirestoreService::sharedInboxProjects() const
{
    return m_projects->sharedInboxProjects();
}
std::optional<Project> FirestoreService::personalInboxProject() const
{
    return m_projects->personalInboxProject();
}
QList<Project> FirestoreService::regularProjects() const
{
    return m_projects->regularProjects();
}

// ---- templates ----

std::optional<QString> FirestoreService::sharedTemplateId(const TaskTemplate& t) const
{
    return m_templates->sharedTemplateId(t);
}
std::optional<QString> FirestoreService::templateOwnerName(const TaskTemplate& t) const
{
    return m_templates->templateOwnerName(t);
}
QList<SharedProjectMember> FirestoreService::templateMembers(const TaskTemplate& t) const
{
    return m_templates->templateMembers(t);
}
bool FirestoreService::isTemplateOwner(const TaskTemplate& t) const
{
    return m_templates->isTemplateOwner(t);
}
std::optional<Project> FirestoreService::project(const TaskTemplate& t) const
{
    return m_templates->project(t);
}
bool FirestoreService::canManageTemplate(const TaskTemplate& t) const
{
    return m_templates->canManageTemplate(t);
}

void FirestoreService::saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId)
{
    m_templates->saveTemplate(std::move(t), previousProjectId);
}
void FirestoreService::deleteTemplate(const TaskTemplate& t)
{
    m_templates->deleteTemplate(t);
}
bool FirestoreService::applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId)
{
    // Handled by the task writes and not by the template store, because what comes out of applying
    // a template is tasks.
    return m_taskWrites->applyTemplate(t, projectId);
}
bool FirestoreService::restoreTemplate(const TaskTemplate& t)
{
    return m_templates->restoreTemplate(t);
}

void FirestoreService::removeSharedListeners(const QString& projectId)
{
    // Drops the listeners of a single project on request; the regular path is updateListeners(),
    // which runs on every delivery of the projects.
    m_sharedTrees->removeListeners(projectId);
}

// ---- tasks ----

bool FirestoreService::addTask(const MKTask& task, bool skipStatsIncrement)
{
    // True is not the last word: if the added task later turns out not to have been stored,
    // taskNotStored names its id.
    return m_taskWrites->addTask(task, skipStatsIncrement);
}
void FirestoreService::updateBadgeCount()
{
    // Own deliveries and the end of a move already trigger this. A call from outside serves the
    // changes neither of them reports, such as the start of a new day, when tasks become overdue
    // without being written.
    m_queries->updateBadgeCount();
}
void FirestoreService::noteSync(const std::optional<docdb::Error>& error)
{
    StoreContext::noteSync(error);
}
void FirestoreService::reportRefusedKeptWrite(const docdb::Error& error, const std::vector<docdb::Mutation>& writes)
{
    // The mutations go along with the error so that the task writes can tell what was refused and
    // not only why.
    m_taskWrites->reportRefusedKeptWrite(error, writes);
}

QList<MKTask> FirestoreService::tasksForProject(const std::optional<QString>& projectId) const
{
    return m_queries->tasksForProject(projectId);
}
int FirestoreService::taskCount(const std::optional<QString>& projectId) const
{
    return m_queries->taskCount(projectId);
}
TaskRefs FirestoreService::allTaskRefsIncludingShared() const
{
    return m_queries->allTaskRefsIncludingShared();
}

bool FirestoreService::updateTask(MKTask task, bool isCompletion)
{
    return m_taskWrites->updateTask(std::move(task), isCompletion);
}
bool FirestoreService::deleteTask(MKTask task)
{
    return m_taskWrites->deleteTask(std::move(task));
}
void FirestoreService::permanentlyDeleteTask(const MKTask& task)
{
    m_taskWrites->permanentlyDeleteTask(task);
}
bool FirestoreService::uncompleteTask(MKTask task)
{
    // Goes to the part that also completes tasks, not through updateTask(), so both directions of
    // a completion are handled in one place.
    return m_completion->uncompleteTask(std::move(task));
}

void FirestoreService::inBulk(const std::function<void()>& action)
{
    // The guards end in reverse order: the write group closes first and the hold is released last,
    // so changes made by closing the group still fall under the hold. Swapping the two lines would
    // lift the hold while the group is open. Both also end if the action throws. Work the action
    // merely schedules for later runs outside them.
    TaskListsPublisher::Hold hold(*m_taskPublisher);
    TaskWrites::Group group(*m_taskWrites);
    action();
}

QList<bool> FirestoreService::completeTasks(const QList<MKTask>& tasks)
{
    // One answer per task, in the order given, refusals included: if the second of three tasks is
    // refused, the result is true, false, true. An empty list gives an empty result.
    QList<bool> acted;
    acted.reserve(tasks.size());
    inBulk([&] {
        for (const MKTask& task : tasks)
            acted.append(m_completion->completeTask(task));
    });
    return acted;
}

QList<bool> FirestoreService::moveTasks(const QList<MKTask>& tasks, const std::optional<QString>& projectId)
{
    QList<bool> acted;
    acted.reserve(tasks.size());
    inBulk([&] {
        // The task is copied for each round, since the caller's list is const and only the copy
        // gets the new project. Without a projectId the task ends up in no project.
        for (MKTask task : tasks) {
            task.projectId = projectId;
            // A move goes down the ordinary update path, so it is flagged as not being a
            // completion.
            acted.append(m_taskWrites->updateTask(std::move(task), false));
        }
    });
    return acted;
}

// ---- notes ----

void FirestoreService::addNote(const MKNote& note)
{
    // Nothing is returned, so unlike with addTask() the caller cannot tell from the call itself
    // whether the note was taken.
    m_notes->addNote(note);
}
void FirestoreService::updateNote(const MKNote& note)
{
    m_notes->updateNote(note);
}
void FirestoreService::deleteNote(const MKNote& note)
{
    m_notes->deleteNote(note);
}
QList<MKNote> FirestoreService::notesForProject(const std::optional<QString>& projectId) const
{
    return m_notes->notesForProject(projectId);
}

// ---- streaks and counters ----

void FirestoreService::updateStreakOnCompletion()
{
    // Completions made with completeTasks() do not come through here: TaskCompletion was given the
    // counters and can reach them directly.
    m_counters->updateStreakOnCompletion();
}
void FirestoreService::checkStreakOnOpen()
{
    m_counters->checkStreakOnOpen();
}
void FirestoreService::incrementTaskCreated()
{
    m_counters->incrementTaskCreated();
}
void FirestoreService::incrementTaskCompleted()
{
    m_counters->incrementTaskCompleted();
}
void FirestoreService::decrementTaskCompleted()
{
    m_counters->decrementTaskCompleted();
}
void FirestoreService::migrateStatsIfNeeded()
{
    m_counters->migrateStatsIfNeeded();
}

// ---- projects ----

void FirestoreService::addProject(const Project& project)
{
    m_projects->addProject(project);
}
void FirestoreService::replacePublishedProject(const Project& project)
{
    m_projects->replacePublished(project);
}
void FirestoreService::removePublishedProject(const QString& projectId)
{
    m_projects->removeProject(projectId);
}
void FirestoreService::updateProject(const Project& project)
{
    m_projects->updateProject(project);
}
void FirestoreService::permanentlyDeleteProject(const Project& project)
{
    // Left to the deletion part because a project's tasks, notes and shared tree are concerned
    // too, and the project store was built from the context alone.
    m_deletion->permanentlyDeleteProject(project);
}
QCoro::Task<std::optional<StoreError>> FirestoreService::deleteProject(Project project)
{
    // The project is taken by value and moved on, so the deletion does not depend on the caller's
    // object surviving while it is suspended. This function is no coroutine itself; it returns the
    // task for the caller to await, and an empty result means no error.
    return m_deletion->deleteProject(std::move(project));
}

// ---- purge ----

void FirestoreService::cleanupOldItems()
{
    // The purge was given the same deletion part that permanentlyDeleteProject() uses, along with
    // the task writes and the templates.
    m_purge->cleanupOldItems();
}

} // namespace mk
