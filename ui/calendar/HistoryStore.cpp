/*
 * Adapts the app's document store to the narrow interface that the history screens use. Reads and
 * writes are forwarded to the store part responsible for them, and the parts' change signals are
 * passed on as this object's own. It keeps no copies of tasks, projects or templates, so what a
 * reader sees is the state of the parts at that moment.
 */
#include "ui/calendar/HistoryStore.h"

#include "store/FirestoreService.h"
#include "store/ProjectDeletion.h"
#include "store/ProjectStore.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"
#include "store/TaskListsPublisher.h"
#include "store/TaskQueries.h"
#include "store/TaskWrites.h"
#include "store/TemplateStore.h"

namespace mk {

FirestoreHistoryStore::FirestoreHistoryStore(FirestoreService& store, QObject* parent)
    : HistoryStore(parent), m_parts(store.parts())
{
    const TaskListsPublisher* tasks = &m_parts.taskPublisher;
    // Signal-to-signal connections: a change reaches listeners here without a slot in between, and
    // Qt drops the connections when either side is destroyed.
    connect(tasks, &TaskListsPublisher::tasksChanged, this, &HistoryStore::tasksChanged);
    connect(tasks, &TaskListsPublisher::sharedProjectTasksChanged, this, &HistoryStore::sharedProjectTasksChanged);
    // The lists across projects are held while a project's tasks move.
    connect(&m_parts.projects, &ProjectStore::tasksWholeChanged, this, &HistoryStore::sharedProjectTasksChanged);
    connect(tasks, &TaskListsPublisher::deletedTasksChanged, this, &HistoryStore::deletedTasksChanged);
    connect(&m_parts.projects, &ProjectStore::projectsChanged, this, &HistoryStore::projectsChanged);
    connect(&m_parts.projects, &ProjectStore::deletedProjectsChanged, this, &HistoryStore::deletedProjectsChanged);
    connect(&m_parts.templates, &TemplateStore::deletedTemplatesChanged, this, &HistoryStore::deletedTemplatesChanged);
    connect(&m_parts.facade, &FirestoreService::permissionErrorChanged, this, &HistoryStore::permissionErrorChanged);
}

QList<MKTask> FirestoreHistoryStore::allTasksIncludingShared() const
{
    return m_parts.queries.allTasksIncludingShared();
}

const QList<MKTask>& FirestoreHistoryStore::deletedTasks() const
{
    // This is the part's own list, not a copy. Code that deletes while walking it must copy it
    // first, as HistoryModel::emptyTrash does.
    return m_parts.taskLists.deletedTasks();
}

const QList<Project>& FirestoreHistoryStore::projects() const
{
    return m_parts.projects.projects();
}

const QList<Project>& FirestoreHistoryStore::deletedProjects() const
{
    return m_parts.projects.deletedProjects();
}

const QList<TaskTemplate>& FirestoreHistoryStore::deletedTemplates() const
{
    return m_parts.templates.deletedTemplates();
}

void FirestoreHistoryStore::uncompleteTask(const MKTask& task)
{
    m_parts.completion.uncompleteTask(task);
}

std::function<void(const MKTask&)> FirestoreHistoryStore::reopener() const
{
    // Captures a pointer to the completion part and not this object, so the function still works
    // after the screen and this adapter are gone. It must not be called once the store's parts are
    // destroyed.
    return [completion = &m_parts.completion](const MKTask& task) { completion->uncompleteTask(task); };
}

void FirestoreHistoryStore::updateTask(const MKTask& task)
{
    m_parts.taskWrites.updateTask(task, false);
}

void FirestoreHistoryStore::updateProject(const Project& project)
{
    m_parts.projects.updateProject(project);
}

void FirestoreHistoryStore::restoreTemplate(const TaskTemplate& t)
{
    m_parts.templates.restoreTemplate(t);
}

void FirestoreHistoryStore::permanentlyDeleteTask(const MKTask& task)
{
    m_parts.taskWrites.permanentlyDeleteTask(task);
}

void FirestoreHistoryStore::permanentlyDeleteProject(const Project& project)
{
    // Restoring a project goes through the project store, but deleting it for good belongs to a
    // separate part.
    m_parts.deletion.permanentlyDeleteProject(project);
}

void FirestoreHistoryStore::deleteTemplate(const TaskTemplate& t)
{
    m_parts.templates.deleteTemplate(t);
}

std::optional<QString> FirestoreHistoryStore::permissionError() const
{
    return m_parts.facade.permissionError();
}

void FirestoreHistoryStore::clearPermissionError()
{
    // Clearing means writing an absent value, which permissionError then returns as "nothing to
    // show".
    m_parts.facade.setPermissionError(std::nullopt);
}

} // namespace mk
