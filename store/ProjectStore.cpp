// Projects and project folders: their listeners, lookups and writes, and the
// members and rights the information documents of shared projects carry.
#include "store/ProjectStore.h"

#include "store/CutMoves.h"
#include "store/InboxHome.h"
#include "store/SnapshotRecords.h"

#include "cloud/docdb/CollectionReference.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "platform/Clock.h"
#include "store/ListDiff.h"
#include "store/ListOrders.h"
#include "store/Published.h"
#include "store/SharedPermissionsResolver.h"

#include "store/StoreContext.h"
#include <QPointer>
#include <algorithm>
#include <utility>

namespace mk {

namespace {

// Tells apart a list that cannot be used from one that is merely short. A missing field, a field
// that is not an array or an element that is not a map gives nullopt, while an empty array gives
// an empty list.
std::optional<QList<SharedProjectMember>> membersFrom(const docdb::Map& data, const Clock& clock)
{
    const docdb::Value* v = data.value(QStringLiteral("members"));
    const docdb::Array* array = v ? v->asArray() : nullptr;
    if (!array)
        return std::nullopt;
    QList<SharedProjectMember> out;
    for (const docdb::Value& element : *array) {
        const docdb::Map* map = element.asMap();
        if (!map)
            return std::nullopt;
        // A map that does not decode to a member is left out and the rest are kept. With three
        // maps of which one fails to decode, the result holds two members, in document order.
        if (auto member = SharedProjectMember::from(*map, clock))
            out.append(std::move(*member));
    }
    return out;
}

// Stricter than membersFrom: one element that is not a string voids the whole list, so a caller
// gets either every entry or nullopt.
std::optional<QStringList> stringListFrom(const docdb::Map& data, const QString& key)
{
    const docdb::Value* v = data.value(key);
    const docdb::Array* array = v ? v->asArray() : nullptr;
    if (!array)
        return std::nullopt;
    QStringList out;
    for (const docdb::Value& element : *array) {
        const QString* s = element.asString();
        if (!s)
            return std::nullopt;
        out.append(*s);
    }
    return out;
}

} // namespace

ProjectStore::ProjectStore(StoreContext& context, QObject* parent) : QObject(parent), m_context(context) {}

// Every replacement of the active list goes through here, so that a change in any project's
// tasksMoving is followed by a fresh look at whether the tasks are whole.
void ProjectStore::setProjects(QList<Project> v)
{
    publishList(this, m_projects, m_projectsChange, std::move(v), &ProjectStore::projectsChanged);
    // Must follow the publishing, because tasksWhole() reads m_projects and would otherwise judge
    // the old list.
    noteWhole();
}

// m_whole holds the answer last announced; comparing with it makes the signal fire on a real
// change only, however often the lists are published.
void ProjectStore::noteWhole()
{
    const bool whole = tasksWhole();
    if (whole == m_whole)
        return;
    m_whole = whole;
    emit tasksWholeChanged();
}

void ProjectStore::setDeletedProjects(QList<Project> v)
{
    publish(this, m_deletedProjects, std::move(v), &ProjectStore::deletedProjectsChanged);
}

void ProjectStore::setProjectGroups(QList<ProjectGroup> v)
{
    publish(this, m_projectGroups, std::move(v), &ProjectStore::projectGroupsChanged);
}

// Both collection paths must be available at this call, since they are used without a check. The
// first good projects snapshot also starts the questions about shared trees.
void ProjectStore::attach()
{
    using QR = docdb::Result<docdb::QuerySnapshot>;
    const StorePaths& paths = m_context.paths;
    m_listeners.add(paths.projectsCollection()->addSnapshotListener(
        m_context.whileCurrent([this](const QR& r) { onProjects(r); })));
    m_listeners.add(paths.projectGroupsCollection()->addSnapshotListener(
        m_context.whileCurrent([this](const QR& r) { onProjectGroups(r); })));
}

void ProjectStore::detach()
{
    // The listeners go first, then the state their deliveries built up. All of it is cleared
    // before the empty lists are published below, so that the signals sent from there find
    // m_treesAsked false and tasksWhole() already says no.
    m_listeners.removeAll();
    m_decoded.clear();
    m_sharedProjectInfo.clear();
    m_movesMarked.clear();
    m_awaitingSharedList.clear();
    m_treesAsked = false;
    m_treesUnanswered.clear();
    m_treesBeside.clear();
    // Tree questions still running hold the old number; raising it makes their late answers drop
    // out instead of marking projects of the next attach.
    ++m_attachCount;
    setProjects({});
    setDeletedProjects({});
}

// Rebuilds both published lists from one snapshot. Everything that decides tasksMoving (marks,
// arrivals, trees) is brought up to date before publishing, so observers do not see a project
// briefly shown as whole. reloadStored() feeds its read through here too.
void ProjectStore::onProjects(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("projects_listener_error"), r.error());
        // Without the records nothing can be told of a move: the lists are
        // shown as they come rather than held for good.
        if (!std::exchange(m_treesAsked, true))
            noteWhole();
        return;
    }
    QList<Project> active;
    QList<Project> deleted;
    // The marks a share or unshare leaves on the record until it is whole.
    m_movesMarked.clear();
    // The marks are read from the raw documents, either field being enough. The set is refilled
    // from nothing each time, so a mark gone from the record ends here without further
    // bookkeeping.
    for (const docdb::DocumentSnapshot& doc : *r)
        for (const char* field : {CutMoves::kSharingField, CutMoves::kUnsharingField})
            if (const docdb::Value* mark = doc.data().value(QLatin1String(field));
                mark && mark->asBool().value_or(false))
                m_movesMarked.insert(doc.id());
    m_decoded.take(*r, m_context.clock);
    QList<Project> decoded = m_decoded.inOrderOf(*r);
    m_context.noteUnreadable(m_decoded.leftOut());
    for (Project& project : decoded) {
        // The shared tree's information document has the last word on
        // members and rights until it says otherwise.
        auto info = m_sharedProjectInfo.constFind(project.id);
        // Only a record that says shared takes the kept information. One that has become personal
        // keeps its own members and rights even if an entry for it is still held.
        if (project.isShared && info != m_sharedProjectInfo.constEnd())
            apply(project, *info);
        (project.isDeleted ? deleted : active).append(std::move(project));
    }
    ListOrders::bySortOrder(active);
    // Has to run before the beside entries are dropped below and before the new list is published:
    // it compares with the projects published so far and, for a record seen for the first time,
    // with m_treesBeside.
    noteArrivals(active);
    // A tree found beside a personal record is the share's: once the record
    // says shared it is the project's own tree.
    for (const Project& project : active)
        if (project.isShared)
            m_treesBeside.remove(project.id);
    // Asked before the marking, so that personal projects whose answer is outstanding already
    // count as moving in the first list published.
    askForTreesBeside(active);
    markMoving(active);
    setProjects(std::move(active));
    setDeletedProjects(std::move(deleted));
    emit projectsDelivered();
}

