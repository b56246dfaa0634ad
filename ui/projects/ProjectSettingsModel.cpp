/*
 * Holds the draft state behind one project's settings and turns user actions into store and
 * sharing calls. load fills the drafts from the stored project and has to run before save, since
 * the constructor does not fill them; the setters touch only drafts, and save lays them over the
 * store's current record. Permission changes wait in a pending map until save, while deleting,
 * moving, leaving, sharing and removing a member act at once. Sharing calls continue in coroutines
 * that report back through the model's signals, as long as the model still exists.
 */
#include "ui/projects/ProjectSettingsModel.h"

#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "ui/components/AssignIfChanged.h"
#include "ui/components/ProjectAppearance.h"
#include "ui/components/SystemColors.h"
#include "ui/projects/KanbanColumnNames.h"
#include "ui/projects/ProjectGroupChoices.h"
#include "ui/projects/ProjectOrders.h"
#include "ui/projects/ProjectsStore.h"
#include "ui/sharing/SharingStore.h"
#include "ui/theme/HexColor.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <algorithm>

namespace mk {

// The asynchronous steps. Each holds what it needs by value, so it runs to
// its end after the sheet has gone; it touches the model only while the
// model is still there.
struct ProjectSettingsSteps {
    using Model = QPointer<ProjectSettingsModel>;
    // Kept by each step: the last member's removal unshares after the sheet
    // may have gone.
    using Sharing = std::shared_ptr<SharingStore>;

    // Leaving and stopping the sharing: the sheet closes once the service
    // agrees, else shows why.
    static QCoro::Task<> closeOnSuccess(Model model, QCoro::Task<bool> call, QString fallback)
    {
        // The model can be destroyed during any co_await, so the pointer is tested again after the
        // wait and before it is used.
        const bool ok = co_await std::move(call);
        if (!model)
            co_return;
        if (ok)
            emit model->dismissRequested();
        else
            model->failed(fallback);
    }

    static QCoro::Task<> share(Model model, Sharing share, Project project)
    {
        QCoro::Task<bool> call = share->shareProject(project);
        const bool ok = co_await std::move(call);
        if (!model)
            co_return;
        // Cleared on success and failure alike; otherwise shareOrAddUser would refuse another try.
        model->m_sharingInProgress = false;
        emit model->changed();
        if (ok)
            emit model->friendPickerRequested(project.id, model->existingMemberIds());
        else
            model->failed(QStringLiteral("Failed to start sharing project"));
    }

    // Save's member permissions, one member after another; the first refusal
    // stops there and keeps the sheet, with what is left still pending. The
    // user pressed Save: a sheet closed while the writes are under way
    // (Cancel, Escape, the window closed) takes none of the others back.
    static QCoro::Task<> permissions(Model model, Sharing share, QString projectId,
                                     QList<std::pair<QString, SharingPermissions>> writes)
    {
        // The list is the coroutine's own copy, so removing entries from the pending map below
        // does not disturb the loop.
        for (const auto& [memberId, flags] : writes) {
            QCoro::Task<bool> call = share->updateMemberPermissions(projectId, memberId, flags);
            const bool ok = co_await std::move(call);
            if (!model) {
                // With the model gone, a refusal still ends the run, but there is nobody to tell.
                if (!ok)
                    co_return;
                continue;
            }
            if (!ok) {
                // Unlocked before the failure is announced, so Save and the permission boxes work
                // again by the time the message appears.
                model->m_savingPermissions = false;
                emit model->changed();
                model->failed(QStringLiteral("Failed to update permissions"));
                co_return;
            }
            // Dropped only once the service has agreed. If A succeeds and B is refused, B and C
            // stay pending and the next save sends just those two.
            model->m_pendingPermissions.remove(memberId);
        }
        if (!model)
            co_return;
        model->m_savingPermissions = false;
        emit model->changed();
        emit model->dismissRequested();
    }

