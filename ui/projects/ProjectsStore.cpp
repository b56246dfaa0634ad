/*
 * Adapts FirestoreService to the ProjectsStore interface by forwarding alone. Reads go to the part
 * of the store that answers them, project and group writes mostly to the projects part, and
 * operations with undo to the facade. Nothing is cached here: the only state is a reference to the
 * parts, so a getter that returns a reference hands on what the part returned. Changes travel the
 * other way as signals, relayed one to one from the service.
 */
#include "ui/projects/ProjectsStore.h"

#include "store/FirestoreService.h"
#include "store/FriendStore.h"
#include "store/NoteStore.h"
#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"
#include "store/TaskQueries.h"

namespace mk {

// Keeps a reference to the parts and copies nothing, so the service has to outlive this object.
FirestoreProjectsStore::FirestoreProjectsStore(FirestoreService& store, QObject* parent)
    : ProjectsStore(parent), m_parts(store.parts())
{
    // The facade's signals, which repeat the parts': the screens hear the
    // store in the order they did when they listened to it, before anything
    // connected to it later reads them (a count, a list, whether it loads).
    const FirestoreService* s = &store;
    // Each relay connects a signal to a signal. Within one thread it fires during the service's
    // own emit, so directly connected screens have run before that emit returns.
    connect(s, &FirestoreService::projectsChanged, this, &ProjectsStore::projectsChanged);
    connect(s, &FirestoreService::projectGroupsChanged, this, &ProjectsStore::projectGroupsChanged);
    // Also when the lists load: that turns "moving" off for every project.
    connect(s, &FirestoreService::tasksWholeChanged, this, &ProjectsStore::tasksWholeChanged);
    // The project id travels through the relay as the signal's argument.
    connect(s, &FirestoreService::projectNotStored, this, &ProjectsStore::projectNotStored);
    connect(s, &FirestoreService::tasksChanged, this, &ProjectsStore::tasksChanged);
    connect(s, &FirestoreService::sharedProjectTasksChanged, this, &ProjectsStore::sharedProjectTasksChanged);
    connect(s, &FirestoreService::notesChanged, this, &ProjectsStore::notesChanged);
    connect(s, &FirestoreService::sharedProjectNotesChanged, this, &ProjectsStore::sharedProjectNotesChanged);
    connect(s, &FirestoreService::friendsChanged, this, &ProjectsStore::friendsChanged);
    connect(s, &FirestoreService::pendingFriendRequestsChanged, this, &ProjectsStore::pendingFriendRequestsChanged);
}

// The reference comes straight from the part, so a caller that needs the list to stay as it is
// across a store change should copy it.
const QList<Project>& FirestoreProjectsStore::projects() const
{
    return m_parts.projects.projects();
}

// Returned by value, unlike projects(), so the result stays the caller's own whatever the store
// does next.
QList<Project> FirestoreProjectsStore::regularProjects() const
{
    return m_parts.projects.regularProjects();
}

QList<Project> FirestoreProjectsStore::sharedInboxProjects() const
{
    return m_parts.projects.sharedInboxProjects();
}

std::optional<Project> FirestoreProjectsStore::personalInboxProject() const
{
    return m_parts.projects.personalInboxProject();
}

const QList<ProjectGroup>& FirestoreProjectsStore::projectGroups() const
{
    return m_parts.projects.projectGroups();
}

QList<ProjectGroup> FirestoreProjectsStore::resolvedProjectGroups() const
{
    return m_parts.projects.resolvedProjectGroups();
}

bool FirestoreProjectsStore::tasksMovingIn(const std::optional<QString>& projectId) const
{
    return m_parts.projects.tasksMovingIn(projectId);
}

const QList<MKTask>& FirestoreProjectsStore::tasks() const
{
    return m_parts.taskLists.tasks();
}

const QMap<QString, QList<MKTask>>& FirestoreProjectsStore::sharedProjectTasks() const
{
    return m_parts.taskLists.sharedProjectTasks();
}

// Whole lists come from the task lists part, but answers about one project, here and in
// taskCount(), come from the queries part.
QList<MKTask> FirestoreProjectsStore::tasksForProject(const std::optional<QString>& projectId) const
{
    return m_parts.queries.tasksForProject(projectId);
}

int FirestoreProjectsStore::taskCount(const std::optional<QString>& projectId) const
{
    return m_parts.queries.taskCount(projectId);
}

// The answer is that of the task lists; the projects, notes and friends parts are not asked.
bool FirestoreProjectsStore::hasLoadedInitialData() const
{
    return m_parts.taskLists.hasLoadedInitialData();
}

const QList<MKNote>& FirestoreProjectsStore::notes() const
{
    return m_parts.notes.notes();
}

const QMap<QString, QList<MKNote>>& FirestoreProjectsStore::sharedProjectNotes() const
{
    return m_parts.notes.sharedProjectNotes();
}

QList<MKNote> FirestoreProjectsStore::notesForProject(const std::optional<QString>& projectId) const
{
    return m_parts.notes.notesForProject(projectId);
}

// May hold no value, so callers have to handle the case without a user id.
std::optional<QString> FirestoreProjectsStore::effectiveUid() const
{
    return m_parts.context.effectiveUid();
}

const QList<Friend>& FirestoreProjectsStore::friends() const
{
    return m_parts.friends.friends();
}

const QList<FriendRequest>& FirestoreProjectsStore::pendingFriendRequests() const
{
    return m_parts.friends.pendingFriendRequests();
}

// Refers to the context's own member rather than a copy, so a later call reads whatever the
// context holds by then.
const StorePaths& FirestoreProjectsStore::paths() const
{
    return m_parts.context.paths;
}

docdb::WriteCallback FirestoreProjectsStore::whenNotKept(const QString& what, const QString& typed)
{
    // The refusal sentence is the facade's.
    return m_parts.facade.whenNotKept(what, typed);
}

// Goes to the projects part directly, as updateProject() does, without passing through the facade
// that handles undo.
void FirestoreProjectsStore::addProject(const Project& project)
{
    m_parts.projects.addProject(project);
}

void FirestoreProjectsStore::updateProject(const Project& project)
{
    m_parts.projects.updateProject(project);
}

void FirestoreProjectsStore::softDeleteProjectWithUndo(const Project& project)
{
    // These four span a part and the undo stack.
    m_parts.facade.softDeleteProjectWithUndo(project);
}

void FirestoreProjectsStore::completeTaskWithUndo(const MKTask& task)
{
    m_parts.facade.completeTaskWithUndo(task);
}

// Hands over the whole list in one call instead of looping over completeTaskWithUndo(), so the
// facade sees the tasks as one batch.
void FirestoreProjectsStore::completeTasksWithUndo(const QList<MKTask>& tasks)
{
    m_parts.facade.completeTasksWithUndo(tasks);
}

void FirestoreProjectsStore::bulkDeleteWithUndo(const QList<MKTask>& tasks)
{
    m_parts.facade.bulkDeleteWithUndo(tasks);
}

// Unlike the deletion of a project, this takes the direct path to the part and not the one through
// the facade.
void FirestoreProjectsStore::deleteProjectGroup(const ProjectGroup& group)
{
    m_parts.projects.deleteProjectGroup(group);
}

// Completing goes through the facade, but the reverse goes straight to the completion part.
void FirestoreProjectsStore::uncompleteTask(const MKTask& task)
{
    m_parts.completion.uncompleteTask(task);
}

} // namespace mk
