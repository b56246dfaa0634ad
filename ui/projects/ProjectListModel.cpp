/*
 * Builds what the project list screen shows and carries out its moves, group edits and
 * confirmations. Store signals lead to reviewProjectsTab, which rebuilds the tab through
 * projectsTab and emits contentChanged if the result differs from the kept copy; flags and pending
 * choices emit stateChanged instead. Before a move or delete is written, the row's project is
 * looked up again in the store by id. Dialogs keep their subject in an optional member, which
 * confirming or cancelling empties. Leaving a project and answering a friend request run as
 * coroutines that outlast the call that started them.
 */
#include "ui/projects/ProjectListModel.h"

#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "sharing/FriendshipService.h"
#include "sharing/MembershipService.h"
#include "sharing/ShareService.h"
#include "store/StorePaths.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/projects/GroupWrites.h"
#include "ui/projects/ProjectsStore.h"
#include "ui/projects/SharedInboxFilter.h"
#include "ui/projects/TemplatesTabModel.h"

#include <QHash>
#include <QPointer>
#include <algorithm>

namespace mk {

namespace {

const QString kDefaultKey = QString(ProjectGroup::defaultId);

std::optional<QString> targetOf(const QString& key)
{
    return ProjectGroup::storedGroupId(key);
}

int openCount(const QList<MKTask>& tasks)
{
    return int(std::count_if(tasks.cbegin(), tasks.cend(), [](const MKTask& t) { return !t.isCompleted; }));
}

} // namespace

// Accepts exactly the strings rawValue produces, which are also the values of kProjects and
// kTemplates; anything else, different case included, gives none.
std::optional<ShareManagementDestination> shareManagementDestination(const QString& raw)
{
    if (raw == QLatin1String("projects"))
        return ShareManagementDestination::projects;
    if (raw == QLatin1String("templates"))
        return ShareManagementDestination::templates;
    return std::nullopt;
}

QString rawValue(ShareManagementDestination destination)
{
    return destination == ShareManagementDestination::projects ? QStringLiteral("projects")
                                                               : QStringLiteral("templates");
}

// services.store must not be null, as it is dereferenced here, while share and nav may be null and
// are tested before use. The initializers depend on the declaration order in the class: m_viewMode
// reads the member m_fixedViewMode, since the parameter has already been moved from by then.
ProjectListModel::ProjectListModel(const Services& services, std::optional<QString> fixedViewMode, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_store(new FirestoreProjectsStore(*services.store, this)),
      m_fixedViewMode(std::move(fixedViewMode)),
      m_viewMode(m_fixedViewMode.value_or(kProjects))
{
    m_templates = new TemplatesTabModel({services.store, services.settings, services.clock}, this);
    connect(m_templates, &TemplatesTabModel::stateChanged, this, &ProjectListModel::stateChanged);
    connect(m_templates, &TemplatesTabModel::contentChanged, this, &ProjectListModel::contentChanged);
    // The braced list deduces a single element type, so a signal added here must have the same
    // signature as the others. A change to data that projectsTab reads needs its signal here, or
    // the tab goes stale.
    for (auto signal : {&ProjectsStore::projectsChanged, &ProjectsStore::tasksChanged, &ProjectsStore::notesChanged,
                        &ProjectsStore::sharedProjectTasksChanged, &ProjectsStore::sharedProjectNotesChanged,
                        &ProjectsStore::projectGroupsChanged, &ProjectsStore::pendingFriendRequestsChanged,
                        &ProjectsStore::tasksWholeChanged})
        connect(m_store, signal, this, &ProjectListModel::reviewProjectsTab);
    // The baseline for reviewProjectsTab; without it the first store signal would be compared with
    // empty content and could announce a change that never happened.
    m_projectsTab = projectsTab();
    if (MacNavModel* nav = services.nav) {
        connect(nav, &MacNavModel::newProjectTokenChanged, this, &ProjectListModel::consumeMacNavRequests);
        connect(nav, &MacNavModel::newTemplateTokenChanged, this, &ProjectListModel::consumeMacNavRequests);
    }
}

ProjectListModel::~ProjectListModel() = default;

const Clock& ProjectListModel::clock() const
{
    return Clock::orSystem(m_services.clock);
}

// ---- Frame ----

void ProjectListModel::setViewMode(const QString& mode)
{
    if (m_viewMode == mode)
        return;
    m_viewMode = mode;
    emit stateChanged();
}

QString ProjectListModel::pinnedTitle() const
{
    return m_viewMode == kTemplates ? QStringLiteral("Templates") : QStringLiteral("Projects");
}

// A model without a fixed mode passes both tests, because an empty optional differs from either
// string. A model fixed to one tab leaves the other tab's request pending. With both requests
// pending and no fixed mode, both forms are flagged and the view ends on templates, as that block
// runs last. Clearing each pending flag keeps the next token change from opening the same form
// again.
void ProjectListModel::consumeMacNavRequests()
{
    MacNavModel* nav = m_services.nav;
    if (!nav)
        return;
    if (nav->pendingNewProject() && m_fixedViewMode != kTemplates) {
        setViewMode(kProjects);
        setShowingNewProject(true);
        nav->setPendingNewProject(false);
    }
    if (nav->pendingNewTemplate() && m_fixedViewMode != kProjects) {
        setViewMode(kTemplates);
        m_templates->setShowingNewTemplate(true);
        nav->setPendingNewTemplate(false);
    }
}

void ProjectListModel::setShowingNewProject(bool showing)
{
    if (m_showingNewProject == showing)
        return;
    m_showingNewProject = showing;
    emit stateChanged();
}

void ProjectListModel::setShowingSearch(bool showing)
{
    if (m_showingSearch == showing)
        return;
    m_showingSearch = showing;
    emit stateChanged();
}

void ProjectListModel::setActiveShareManagement(std::optional<ShareManagementDestination> destination)
{
    if (m_activeShareManagement == destination)
        return;
    m_activeShareManagement = destination;
    emit stateChanged();
}

void ProjectListModel::openShareManagement()
{
    setActiveShareManagement(m_viewMode == kProjects ? ShareManagementDestination::projects
                                                     : ShareManagementDestination::templates);
}

// ---- Projects tab ----

QList<Project> ProjectListModel::sortedProjects() const
{
    // A stable sort keeps projects with equal sortOrder in the store's order, so they don't swap
    // places between rebuilds.
    QList<Project> out = store().regularProjects();
    std::stable_sort(out.begin(), out.end(),
                     [](const Project& a, const Project& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

bool ProjectListModel::groupExists(const QString& id) const
{
    const auto& groups = store().projectGroups();
    return std::any_of(groups.cbegin(), groups.cend(), [&](const ProjectGroup& g) { return g.id == id; });
}

// With groupId "g7" and no such group in the store, the result is kDefaultKey, the same as for a
// project without a groupId.
QString ProjectListModel::groupKey(const Project& project) const
{
    if (project.groupId && *project.groupId != kDefaultKey && groupExists(*project.groupId))
        return *project.groupId;
    return kDefaultKey;
}

QList<Project> ProjectListModel::projectsInGroup(const QString& key) const
{
    // Sorting comes first and removal keeps the order, so the result is in display order.
    // Comparing groupKey rather than groupId lets the default folder include projects whose group
    // is gone.
    QList<Project> out = sortedProjects();
    out.removeIf([&](const Project& p) { return groupKey(p) != key; });
    return out;
}

int ProjectListModel::sharedInboxTaskCount() const
{
    int total = 0;
    const auto& shared = store().sharedProjectTasks();
    // An inbox whose tasks have no entry yet yields an empty list and adds 0.
    for (const Project& inbox : visibleSharedInboxes(store().sharedInboxProjects()))
        total += openCount(shared.value(inbox.id));
    return total;
}

int ProjectListModel::inboxCount() const
{
    // With a personal inbox project, the count comes from that project's shared list alone, and
    // own tasks without a projectId are left out. inboxNoteCount chooses its source the same way.
    if (const auto personal = store().personalInboxProject())
        return openCount(store().sharedProjectTasks().value(personal->id));
    const auto& tasks = store().tasks();
    return int(
        std::count_if(tasks.cbegin(), tasks.cend(), [](const MKTask& t) { return !t.projectId && !t.isCompleted; }));
}

int ProjectListModel::inboxNoteCount() const
{
    if (const auto personal = store().personalInboxProject())
        return int(store().sharedProjectNotes().value(personal->id).size());
    return int(store().notesForProject(std::nullopt).size());
}

// Gives the same figures as the inbox part of projectsTab, which counts in its own pass; a change
// to the rules here has to be made there too.
InboxRowData ProjectListModel::inboxRow() const
{
    InboxRowData row;
    const auto personal = store().personalInboxProject();
    row.projectId = personal ? std::optional<QString>(personal->id) : std::nullopt;
    row.count = store().tasksMovingIn(std::nullopt) ? -1 : inboxCount() + sharedInboxTaskCount();
    row.noteCount = inboxNoteCount();
    row.isShared = (personal && personal->isShared) || !store().sharedInboxProjects().isEmpty();
    return row;
}

ProjectsTabContent ProjectListModel::projectsTab() const
{
    const ProjectsStore& s = store();
    ProjectsTabContent content;
    content.friendRequests = s.pendingFriendRequests();

    // One pass over the own tasks and notes counts every unshared project
    // and the Inbox; shared projects read their own lists.
    const auto personal = s.personalInboxProject();
    // Projects without open tasks get no entry, and value() later reads them as 0.
    QHash<QString, int> openTasks;
    int inboxOpen = 0;
    for (const MKTask& t : s.tasks()) {
        if (t.isCompleted)
            continue;
        if (!t.projectId)
            ++inboxOpen;
        else if (!t.isDeleted)
            ++openTasks[*t.projectId];
    }
    QHash<QString, int> notes;
    int inboxNotes = 0;
    for (const MKNote& n : s.notes()) {
        if (n.projectId)
            ++notes[*n.projectId];
        else
            ++inboxNotes;
    }
    content.inbox.projectId = personal ? std::optional<QString>(personal->id) : std::nullopt;
    content.inbox.count = (personal ? openCount(s.sharedProjectTasks().value(personal->id)) : inboxOpen) +
                          sharedInboxTaskCount();
    // Replaces the whole sum, visible shared inboxes included: 3 own and 2 shared open tasks show
    // as -1, not 5 or 2.
    if (s.tasksMovingIn(std::nullopt))
        content.inbox.count = -1;
    content.inbox.noteCount = personal ? int(s.sharedProjectNotes().value(personal->id).size()) : inboxNotes;
    content.inbox.isShared = (personal && personal->isShared) || !s.sharedInboxProjects().isEmpty();

    const QList<ProjectGroup> groups = s.resolvedProjectGroups();
    QHash<QString, qsizetype> sectionOf;
    for (const ProjectGroup& g : groups) {
        ProjectSection section;
        section.group = g;
        section.isEditable = g.id != kDefaultKey;
        // Read before the append, so it is true for the first section alone. The index stored next
        // uses the same size: the first group gets 0, the second 1.
        section.showsInbox = content.sections.isEmpty();
        sectionOf.insert(g.id, content.sections.size());
        content.sections.append(section);
    }
    const std::optional<QString> uid = s.effectiveUid();
    for (const Project& p : sortedProjects()) {
        ProjectRowData row;
        row.project = p;
        row.icon = p.icon.value_or(QStringLiteral("folder.fill"));
        // The hashes above are filled from the user's own tasks and notes, so a shared project has
        // to ask the store for its counts.
        if (p.isShared) {
            row.count = s.taskCount(p.id);
            row.noteCount = int(s.notesForProject(p.id).size());
        } else {
            row.count = openTasks.value(p.id);
            row.noteCount = notes.value(p.id);
        }
        if (p.tasksMoving)
            row.count = -1;
        // The same test as offersLeave(), with the uid fetched once for all rows; the two must
        // agree, or a row would offer one action and requestDelete would ask about the other.
        row.offersLeave = p.isShared && p.ownerId && uid && *p.ownerId != *uid;
        // A group id that names no group files the project in the default
        // folder, so it stays reachable.
        qsizetype index = p.groupId ? sectionOf.value(*p.groupId, -1) : -1;
        // With sections default = 0 and "g7" = 1, a project in "g7" gets index 1 and one naming an
        // unknown group gets -1, then 0. If the default key itself were absent, the first section
        // would take the row, so the resolved list must hold at least one group.
        if (index < 0)
            index = sectionOf.value(kDefaultKey, 0);
        content.sections[index].rows.append(row);
    }
    return content;
}

// Runs on each connected store signal and compares complete contents, so a field added to the row
// or section structs takes part through their defaulted equality. The kept copy is replaced before
// the signal goes out, so a store change made by a listener is compared with the new content.
void ProjectListModel::reviewProjectsTab()
{
    ProjectsTabContent next = projectsTab();
    if (next == m_projectsTab)
        return;
    m_projectsTab = std::move(next);
    emit contentChanged();
}

bool ProjectListModel::offersLeave(const Project& project) const
{
    const auto uid = store().effectiveUid();
    return project.isShared && project.ownerId && uid && *project.ownerId != *uid;
}

void ProjectListModel::persistProjectOrder(const QList<Project>& projects, const QString& key)
{
    // Writes just the projects that ManualOrder::changes returns, not the whole list.
    const QList<Project> changed = ManualOrder::changes(projects, targetOf(key), sortedProjects());
    for (const Project& p : changed)
        store().updateProject(p);
}

std::optional<Project> ProjectListModel::currentProject(const QString& id) const
{
    for (const Project& p : store().regularProjects())
        if (p.id == id)
            return p;
    return std::nullopt;
}

void ProjectListModel::reorderInGroup(const Project& asked,
                                      const std::function<bool(QList<Project>&, const QString&)>& move)
{
    // The folder is taken from the current record, since the asked copy may still name a former
    // group. A project that is gone, or a move that returns false, writes nothing.
    const auto current = currentProject(asked.id);
    if (!current)
        return;
    const QString key = groupKey(*current);
    QList<Project> list = projectsInGroup(key);
    if (move(list, current->id))
        persistProjectOrder(list, key);
}

void ProjectListModel::moveProject(const Project& asked, ProjectMoveDirection direction)
{
    reorderInGroup(
        asked, [direction](QList<Project>& list, const QString& id) { return ManualOrder::step(list, id, direction); });
}

void ProjectListModel::moveProject(const Project& asked, ProjectMoveEdge edge)
{
    reorderInGroup(asked,
                   [edge](QList<Project>& list, const QString& id) { return ManualOrder::toEdge(list, id, edge); });
}

// Moving B from [A, B, C] to a folder holding [D] persists [A, C] for the old folder, then [D, B]
// for the target, so the project lands at the end. The target list is read after the first write.
// `current` is a copy, so `project` stays valid while the store is being written. A move to the
// folder it is already in changes nothing.
void ProjectListModel::moveProject(const Project& asked, const QString& targetGroupKey)
{
    const auto current = currentProject(asked.id);
    if (!current)
        return;
    const Project& project = *current;
    const QString key = groupKey(project);
    if (key == targetGroupKey)
        return;
    QList<Project> old = projectsInGroup(key);
    old.removeIf([&](const Project& p) { return p.id == project.id; });
    persistProjectOrder(old, key);
    QList<Project> target = projectsInGroup(targetGroupKey);
    target.append(project);
    persistProjectOrder(target, targetGroupKey);
}

ReorderMenuState ProjectListModel::reorderMenu(const Project& project) const
{
    const QString key = groupKey(project);
    const QList<Project> list = projectsInGroup(key);
    qsizetype index = 0;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == project.id) {
            index = i;
            break;
        }
    ReorderMenuState menu;
    // In a folder of three, index 0 can only move down, index 1 both ways and index 2 only up; a
    // project alone in its folder can do neither.
    menu.canMoveUp = index != 0;
    menu.canMoveDown = index != list.size() - 1;
    for (const ProjectGroup& g : store().resolvedProjectGroups())
        if (g.id != key)
            menu.otherGroups.append({g.id, g.name});
    return menu;
}

// ---- Project groups ----

void ProjectListModel::setShowingNewGroup(bool showing)
{
    if (m_showingNewGroup == showing)
        return;
    m_showingNewGroup = showing;
    emit stateChanged();
}

void ProjectListModel::beginEditingGroup(const ProjectGroup& group)
{
    // The group is copied, so a store update while the dialog is open doesn't alter what is being
    // edited. The name field starts from the current name.
    m_editingGroup = group;
    m_editGroupName = group.name;
    emit stateChanged();
}

void ProjectListModel::cancelNewGroup()
{
    // Dropped so that the next new-group dialog starts empty. This alone emits nothing;
    // stateChanged follows only if the dialog was showing.
    m_newGroupName.clear();
    setShowingNewGroup(false);
}

void ProjectListModel::createGroup()
{
    const QString typed = m_newGroupName.trimmed();
    // The typed name is cleared only when add returns true; otherwise it is kept for the next time
    // the dialog opens, though the dialog closes either way. The group count passed is the one
    // before the new group.
    if (GroupWrites::add<ProjectGroupKind>(
            store().paths().projectGroupsCollection(), m_newGroupName, store().resolvedProjectGroups().size(), clock(),
            store().whenNotKept(QStringLiteral("Your new group \u201c%1\u201d").arg(typed), typed)))
        m_newGroupName.clear();
    setShowingNewGroup(false);
}

void ProjectListModel::cancelEditGroup()
{
    // m_editGroupName may keep its text, as beginEditingGroup overwrites it.
    m_editingGroup.reset();
    emit stateChanged();
}

void ProjectListModel::deleteEditingGroup()
{
    // Has to come before the reset, which destroys the group being passed. Once the group is gone,
    // groupKey files projects that still name it in the default folder.
    if (m_editingGroup)
        store().deleteProjectGroup(*m_editingGroup);
    m_editingGroup.reset();
    emit stateChanged();
}

void ProjectListModel::saveEditingGroup()
{
    // The result of the rename isn't looked at: the dialog closes whatever the outcome.
    if (m_editingGroup)
        GroupWrites::rename(
            store().paths().projectGroupsCollection(), *m_editingGroup, m_editGroupName, clock(),
            store().whenNotKept(
                QStringLiteral("The new name \u201c%1\u201d of the group").arg(m_editGroupName.trimmed()),
                m_editGroupName.trimmed()));
    m_editingGroup.reset();
    emit stateChanged();
}

// ---- Confirmations ----

void ProjectListModel::requestDelete(const Project& project)
{
    // Leaving is chosen only when both the owner and the user's uid are known and differ; an
    // unshared project, or one with either id unknown, goes to the delete confirmation.
    if (offersLeave(project))
        m_projectToConfirmLeave = project;
    else
        m_projectToConfirmDelete = project;
    emit stateChanged();
}

void ProjectListModel::cancelDeleteProject()
{
    m_projectToConfirmDelete.reset();
    emit stateChanged();
}

void ProjectListModel::confirmDeleteProject()
{
    if (m_projectToConfirmDelete) {
        // The record as stored now: the row's copy may predate an edit made
        // since, which a whole-record write would revert.
        std::optional<Project> current;
        // A project already marked deleted is skipped, so confirming late doesn't delete it a
        // second time.
        for (const Project& p : store().projects())
            if (p.id == m_projectToConfirmDelete->id && !p.isDeleted)
                current = p;
        if (current)
            store().softDeleteProjectWithUndo(*current);
    }
    m_projectToConfirmDelete.reset();
    emit stateChanged();
}

void ProjectListModel::cancelLeaveProject()
{
    m_projectToConfirmLeave.reset();
    emit stateChanged();
}

void ProjectListModel::confirmLeaveProject()
{
    // Without a share service the confirmation just closes and nothing is left.
    if (m_projectToConfirmLeave && m_services.share)
        (void)leave(m_projectToConfirmLeave->id);
    m_projectToConfirmLeave.reset();
    emit stateChanged();
}

// Takes the id by value because confirmLeaveProject empties the optional holding it while this may
// still be suspended. Nothing of the model is touched after the co_await, so no guard for its
// lifetime is needed.
QCoro::Task<> ProjectListModel::leave(QString projectId)
{
    QCoro::Task<bool> leaving = m_services.share->parts().membership.leaveProject(projectId);
    co_await std::move(leaving);
}

// ---- Friend requests ----

void ProjectListModel::acceptFriendRequest(const FriendRequest& request)
{
    (void)answerFriendRequest(request, true);
}

void ProjectListModel::declineFriendRequest(const FriendRequest& request)
{
    (void)answerFriendRequest(request, false);
}

// The request is taken by value, since the caller's reference may be gone after the first
// suspension. Its id sits in m_processingRequestIds until the answer finishes, so a second accept
// or decline of the same request meanwhile returns at once.
QCoro::Task<> ProjectListModel::answerFriendRequest(FriendRequest request, bool accept)
{
    if (!m_services.share || m_processingRequestIds.contains(request.id))
        co_return;
    QPointer<ProjectListModel> self(this);
    const QString id = request.id;
    m_processingRequestIds.insert(id);
    emit stateChanged();
    FriendshipService& friendships = m_services.share->parts().friendships;
    if (accept) {
        QCoro::Task<bool> accepting = friendships.acceptFriendRequest(request);
        co_await std::move(accepting);
    } else {
        QCoro::Task<> declining = friendships.declineFriendRequest(request);
        co_await std::move(declining);
    }
    // The model may have been destroyed during the wait, so members are reached only through the
    // guarded pointer from here on. The id is released whether or not accepting succeeded, which
    // lets the user try again.
    if (!self)
        co_return;
    self->m_processingRequestIds.remove(id);
    emit self->stateChanged();
}

} // namespace mk