    // Removing the last other member also ends the sharing, which the owner
    // would otherwise be left with: a shared project nobody else is in.
    static QCoro::Task<> remove(Model model, Sharing share, Project project, QString memberId, bool lastMember)
    {
        QCoro::Task<bool> removing = share->removeMember(project.id, memberId);
        const bool removed = co_await std::move(removing);
        if (model) {
            // The question is closed whether or not the removal worked; a retry starts again from
            // askToRemove.
            model->m_removingMember.reset();
            emit model->changed();
        }
        if (!removed) {
            if (model)
                model->failed(QStringLiteral("Failed to remove member"));
            co_return;
        }
        if (!lastMember)
            co_return;
        // The wait may have brought a newer record, so the model's is preferred; the copy taken at
        // the start serves when the model is gone.
        const Project current = model ? model->project() : project;
        bool stopped = false;
        // The personal inbox has its own call, which takes no project.
        if (current.isPersonalInbox) {
            QCoro::Task<bool> unsharing = share->unsharePersonalInbox();
            stopped = co_await std::move(unsharing);
        } else {
            QCoro::Task<bool> unsharing = share->unshareProject(current);
            stopped = co_await std::move(unsharing);
        }
        if (!model)
            co_return;
        // The member is already removed at this point, so a failure here concerns only the sharing
        // that remains.
        if (stopped)
            emit model->dismissRequested();
        else
            model->failed(QStringLiteral("Failed to stop sharing"));
    }
};

ProjectSettingsModel::ProjectSettingsModel(Services services, QString projectId, Project initialProject,
                                           QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_store(new FirestoreProjectsStore(*m_services.store, this)),
      m_sharing(FirestoreSharingStore::over(m_services.store, m_services.share)),
      m_projectId(std::move(projectId)),
      m_initialProject(std::move(initialProject)),
      m_customColor(systemColors::blue())
{
    // A new project list can mean that this project is gone, so it needs a closer look; changed
    // groups only call for a redraw.
    connect(m_store, &ProjectsStore::projectsChanged, this, &ProjectSettingsModel::projectsDelivered);
    connect(m_store, &ProjectsStore::projectGroupsChanged, this, &ProjectSettingsModel::changed);
}

const Clock& ProjectSettingsModel::clock() const
{
    return Clock::orSystem(m_services.clock);
}

Project ProjectSettingsModel::project() const
{
    // The store's record wins. The initial project stands in while the store does not list this
    // id, so callers always get a record.
    for (const Project& p : store().projects())
        if (p.id == m_projectId)
            return p;
    return m_initialProject;
}

bool ProjectSettingsModel::iAmOwner() const
{
    const Project p = project();
    // An absent or false amOwner does not settle it; the ids are compared next.
    if (p.amOwner.value_or(false))
        return true;
    // Without an account id nobody is recognised as owner: an absent owner
    // and an absent account are not the same person.
    return p.ownerId && m_services.accountUid && *p.ownerId == *m_services.accountUid;
}

void ProjectSettingsModel::load()
{
    // Calling this again discards unsaved drafts, but leaves pending permissions alone. A project
    // without an icon gets the folder as its draft, and save then stores it.
    const Project p = project();
    m_name = p.name;
    m_icon = p.icon.value_or(QStringLiteral("folder.fill"));
    m_selectedColor = p.color;
    m_defaultView = p.defaultView;
    m_kanbanColumns = p.kanbanColumns;
    m_hideFromToday = p.hideFromToday;
    m_hideFromInbox = p.hideFromInbox;
    m_selectedGroupId = p.groupId;
    emit changed();
}

void ProjectSettingsModel::projectsDelivered()
{
    const QList<Project>& list = store().projects();
    // A project missing from the delivered list closes the sheet, and an empty list counts as
    // missing too. When it is listed, the drafts are not reloaded, so what the user has typed
    // survives an update from elsewhere.
    const bool listed = std::any_of(list.begin(), list.end(), [this](const Project& p) { return p.id == m_projectId; });
    if (!listed) {
        emit dismissRequested();
        return;
    }
    emit projectChanged();
    emit changed();
}

void ProjectSettingsModel::setName(const QString& name)
{
    // The signal depends on a real difference, so a field that writes back the value it was just
    // given starts no loop. The other setters follow the same rule.
    if (assignIfChanged(m_name, name))
        emit changed();
}

void ProjectSettingsModel::setIcon(const QString& icon)
{
    if (assignIfChanged(m_icon, icon))
        emit changed();
}

void ProjectSettingsModel::setSelectedColor(std::optional<QString> color)
{
    if (assignIfChanged(m_selectedColor, std::move(color)))
        emit changed();
}

void ProjectSettingsModel::setCustomColor(const QColor& color)
{
    // rgb() ignores the alpha channel, so colours that differ only in transparency count as the
    // same.
    if (color.rgb() == m_customColor.rgb())
        return;
    m_customColor = color;
    // Goes into the same draft that setSelectedColor fills, so whichever was chosen last is saved.
    m_selectedColor = colorToHex(color);
    emit changed();
}

void ProjectSettingsModel::setSelectedGroupId(std::optional<QString> id)
{
    if (assignIfChanged(m_selectedGroupId, std::move(id)))
        emit changed();
}

void ProjectSettingsModel::setHideFromToday(bool hide)
{
    if (assignIfChanged(m_hideFromToday, hide))
        emit changed();
}

void ProjectSettingsModel::setHideFromInbox(bool hide)
{
    if (assignIfChanged(m_hideFromInbox, hide))
        emit changed();
}

void ProjectSettingsModel::setDefaultView(ProjectViewMode view)
{
    if (assignIfChanged(m_defaultView, view))
        emit changed();
}

void ProjectSettingsModel::setNewColumnName(const QString& text)
{
    if (assignIfChanged(m_newColumnName, text))
        emit changed();
}

QStringList ProjectSettingsModel::suggestedIcons() const
{
    // Uses the draft name, so the suggestions follow the typing before anything is saved.
    return ProjectAppearance::suggestedIcons(m_name);
}

bool ProjectSettingsModel::showsGroupSection() const
{
    return ProjectGroupChoices::shown(store().resolvedProjectGroups());
}

QList<std::pair<std::optional<QString>, QString>> ProjectSettingsModel::groupChoices() const
{
    return ProjectGroupChoices::choices(store().resolvedProjectGroups());
}

QString ProjectSettingsModel::hideFromTodayTitle() const
{
    return project().isSharedInbox ? QStringLiteral("Hide Shared Inbox") : QStringLiteral("Hide from Today");
}

bool ProjectSettingsModel::showsHideFromInbox() const
{
    return !project().isSharedInbox;
}

QString ProjectSettingsModel::visibilityFooter() const
{
    if (project().isSharedInbox)
        return QStringLiteral("When enabled, this shared inbox won't appear in your Inbox or Today tab.");
    return QStringLiteral("Hide from Today keeps this project's tasks out of the Today tab. Hide from Inbox keeps its "
                          "undated tasks out of the Inbox's No Due Date section.");
}

bool ProjectSettingsModel::showsSharingSection() const
{
    return !project().isSharedInbox;
}

QList<ProjectSettingsModel::BottomAction> ProjectSettingsModel::bottomActions() const
{
    const Project p = project();
    // Tested before the sharing state: an inbox offers none of these actions, even while it is
    // shared.
    if (p.isSharedInbox || p.isPersonalInbox)
        return {};
    if (!p.isShared)
        return {BottomAction::deleteProject};
    if (iAmOwner())
        return {BottomAction::stopSharing, BottomAction::deleteProject};
    // Someone who is in a shared project without owning it can only leave.
    return {BottomAction::leaveProject};
}

QString ProjectSettingsModel::kanbanColumnDisplay(const QString& key)
{
    return KanbanColumnNames::displayName(key);
}

bool ProjectSettingsModel::canAddColumn() const
{
    // Trims the same way as addColumn, so a name made only of blanks is refused in both places.
    return !TextUtil::trimmedWhitespaces(m_newColumnName).isEmpty();
}

void ProjectSettingsModel::addColumn()
{
    const QString trimmed = TextUtil::trimmedWhitespaces(m_newColumnName);
    if (trimmed.isEmpty())
        return;
    const QString key = KanbanColumnNames::keyForName(trimmed);
    // A name whose key is already listed adds nothing, yet the input field is cleared all the
    // same.
    if (!m_kanbanColumns.contains(key))
        m_kanbanColumns.append(key);
    m_newColumnName.clear();
    emit changed();
}

void ProjectSettingsModel::removeColumn(int index)
{
    if (index < 0 || index >= m_kanbanColumns.size())
        return;
    m_kanbanColumns.removeAt(index);
    emit changed();
}

void ProjectSettingsModel::moveColumns(QList<int> sources, int destination)
{
    // Sorting brings repeated indexes together, which std::unique needs in order to drop them.
    // Indexes outside the list are then ignored rather than failing the move.
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    sources.removeIf([this](int i) { return i < 0 || i >= m_kanbanColumns.size(); });
    // destination is a gap in the list as it stands before the move: 0 is before the first column
    // and size() after the last.
    if (sources.isEmpty() || destination < 0 || destination > m_kanbanColumns.size())
        return;
    QStringList moved;
    QStringList rest;
    int insertAt = 0;
    for (int i = 0; i < m_kanbanColumns.size(); ++i) {
        if (sources.contains(i)) {
            moved.append(m_kanbanColumns[i]);
            continue;
        }
        // Counts the staying columns ahead of the gap. With A, B, C, D, source 0 and destination
        // 3, B and C count, so insertAt is 2 and the result is B, C, A, D.
        if (i < destination)
            ++insertAt;
        rest.append(m_kanbanColumns[i]);
    }
    // Adding k keeps several moved columns in their original relative order.
    for (qsizetype k = 0; k < moved.size(); ++k)
        rest.insert(insertAt + k, moved[k]);
    // Dropping a column into the gap on either side of itself changes nothing: in A, B, C, source
    // 1 with destination 1 or 2 gives the same list.
    if (rest == m_kanbanColumns)
        return;
    m_kanbanColumns = rest;
    emit changed();
}

int ProjectSettingsModel::currentIndex() const
{
    // The store publishes its list in moving order already; a scan finds
    // the place without copying and sorting every record at each redraw.
    const QList<Project>& list = store().projects();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == m_projectId)
            return i;
    return 0;
}

bool ProjectSettingsModel::canMoveUp() const
{
    // An unlisted project has index 0 as well, so it cannot be moved up.
    return currentIndex() != 0;
}

bool ProjectSettingsModel::canMoveDown() const
{
    return currentIndex() != store().projects().size() - 1;
}

void ProjectSettingsModel::moveProject(ProjectMoveDirection direction)
{
    // Written at once, without waiting for save. The drafts are not involved, because the move
    // works on the store's own records.
    ProjectOrders::moveProject(store(), project().id, direction);
}

void ProjectSettingsModel::save()
{
    // Starting from the current record keeps what the sheet does not edit, such as sortOrder after
    // a move or the members, at its latest value.
    Project p = project();
    p.name = m_name;
    p.icon = m_icon;
    p.color = m_selectedColor;
    p.defaultView = m_defaultView;
    // Removing all columns means going back to the default ones.
    p.kanbanColumns = m_kanbanColumns.isEmpty() ? KanbanColumnNames::defaultColumns() : m_kanbanColumns;
    p.hideFromToday = m_hideFromToday;
    p.hideFromInbox = m_hideFromInbox;
    p.groupId = m_selectedGroupId ? ProjectGroup::storedGroupId(*m_selectedGroupId) : std::nullopt;
    // While permission writes are under way a second save does nothing; it would start another run
    // over the same pending entries.
    if (m_savingPermissions)
        return;
    // The project's own fields are written first and are not taken back if a permission is refused
    // afterwards.
    store().updateProject(p);
    const auto writes = permissionWrites();
    // With no permissions to send the sheet closes here; otherwise the coroutine closes it after
    // the last write succeeds.
    if (writes.isEmpty() || !m_sharing) {
        emit dismissRequested();
        return;
    }
    m_savingPermissions = true;
    emit changed();
    // An error left over from an earlier call would otherwise be shown by failed() as the reason
    // for this one.
    m_sharing->setShareError(std::nullopt);
    (void)ProjectSettingsSteps::permissions(this, m_sharing, p.id, writes);
}

void ProjectSettingsModel::deleteProject()
{
    // The record is marked deleted and updated, not removed. It starts from the stored project, so
    // unsaved drafts are not written along with it.
    Project p = project();
    const Timestamp now = clock().now();
    p.isDeleted = true;
    p.deletedAt = now;
    p.updatedAt = now;
    store().updateProject(p);
    emit dismissRequested();
}

void ProjectSettingsModel::leaveProject()
{
    // Without a sharing store there is nothing to ask, and the sheet stays as it is.
    if (!m_sharing)
        return;
    m_sharing->setShareError(std::nullopt);
    (void)ProjectSettingsSteps::closeOnSuccess(this, m_sharing->leaveProject(project().id),
                                               QStringLiteral("Failed to leave project"));
}

void ProjectSettingsModel::stopSharing()
{
    if (!m_sharing)
        return;
    m_sharing->setShareError(std::nullopt);
    (void)ProjectSettingsSteps::closeOnSuccess(this, m_sharing->unshareProject(project()),
                                               QStringLiteral("Failed to stop sharing"));
}

QString ProjectSettingsModel::leaveMessage() const
{
    return QStringLiteral("You will lose access to \"") + project().name + QStringLiteral("\" and its shared tasks.");
}

QString ProjectSettingsModel::stopSharingMessage() const
{
    return QLatin1Char('"') + project().name +
           QStringLiteral("\" will go back to being personal. Tasks and notes will be preserved.");
}

QList<SharedProjectMember> ProjectSettingsModel::sharedMembers() const
{
    QList<SharedProjectMember> members = project().members.value_or(QList<SharedProjectMember>{});
    // Leaves only the other people, which the last-member checks rely on. Without an account id
    // nobody is filtered out.
    if (m_services.accountUid)
        members.removeIf([this](const SharedProjectMember& m) { return m.userId == *m_services.accountUid; });
    return members;
}

bool ProjectSettingsModel::showsShareButton() const
{
    // In a shared project only the owner can add people; a project not yet shared offers the
    // button regardless of owner.
    return iAmOwner() || !project().isShared;
}

QString ProjectSettingsModel::shareButtonText() const
{
    return project().isShared ? QStringLiteral("Add User") : QStringLiteral("Share Project");
}

QString ProjectSettingsModel::sharingFooter() const
{
    if (project().isShared)
        return iAmOwner() ? QStringLiteral("Tap checkboxes to change member permissions.")
                          : QStringLiteral("This project is shared with you.");
    return QStringLiteral("Share this project to collaborate with friends.");
}

QStringList ProjectSettingsModel::existingMemberIds() const
{
    return project().memberIds.value_or(QStringList{});
}

void ProjectSettingsModel::shareOrAddUser()
{
    const Project p = project();
    // A shared project goes straight to the friend picker. Otherwise sharing has to succeed first,
    // and the coroutine then opens the picker.
    if (p.isShared) {
        emit friendPickerRequested(p.id, existingMemberIds());
        return;
    }
    if (!m_sharing || m_sharingInProgress)
        return;
    m_sharingInProgress = true;
    emit changed();
    m_sharing->setShareError(std::nullopt);
    (void)ProjectSettingsSteps::share(this, m_sharing, p);
}

void ProjectSettingsModel::changePermissions(const SharedProjectMember& member, SharingPermissions permissions)
{
    // A finished write removes the member's pending entry, so a change made during the run could
    // be dropped unsent.
    if (m_savingPermissions)
        return;
    const QList<SharedProjectMember> stored = sharedMembers();
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const SharedProjectMember& m) { return m.userId == member.userId; });
    // Setting a box back to its stored value withdraws the change, so switching it on and off
    // again leaves nothing to write.
    if (it != stored.end() && it->permissions == permissions)
        m_pendingPermissions.remove(member.userId);
    else
        m_pendingPermissions.insert(member.userId, permissions);
    emit changed();
}