// A mark on the record decides first. Without one, a shared project moves only while its shared
// list is awaited, and a personal one while its tree is unanswered or found beside it. Example: a
// marked personal project comes back shared and unmarked; noteArrivals() puts it among the
// awaited, so it stays moving until sharedListsArrived() names it.
bool ProjectStore::movingNow(const Project& project) const
{
    if (m_movesMarked.contains(project.id))
        return true;
    if (project.isShared)
        return m_awaitingSharedList.contains(project.id);
    return m_treesBeside.contains(project.id) || m_treesUnanswered.contains(project.id);
}

// For the uid "u1" this is "inbox_u1"; without a user it is empty, which inboxMoving() checks
// before it searches the sets.
QString ProjectStore::inboxId() const
{
    const auto uid = m_context.effectiveUid();
    return uid ? QStringLiteral("inbox_") + *uid : QString();
}

// An Inbox that has a record carries the answer in its published tasksMoving. One without a record
// has nothing to carry it, so its id is looked up in the tree sets directly.
bool ProjectStore::inboxMoving() const
{
    if (const auto inbox = personalInboxProject())
        return inbox->tasksMoving;
    const QString id = inboxId();
    return !id.isEmpty() && (m_treesBeside.contains(id) || m_treesUnanswered.contains(id));
}

