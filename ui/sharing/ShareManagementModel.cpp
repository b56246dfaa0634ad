/*
 * Holds the state behind the sharing overview and runs its share, stop, remove and permission
 * actions. Destructive actions first record what to confirm; confirming starts a coroutine in
 * ShareManagementSteps, which awaits the sharing store, clears the state of the running action,
 * and on failure raises the error alert. Cards are computed from the project store and this state
 * on each call, so a listener to changed() simply asks again. The steps hold the model through a
 * QPointer and must test it after each await before touching it.
 */
#include "ui/sharing/ShareManagementModel.h"

#include "ui/projects/ProjectsStore.h"
#include "ui/sharing/SharingStore.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <algorithm>

namespace mk {

// The asynchronous halves of the actions. Each holds what it needs by
// value and runs to its end after the sheet has gone; it touches the model
// only while the model is still there.
struct ShareManagementSteps {
    using Model = QPointer<ShareManagementModel>;
    // Kept by each step: the last member's removal unshares after the sheet
    // may have gone.
    using Sharing = std::shared_ptr<SharingStore>;

    // Opens the friend picker only once the project is shared. The running id is cleared on
    // failure too, since addUser() refuses every project while it is set.
    static QCoro::Task<> shareProject(Model model, Sharing share, Project project)
    {
        QCoro::Task<bool> call = share->shareProject(project);
        const bool ok = co_await std::move(call);
        // The model may have been deleted during the await.
        if (!model)
            co_return;
        model->m_sharingProjectId.reset();
        if (ok)
            model->m_showingFriendPicker = project.id;
        else
            model->fail(QStringLiteral("Failed to start sharing project"));
        emit model->changed();
    }

    static QCoro::Task<> shareInbox(Model model, Sharing share)
    {
        QCoro::Task<bool> call = share->sharePersonalInbox();
        const bool ok = co_await std::move(call);
        if (!model)
            co_return;
        // Cleared whatever the result, or both the add and the stop button of the Inbox card would
        // stay disabled.
        model->m_sharingInbox = false;
        if (ok) {
            // The store may not hold the new Inbox project yet; then the card
            // turns shared when it arrives, and no picker opens.
            if (const auto inbox = model->m_store->personalInboxProject())
                model->m_showingFriendPicker = inbox->id;
        } else {
            model->fail(QStringLiteral("Failed to start sharing inbox"));
        }
        emit model->changed();
    }

    // Removes the member first and unshares only if that succeeded and nobody else stays.
    // `lastMember` and `project` were settled before the removal began, because the store's lists
    // may change while it runs. The unsharing doesn't depend on the model, which is needed only
    // for reporting.
    static QCoro::Task<> remove(Model model, Sharing share, ShareManagementModel::RemovingMember pair, bool lastMember,
                                std::optional<Project> project)
    {
        QCoro::Task<bool> removing = share->removeMember(pair.projectId, pair.memberId);
        const bool removed = co_await std::move(removing);
        if (model) {
            // Ends the pending removal on success and failure alike, before any unsharing starts.
            model->m_removingMember.reset();
            emit model->changed();
        }
        if (!removed) {
            // Tested again, since a listener to the changed() just emitted may have deleted the
            // model.
            if (model) {
                model->fail(QStringLiteral("Failed to remove member"));
                emit model->changed();
            }
            co_return;
        }
        // Nobody else is left: the project goes back to being personal
        // rather than staying shared with its owner alone.
        if (!lastMember || !project)
            co_return;
        bool stopped = false;
        if (project->isPersonalInbox) {
            QCoro::Task<bool> unsharing = share->unsharePersonalInbox();
            stopped = co_await std::move(unsharing);
        } else {
            QCoro::Task<bool> unsharing = share->unshareProject(*project);
            stopped = co_await std::move(unsharing);
        }
        // Success reports nothing here; only a failure needs the model.
        if (model && !stopped) {
            model->fail(QStringLiteral("Failed to stop sharing"));
            emit model->changed();
        }
    }

    static QCoro::Task<> unshareInbox(Model model, Sharing share)
    {
        QCoro::Task<bool> call = share->unsharePersonalInbox();
        const bool ok = co_await std::move(call);
        if (!model)
            co_return;
        model->m_unsharingInbox = false;
        if (!ok)
            model->fail(QStringLiteral("Failed to stop sharing inbox"));
        emit model->changed();
    }