QList<SharedProjectMember> ProjectSettingsModel::shownMembers() const
{
    QList<SharedProjectMember> members = sharedMembers();
    // Overlays the pending flags on copies, so the boxes show the user's choice while the stored
    // members stay as they are.
    for (SharedProjectMember& m : members)
        if (const auto it = m_pendingPermissions.constFind(m.userId); it != m_pendingPermissions.cend())
            m.permissions = *it;
    return members;
}

QList<std::pair<QString, SharingPermissions>> ProjectSettingsModel::permissionWrites() const
{
    QList<std::pair<QString, SharingPermissions>> writes;
    // Going through the current members skips pending entries of people who have left. The
    // comparison also skips an entry that the stored value has caught up with since it was made.
    for (const SharedProjectMember& m : sharedMembers())
        if (const auto it = m_pendingPermissions.constFind(m.userId);
            it != m_pendingPermissions.cend() && !(*it == m.permissions))
            writes.append({m.userId, *it});
    return writes;
}

void ProjectSettingsModel::askToRemove(const SharedProjectMember& member)
{
    // Only notes whom the question is about; nothing is removed until performRemoveMember.
    m_removingMember = member;
    emit changed();
}

void ProjectSettingsModel::cancelRemove()
{
    if (!m_removingMember)
        return;
    m_removingMember.reset();
    emit changed();
}

QString ProjectSettingsModel::removeConfirmationMessage() const
{
    // Must use the same limit as performRemoveMember: with two others left this is a plain
    // removal, with one the sharing ends as well.
    return sharedMembers().size() > 1
               ? QStringLiteral("This person will lose access to the project.")
               : QStringLiteral(
                     "This is the last shared member. Removing them will convert this project back to personal.");
}

void ProjectSettingsModel::performRemoveMember()
{
    if (!m_removingMember || !m_sharing)
        return;
    // Counted before the call, because afterwards the list may already lack the removed member and
    // two would look like one.
    const bool lastMember = sharedMembers().size() < 2;
    m_sharing->setShareError(std::nullopt);
    (void)ProjectSettingsSteps::remove(this, m_sharing, project(), m_removingMember->userId, lastMember);
}

void ProjectSettingsModel::failed(const QString& fallback)
{
    std::optional<QString> sentence;
    // The sharing store's own reason is preferred, and the fallback serves when it is absent or
    // empty. This relies on callers clearing the error before they start a call.
    if (m_sharing)
        sentence = m_sharing->shareError();
    emit shareFailed(sentence && !sentence->isEmpty() ? *sentence : fallback);
}

} // namespace mk