// Before the first projects delivery the answer is yes for any id. After it, an id that is not
// among the active projects counts as not moving.
bool ProjectStore::tasksMovingIn(const std::optional<QString>& projectId) const
{
    if (!m_treesAsked)
        return true;
    if (!projectId)
        return inboxMoving();
    const Project* p = projectNamed(projectId);
    return p && p->tasksMoving;
}

bool ProjectStore::tasksWhole() const
{
    // Before the first projects snapshot nothing tells which tasks move.
    return m_treesAsked && !inboxMoving() &&
           std::none_of(m_projects.cbegin(), m_projects.cend(), [](const Project& p) { return p.tasksMoving; });
}

void ProjectStore::askForTreesBeside(const QList<Project>& active)
{
    // The flag is raised even when no user is known below, so the question is not repeated by
    // later snapshots; detach() lowers it again.
    if (std::exchange(m_treesAsked, true))
        return;
    const auto uid = m_context.effectiveUid();
    if (!uid)
        return;
    QStringList asked;
    // Inbox records are not asked about. The Inbox enters the list only through the branch below,
    // when no personal Inbox record exists.
    for (const Project& project : active)
        if (!project.isShared && !project.isPersonalInbox && !project.isSharedInbox)
            asked.append(project.id);
    if (!personalInboxIn(active))
        asked.append(inboxId());
    // Filled before the first question starts, because a coroutine can run to its end within the
    // call, and treeAnswered() ignores an id that is not in this set.
    m_treesUnanswered = QSet<QString>(asked.cbegin(), asked.cend());
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    for (const QString& id : asked)
        [](QPointer<ProjectStore> self, quint64 attach, StorePaths paths, QString treeId,
           QString user) -> QCoro::Task<> {
            const std::optional<bool> own = co_await CutMoves::ownTree(std::move(paths), treeId, std::move(user));
            // After the wait the store may be gone or attached anew, so both are checked before
            // anything of it is touched.
            if (!self || self->m_attachCount != attach)
                co_return;
            // A read that cannot tell (offline, a server that does not
            // answer) shows the project: holding it would hide every list
            // for the whole session. Deleting still asks again and refuses
            // on such a read.
            self->treeAnswered(treeId, own.value_or(false));
        }(QPointer<ProjectStore>(this), m_attachCount, m_context.paths, id, *uid);
}

void ProjectStore::treeAnswered(const QString& id, bool beside)
{
    // An id is settled once; a second answer, or one for an id no longer waited for, changes
    // nothing.
    if (!m_treesUnanswered.remove(id))
        return;
    // A record already marked shared has taken the tree as its own.
    const Project* now = projectNamed(id);
    if (beside && !(now && now->isShared))
        m_treesBeside.insert(id);
    // Published again even for the Inbox without a record: the list then stays the same, but
    // setProjects() also rechecks tasksWhole(), which depends on the answer.
    QList<Project> next = m_projects;
    markMoving(next);
    setProjects(std::move(next));
}

void ProjectStore::markMoving(QList<Project>& projects) const
{
    for (Project& project : projects)
        project.tasksMoving = movingNow(project);
}

// A published project qualifies if it was moving and not yet shared. One not published before,
// such as an Inbox whose record has just appeared, qualifies if its tree was found beside it. A
// project that is shared from its first sight on is therefore not held back.
void ProjectStore::noteArrivals(const QList<Project>& next)
{
    for (const Project& project : next)
        if (project.isShared)
            if (const Project* was = projectNamed(project.id);
                was ? was->tasksMoving && !was->isShared : m_treesBeside.contains(project.id))
                m_awaitingSharedList.insert(project.id);
}