    // The project to stop stays recorded in the model while the call runs and is cleared together
    // with the running id, whatever the result.
    static QCoro::Task<> unshareProject(Model model, Sharing share, Project project)
    {
        QCoro::Task<bool> call = share->unshareProject(project);
        const bool ok = co_await std::move(call);
        if (!model)
            co_return;
        model->m_unsharingProjectId.reset();
        model->m_stopSharingProject.reset();
        if (!ok)
            model->fail(QStringLiteral("Failed to stop sharing project"));
        emit model->changed();
    }

    // No running state guards this step, so several changes may overlap. Success emits nothing:
    // the row follows when the store reports its projects changed.
    static QCoro::Task<> permissions(Model model, Sharing share, QString projectId, QString memberId,
                                     SharingPermissions permissions)
    {
        QCoro::Task<bool> call = share->updateMemberPermissions(projectId, memberId, permissions);
        const bool ok = co_await std::move(call);
        if (model && !ok) {
            model->fail(QStringLiteral("Failed to update permissions"));
            emit model->changed();
        }
    }
};

// m_services is declared before m_store and m_sharing, so it is filled before they read it;
// changing the order of the members would break this. The store is a child of the model, while the
// sharing store is shared with the steps and lives until the last of them ends.
ShareManagementModel::ShareManagementModel(SharingScreenServices services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_store(new FirestoreProjectsStore(*m_services.store, this)),
      m_sharing(FirestoreSharingStore::over(m_services.store, m_services.share))
{
    // Forwards the store's signal as the model's own, so views need to listen to one signal only.
    connect(m_store, &ProjectsStore::projectsChanged, this, &ShareManagementModel::changed);
}

QList<Project> ShareManagementModel::allProjects() const
{
    QList<Project> projects = m_store->regularProjects();
    // Projects with an equal sortOrder keep the store's order: A(2), B(1), C(1) becomes B, C, A.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const Project& a, const Project& b) { return a.sortOrder < b.sortOrder; });
    return projects;
}

// Returns a copy, which stays usable when the store's list changes.
std::optional<Project> ShareManagementModel::projectWithId(const QString& id) const
{
    for (const Project& p : m_store->projects())
        if (p.id == id)
            return p;
    return std::nullopt;
}

// With members A, me and B this returns A and B. Without a signed-in id nobody can be told apart
// as the user, so every member is returned; a missing list gives an empty one.
QList<SharedProjectMember>
ShareManagementModel::otherMembers(const std::optional<QList<SharedProjectMember>>& members) const
{
    QList<SharedProjectMember> others;
    if (!members)
        return others;
    for (const SharedProjectMember& m : *members)
        if (!m_services.accountUid || m.userId != *m_services.accountUid)
            others.append(m);
    return others;
}

// A stored flag that is false or absent doesn't settle it; the owner id is compared as well.
bool ShareManagementModel::iAmOwner(const std::optional<bool>& amOwner, const std::optional<QString>& ownerId) const
{
    return amOwner.value_or(false) || ownerId == m_services.accountUid;
}

ProjectCardContent ShareManagementModel::projectCard(const Project& project) const
{
    ProjectCardContent c;
    const QList<SharedProjectMember> others = otherMembers(project.members);
    c.headerIdentifier = QStringLiteral("shareManagement_button_expandProject_") + project.id;
    c.symbol = project.icon.value_or(QStringLiteral("folder.fill"));
    c.title = project.name;
    // An unshared project keeps the default of no badge and a count of 0. A shared one shows the
    // number of other members, or the plain shared badge when there are none.
    if (project.isShared) {
        c.badge = others.isEmpty() ? ProjectCardContent::Badge::shared : ProjectCardContent::Badge::count;
        c.count = others.size();
    }
    c.expanded = m_expandedProjectId == project.id;
    c.members = others;
    c.memberProjectId = project.id;
    c.iAmOwner = iAmOwner(project.amOwner, project.ownerId);
    c.showsStop = c.iAmOwner && project.isShared;
    c.stopIdentifier = QStringLiteral("shareManagement_button_stopSharing_") + project.id;
    c.stopBusy = m_unsharingProjectId == project.id;
    // One stop runs at a time: while any project is being unshared, the stop button of every
    // project card is disabled, but only that project's card is shown as busy.
    c.stopEnabled = !m_unsharingProjectId;
    // Adding someone to an unshared project starts its sharing, so the button shows there
    // regardless of ownership. On a shared project someone who isn't the owner gets neither
    // button.
    c.showsAdd = c.iAmOwner || !project.isShared;
    c.addIdentifier = QStringLiteral("shareManagement_button_addUser_") + project.id;
    c.addText = QStringLiteral("Add User");
    c.addBusy = m_sharingProjectId == project.id;
    // The same condition as the guard in addUser(); keep the two alike.
    c.addEnabled = !m_sharingProjectId && !m_unsharingProjectId;
    return c;
}

// Works with no stored Inbox project too: the card is then personal, owned by the user, has an
// empty project id and offers "Share Inbox".
ProjectCardContent ShareManagementModel::inboxCard() const
{
    ProjectCardContent c;
    const std::optional<Project> inbox = m_store->personalInboxProject();
    const bool shared = inbox && inbox->isShared;
    const QList<SharedProjectMember> others = inbox ? otherMembers(inbox->members) : QList<SharedProjectMember>{};
    c.headerIdentifier = QStringLiteral("shareManagement_button_expandInbox");
    c.symbol = QStringLiteral("tray.fill");
    c.title = QStringLiteral("Inbox");
    if (shared) {
        c.badge = others.isEmpty() ? ProjectCardContent::Badge::shared : ProjectCardContent::Badge::count;
        c.count = others.size();
    } else {
        c.badge = ProjectCardContent::Badge::personal;
    }
    c.expanded = m_expandedInbox;
    // Members are left out while the Inbox is unshared, even if its project lists some;
    // projectCard() passes them on in either case.
    if (shared)
        c.members = others;
    c.memberProjectId = inbox ? inbox->id : QString();
    // Without an Inbox project the user's own Inbox is theirs to share.
    c.iAmOwner = !inbox || iAmOwner(inbox->amOwner, inbox->ownerId);
    // Sharing and unsharing the Inbox exclude each other.
    const bool busy = m_sharingInbox || m_unsharingInbox;
    c.showsStop = shared && c.iAmOwner;
    c.stopIdentifier = QStringLiteral("shareManagement_button_stopSharingInbox");
    c.stopBusy = m_unsharingInbox;
    c.stopEnabled = !busy;
    c.showsAdd = c.iAmOwner;
    c.addIdentifier = QStringLiteral("shareManagement_button_addUserInbox");
    c.addText = shared ? QStringLiteral("Add User") : QStringLiteral("Share Inbox");
    c.addBusy = m_sharingInbox;
    c.addEnabled = !busy;
    return c;
}

// An unknown project and one without a list of ids both give an empty list.
QStringList ShareManagementModel::existingMemberIds(const QString& projectId) const
{
    const std::optional<Project> p = projectWithId(projectId);
    return p && p->memberIds ? *p->memberIds : QStringList{};
}

void ShareManagementModel::closeFriendPicker()
{
    if (!m_showingFriendPicker)
        return;
    m_showingFriendPicker.reset();
    emit changed();
}

// Tells whether removing the pending member leaves the user alone. With only A besides the user
// the count is 1, so the test holds; with A and B it is 2 and fails.
std::pair<bool, std::optional<Project>> ShareManagementModel::lastMemberTest() const
{
    if (!m_removingMember)
        return {false, std::nullopt};
    const std::optional<Project> p = projectWithId(m_removingMember->projectId);
    // Without a project or a member list the test holds. A missing project then leaves the removal
    // step nothing to unshare, while a project without a list is unshared.
    if (!p || !p->members)
        return {true, p};
    // The member to go is still listed: fewer than two means nobody else stays.
    return {otherMembers(p->members).size() < 2, p};
}

bool ShareManagementModel::lastMemberTestHolds() const
{
    return lastMemberTest().first;
}

// Worked out from the current lists at each call, so the text can change while the question is
// open.
QString ShareManagementModel::removeConfirmationMessage() const
{
    return lastMemberTestHolds()
               ? QStringLiteral(
                     "This is the last shared member. Removing them will convert this project back to personal.")
               : QStringLiteral("This person will lose access to the project.");
}

// Only records the pair and asks; the removal starts in confirmRemove().
void ShareManagementModel::askToRemove(const QString& projectId, const QString& memberId)
{
    m_removingMember = RemovingMember{projectId, memberId};
    m_showRemoveConfirm = true;
    emit changed();
}

void ShareManagementModel::confirmRemove()
{
    m_showRemoveConfirm = false;
    if (!m_removingMember) {
        emit changed();
        return;
    }
    // Has to run before the removal, while the member is still listed: afterwards a count of 1
    // would mean that someone else remains.
    const auto [lastMember, project] = lastMemberTest();
    emit changed();
    (void)ShareManagementSteps::remove(this, m_sharing, *m_removingMember, lastMember, project);
}

void ShareManagementModel::cancelRemove()
{
    m_showRemoveConfirm = false;
    m_removingMember.reset();
    emit changed();
}

void ShareManagementModel::confirmStopSharingProject()
{
    m_showStopSharingProjectConfirm = false;
    if (!m_stopSharingProject) {
        emit changed();
        return;
    }
    // Copied before changed() goes out, since a listener that cancels would empty the optional.
    const Project project = *m_stopSharingProject;
    // Set before the step starts, because a QCoro task runs at once until it first suspends. A
    // step that finished without suspending would clear the id, and setting it afterwards would
    // leave the buttons disabled.
    m_unsharingProjectId = project.id;
    emit changed();
    (void)ShareManagementSteps::unshareProject(this, m_sharing, project);
}

void ShareManagementModel::cancelStopSharingProject()
{
    m_showStopSharingProjectConfirm = false;
    m_stopSharingProject.reset();
    emit changed();
}

void ShareManagementModel::confirmStopSharingInbox()
{
    m_showUnsharingInboxConfirm = false;
    // Marks the Inbox as busy before the step starts, which disables both buttons of its card.
    m_unsharingInbox = true;
    emit changed();
    (void)ShareManagementSteps::unshareInbox(this, m_sharing);
}

void ShareManagementModel::cancelStopSharingInbox()
{
    m_showUnsharingInboxConfirm = false;
    m_unsharingInbox = false;
    emit changed();
}

void ShareManagementModel::closeErrorAlert()
{
    if (!m_showErrorAlert)
        return;
    // The message itself stays in m_errorMessage until the next failure replaces it.
    m_showErrorAlert = false;
    emit changed();
}

// Holding a single id keeps at most one project card open: with A open, toggling B closes A, and
// toggling B again closes B. The Inbox card has its own flag and isn't affected.
void ShareManagementModel::toggleProject(const QString& projectId)
{
    if (m_expandedProjectId == projectId)
        m_expandedProjectId.reset();
    else
        m_expandedProjectId = projectId;
    emit changed();
}

void ShareManagementModel::toggleInbox()
{
    m_expandedInbox = !m_expandedInbox;
    emit changed();
}

// A shared project opens the friend picker at once. An unshared one is shared first, and the
// picker opens when that step succeeds. A call during another project's sharing or unsharing is
// dropped, not queued.
void ShareManagementModel::addUser(const Project& project)
{
    if (m_sharingProjectId || m_unsharingProjectId)
        return;
    if (project.isShared) {
        m_showingFriendPicker = project.id;
        emit changed();
        return;
    }
    m_sharingProjectId = project.id;
    emit changed();
    (void)ShareManagementSteps::shareProject(this, m_sharing, project);
}

void ShareManagementModel::askToStopSharing(const Project& project)
{
    if (m_unsharingProjectId)
        return;
    // Keeps a whole copy of the project, so confirming still has it if the store's lists change
    // meanwhile.
    m_stopSharingProject = project;
    m_showStopSharingProjectConfirm = true;
    emit changed();
}

void ShareManagementModel::addUserToInbox()
{
    if (m_sharingInbox || m_unsharingInbox)
        return;
    // Read from the store at the click, as the Inbox may have become shared since the card was
    // drawn. With no Inbox project the sharing step runs as for an unshared one.
    const std::optional<Project> inbox = m_store->personalInboxProject();
    if (inbox && inbox->isShared) {
        m_showingFriendPicker = inbox->id;
        emit changed();
        return;
    }
    m_sharingInbox = true;
    emit changed();
    (void)ShareManagementSteps::shareInbox(this, m_sharing);
}

void ShareManagementModel::askToStopSharingInbox()
{
    m_showUnsharingInboxConfirm = true;
    emit changed();
}

void ShareManagementModel::changePermissions(const QString& projectId, const QString& memberId,
                                             const SharingPermissions& permissions)
{
    (void)ShareManagementSteps::permissions(this, m_sharing, projectId, memberId, permissions);
}

// Prefers the sharing store's own sentence and uses `fallback` only if there is none. It emits
// nothing, so a caller must emit changed() afterwards for the alert to show.
void ShareManagementModel::fail(const QString& fallback)
{
    const std::optional<QString>& sentence = m_sharing->shareError();
    m_errorMessage = sentence ? *sentence : fallback;
    m_showErrorAlert = true;
}

} // namespace mk