void ProjectStore::sharedListsArrived(const QMap<QString, QList<MKTask>>& lists)
{
    const qsizetype waiting = m_awaitingSharedList.size();
    // The key alone counts, so an empty list ends the wait as well: a shared project without tasks
    // is whole too.
    m_awaitingSharedList.removeIf([&](const QString& id) { return lists.contains(id); });
    if (m_awaitingSharedList.size() == waiting)
        return;
    QList<Project> next = m_projects;
    markMoving(next);
    setProjects(std::move(next));
}

// A failed delivery leaves the folders as they were last published.
void ProjectStore::onProjectGroups(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("projectGroups_listener_error"), r.error());
        return;
    }
    QList<ProjectGroup> groups = decodedRecords<ProjectGroup>(*r, m_context.clock);
    ListOrders::bySortOrder(groups);
    setProjectGroups(std::move(groups));
}

// Puts the default folder in front of the stored ones. It is made on each call and is not part of
// projectGroups().
QList<ProjectGroup> ProjectStore::resolvedProjectGroups() const
{
    QList<ProjectGroup> out{ProjectGroup::default_()};
    out.append(m_projectGroups);
    return out;
}

// ---- lookups ----

const Project* ProjectStore::projectNamed(const std::optional<QString>& id) const
{
    if (!id)
        return nullptr;
    for (const Project& p : m_projects)
        if (p.id == *id)
            return &p;
    return nullptr;
}

// A personal project and an unknown id both give nullopt, which permits() takes as no restriction.
std::optional<Project> ProjectStore::sharedProjectNamed(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Project& p : m_projects)
        if (p.id == *id && p.isShared)
            return p;
    return std::nullopt;
}

std::optional<SharingPermissions> ProjectStore::permissions(const Project& project) const
{
    return SharedPermissionsResolver::resolve(project, m_context.effectiveUid());
}

bool ProjectStore::permits(const std::optional<Project>& shared, bool SharingPermissions::*right,
                           const QString& refusal) const
{
    if (!shared)
        return true;
    // Rights that cannot be resolved refuse just as a missing right does, and the user is told in
    // both cases.
    const auto granted = permissions(*shared);
    if (granted && (*granted).*right)
        return true;
    m_context.refuse(refusal);
    return false;
}

bool ProjectStore::viewWithheld(const QString& projectId) const
{
    for (const Project& p : m_projects) {
        if (p.id != projectId)
            continue;
        // Withholding takes explicit rights without canView. An unset amOwner counts as not the
        // owner, but unset rights withhold nothing, and neither does an id that is not published.
        return !p.amOwner.value_or(false) && p.myPermissions && !p.myPermissions->canView;
    }
    return false;
}

QList<Project> ProjectStore::sharedInboxProjects() const
{
    QList<Project> out;
    for (const Project& p : m_projects)
        if (p.isSharedInbox)
            out.append(p);
    return out;
}

std::optional<Project> ProjectStore::personalInboxProject() const
{
    return personalInboxIn(m_projects);
}

// The isDeleted test matters although onProjects() sorts deleted records out: replacePublished()
// puts in whatever it is given.
QList<Project> ProjectStore::regularProjects() const
{
    QList<Project> out;
    for (const Project& p : m_projects)
        if (!p.isSharedInbox && !p.isPersonalInbox && !p.isDeleted)
            out.append(p);
    return out;
}

QSet<QString> ProjectStore::hiddenFromTodayProjectIds() const
{
    return idsWhere(&Project::hideFromToday);
}

QSet<QString> ProjectStore::hiddenFromInboxProjectIds() const
{
    return idsWhere(&Project::hideFromInbox);
}

QSet<QString> ProjectStore::idsWhere(bool Project::*flag) const
{
    QSet<QString> ids;
    for (const Project& p : m_projects)
        if (p.*flag)
            ids.insert(p.id);
    return ids;
}

// ---- shared project information ----

void ProjectStore::apply(Project& project, const SharedProjectInfo& info)
{
    project.members = info.members;
    project.memberIds = info.memberIds;
    project.memberLimit = info.memberLimit;
    project.myPermissions = info.myPermissions;
    project.amOwner = info.amOwner;
}

void ProjectStore::forgetSharedInfo(const QString& projectId)
{
    m_sharedProjectInfo.remove(projectId);
}

// Works out the new information from the document, keeps it for later projects snapshots and
// publishes it at once. An error or a project that is not published changes nothing and returns
// false.
bool ProjectStore::applySharedInfo(const QString& projectId, const docdb::Result<docdb::DocumentSnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("shared_project_meta_listener_error"), r.error());
        return false;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i].id == projectId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;

    // Starts from what was kept, so rights from an earlier delivery survive a document whose
    // member list does not name the user. A missing or empty document resets everything instead.
    SharedProjectInfo info = m_sharedProjectInfo.value(projectId);
    bool deniedView = false;
    if (!r->exists() || r->data().empty()) {
        info = SharedProjectInfo{};
    } else {
        const docdb::Map& data = r->data();
        info.members = membersFrom(data, m_context.clock);
        info.memberIds = stringListFrom(data, QStringLiteral("memberIds"));
        const docdb::Value* limit = data.value(QStringLiteral("memberLimit"));
        info.memberLimit = limit ? limit->asInt() : std::nullopt;
        // Rights stay as they were unless the member list names the user.
        if (!m_sharedProjectInfo.contains(projectId)) {
            // On the first delivery nothing is kept yet, so the rights come from the published
            // project. If it allows viewing and the member list omits the user, viewing stays
            // allowed.
            info.myPermissions = m_projects[index].myPermissions;
            info.amOwner = m_projects[index].amOwner;
        }
        const auto uid = m_context.effectiveUid();
        if (uid && info.members) {
            for (const SharedProjectMember& member : *info.members) {
                if (member.userId != *uid)
                    continue;
                info.myPermissions = member.permissions;
                info.amOwner = member.isOwner;
                // True only when the list names the user as a non-owner without canView; a
                // document that is missing or does not name them returns false.
                deniedView = !member.isOwner && !member.permissions.canView;
                break;
            }
        }
    }
    m_sharedProjectInfo.insert(projectId, info);
    auto projects = m_projects;
    apply(projects[index], info);
    setProjects(std::move(projects));
    return deniedView;
}

// ---- writes ----

docdb::WriteCallback ProjectStore::writeCompletion(const QString& failureMessage, const QString& what,
                                                   const QString& typed)
{
    // The write can finish after the store is destroyed, so the callback holds a guarded pointer
    // and not `this`.
    QPointer<ProjectStore> self(this);
    return m_context.keptOrTold(failureMessage, {what, typed, [self] {
                                                     if (self)
                                                         self->reloadStored();
                                                 }});
}

void ProjectStore::reloadStored()
{
    if (const auto projects = m_context.paths.projectsCollection())
        projects->get(m_context.whileCurrent([this](const docdb::Result<docdb::QuerySnapshot>& r) {
            // A failed read is dropped here and does not reach the error branch of onProjects(),
            // which would end the wait for the trees.
            if (r.ok())
                onProjects(r);
        }));
}

QString ProjectStore::named(const Project& project)
{
    return StoreContext::quoted(project.name);
}

// Writes the record without touching the published list. An absent ownerId is filled with the
// current user, and one already set is kept.
void ProjectStore::addProject(const Project& project)
{
    const auto collection = m_context.paths.projectsCollection();
    if (!collection)
        return;
    Project copy = project;
    if (!copy.ownerId)
        copy.ownerId = m_context.effectiveUid();
    QPointer<ProjectStore> self(this);
    collection->document(copy.id).set(
        copy.toFirestoreData(),
        m_context.keptOrTold(QStringLiteral("project_write_failed"),
                             {QStringLiteral("Your new project ") + named(copy), copy.name, [self, id = copy.id] {
                                  // The sheet that made it goes back to its form.
                                  if (self)
                                      emit self->projectNotStored(id);
                              }}));
}

void ProjectStore::updateProject(const Project& project, std::function<void()> refused)
{
    Project copy = project;
    copy.updatedAt = m_context.clock.now();
    // Used only for the test below, before anything suspends. The slow check is needed just for a
    // published project going from active to deleted; other changes are written straight away.
    const Project* published = projectNamed(copy.id);
    const auto uid = m_context.effectiveUid();
    // The last record write of a share or unshare under way (or resumed at
    // the next launch) would bring a project in Trash back out, so it goes to
    // Trash only once its tasks are whole in one place.
    if (!copy.isDeleted || !published || published->isDeleted || !uid) {
        writeProject(std::move(copy));
        return;
    }
    [](QPointer<ProjectStore> self, StorePaths paths, Project trashed, QString user,
       std::function<void()> whenRefused) -> QCoro::Task<> {
        // While the answer is awaited the project stays published as it was, and only a clear
        // result leads to the write. The store may be gone by then, hence the check that follows.
        const bool moving = co_await CutMoves::midMove(std::move(paths), trashed, std::move(user));
        if (!self)
            co_return;
        if (!moving) {
            self->writeProject(std::move(trashed));
            co_return;
        }
        self->m_context.refuse(CutMoves::refusal(trashed));
        if (whenRefused)
            whenRefused();
    }(QPointer<ProjectStore>(this), m_context.paths, std::move(copy), *uid, std::move(refused));
}

void ProjectStore::writeProject(Project copy)
{
    if (const auto collection = m_context.paths.projectsCollection())
        collection->document(copy.id).set(copy.toFirestoreData(),
                                          writeCompletion(QStringLiteral("firestore_write_failed"),
                                                          QStringLiteral("Your change to the project ") + named(copy),
                                                          QString()));
}

// Changes only what is shown; the stored document is left to the caller.
void ProjectStore::removeProject(const QString& projectId)
{
    QList<Project> kept = m_projects;
    kept.removeIf([&](const Project& p) { return p.id == projectId; });
    setProjects(std::move(kept));
}

void ProjectStore::replacePublished(const Project& project)
{
    QList<Project> next = m_projects;
    for (Project& p : next)
        if (p.id == project.id) {
            // Compares with the list still published, so it must come before setProjects(), and
            // before movingNow() below, which reads the set it fills. The tasksMoving of the
            // project passed in is not relied on but worked out anew.
            noteArrivals({project});
            p = project;
            p.tasksMoving = movingNow(p);
            setProjects(std::move(next));
            return;
        }
}

void ProjectStore::deleteProjectGroup(const ProjectGroup& group)
{
    // Checked before the projects are touched, so that they are not taken out of a folder that
    // cannot then be deleted.
    const auto collection = m_context.paths.projectGroupsCollection();
    if (!collection)
        return;
    // A copy keeps the loop on a steady list even if a write leads to a new one being published
    // meanwhile.
    const QList<Project> projects = m_projects;
    for (const Project& p : projects)
        if (p.groupId == group.id) {
            // The projects leave the folder before its document is deleted, each through
            // updateProject(), which also renews its updatedAt.
            Project ungrouped = p;
            ungrouped.groupId.reset();
            updateProject(ungrouped);
        }
    collection->document(group.id).deleteDocument(m_context.keptOrTold(
        QStringLiteral("group_write_failed"),
        {QStringLiteral("The deletion of the group \u201c%1\u201d").arg(group.name), QString(), nullptr}));
}

} // namespace mk
