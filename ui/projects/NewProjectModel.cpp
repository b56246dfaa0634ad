/*
 * Runs the new-project flow as a two-step state machine that a view reads again on changed(). Step
 * 1 collects the details, and createProject() writes the record and moves to step 2, where friends
 * are added one at a time. Adding runs in coroutines that may outlive the model; they report back
 * through afterShare() and afterAdd(). `m_createdProject` links the steps: once set, another
 * Create updates that record, and sharing works from it.
 */
#include "ui/projects/NewProjectModel.h"

#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/ProjectAppearance.h"
#include "ui/components/SystemColors.h"
#include "ui/projects/ProjectGroupChoices.h"
#include "ui/projects/ProjectsStore.h"
#include "ui/sharing/SharingStore.h"
#include "ui/theme/HexColor.h"

#include <QPointer>

namespace mk {

NewProjectModel::NewProjectModel(const Services& services, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_store(services.store ? new FirestoreProjectsStore(*services.store, this) : nullptr),
      m_sharing(FirestoreSharingStore::over(services.store, services.share)),
      m_customColor(systemColors::blue())
{
    // A project the disk refused was never made: the form comes back with
    // what was typed, so nothing of it is lost and Create can be tried again.
    if (m_store)
        connect(m_store, &ProjectsStore::projectNotStored, this, [this](const QString& projectId) {
            // The signal may name some other project. For ours, dropping the record makes the next
            // createProject() take the adding branch with a fresh id, not update a project that
            // was never stored.
            if (!m_createdProject || m_createdProject->id != projectId)
                return;
            m_createdProject.reset();
            m_step = 1;
            emit changed();
        });
}

const Clock& NewProjectModel::clock() const
{
    return Clock::orSystem(m_services.clock);
}

void NewProjectModel::setProjectName(const QString& name)
{
    if (m_projectName == name)
        return;
    m_projectName = name;
    emit changed();
}

void NewProjectModel::setSelectedIcon(const QString& icon)
{
    m_selectedIcon = icon;
    emit changed();
}

void NewProjectModel::setSelectedColor(std::optional<QString> color)
{
    m_selectedColor = std::move(color);
    emit changed();
}

void NewProjectModel::setCustomColor(const QColor& color)
{
    // rgb() leaves alpha out, so a colour differing in alpha alone counts as unchanged and the
    // present selection stays.
    if (color.rgb() == m_customColor.rgb())
        return;
    m_customColor = color;
    m_selectedColor = colorToHex(color);
    emit changed();
}

void NewProjectModel::setSelectedGroupId(std::optional<QString> id)
{
    m_selectedGroupId = std::move(id);
    emit changed();
}

bool NewProjectModel::canCreate() const
{
    return !TextUtil::trimmedWhitespaces(m_projectName).isEmpty() && !m_isCreating;
}

QString NewProjectModel::title() const
{
    return m_step == 1 ? QStringLiteral("New Project") : QStringLiteral("Share Project");
}

QStringList NewProjectModel::suggestedIcons() const
{
    return ProjectAppearance::suggestedIcons(m_projectName);
}

bool NewProjectModel::showsGroupSection() const
{
    return ProjectGroupChoices::shown(store().resolvedProjectGroups());
}

QList<std::pair<std::optional<QString>, QString>> NewProjectModel::groupChoices() const
{
    return ProjectGroupChoices::choices(store().resolvedProjectGroups());
}

void NewProjectModel::createProject()
{
    const QString name = TextUtil::trimmedWhitespaces(m_projectName);
    if (name.isEmpty())
        return;
    m_isCreating = true;
    const std::optional<QString> groupId = m_selectedGroupId ? ProjectGroup::storedGroupId(*m_selectedGroupId)
                                                             : std::nullopt;
    Project project;
    if (m_createdProject) {
        // Back, then Create again: the stored record carries what the store
        // and the sharing service filled in (owner, members), which a copy
        // of our own first version lacks and a whole-document write would
        // wipe.
        project = *m_createdProject;
        // If the store's list lacks the project, the copy kept from the last Create stands.
        for (const Project& stored : store().projects())
            if (stored.id == m_createdProject->id)
                project = stored;
        project.name = name;
        project.icon = m_selectedIcon;
        project.color = m_selectedColor;
        project.groupId = groupId;
        store().updateProject(project);
    } else {
        const Timestamp now = clock().now();
        project.id = Uuid::randomString();
        project.name = name;
        project.icon = m_selectedIcon;
        project.color = m_selectedColor;
        // The count is the next free number when numbering runs from 0: with three projects at 0,
        // 1 and 2, the new one gets 3.
        project.sortOrder = store().projects().size();
        project.defaultView = ProjectViewMode::list;
        project.kanbanColumns = Project::defaultKanbanColumns();
        project.createdAt = now;
        project.updatedAt = now;
        project.groupId = groupId;
        store().addProject(project);
    }
    // Set before changed() goes out, so a listener that sees step 2 also finds the project to
    // share.
    m_createdProject = project;
    m_isCreating = false;
    m_step = 2;
    emit changed();
}

void NewProjectModel::goBack()
{
    // `m_createdProject` is kept on purpose of the flow: the next Create then edits the same
    // record where it would otherwise add a second project.
    m_step = 1;
    emit changed();
}

QString NewProjectModel::shownProjectName() const
{
    return m_createdProject ? m_createdProject->name : m_projectName;
}

bool NewProjectModel::canAdd(const Friend& f) const
{
    return !isAdded(f) && !m_addingFriendId;
}

// The add of one friend. It holds what it needs by value, so closing the
// sheet stops neither the share nor the member call after it, nor the pause
// between them (timed against the sharing service, not the sheet); it
// touches the model only while the model is still there.
struct NewProjectSteps {
    using Model = QPointer<NewProjectModel>;
    using Sharing = std::shared_ptr<SharingStore>;

    // Parameters are values because a coroutine copies those into its frame; a reference could
    // dangle once addFriendToProject() has returned at the first suspension.
    static QCoro::Task<> shareThenAdd(Model model, Sharing share, DelayScheduler* pause, Project project, Friend f)
    {
        QCoro::Task<bool> sharing = share->shareProject(project);
        const bool shared = co_await std::move(sharing);
        // The model may have gone while the call was pending, hence the check after co_await. It
        // is told of a failure too, before the return below, since afterShare() is what frees the
        // rows again.
        if (model)
            model->afterShare(project, shared);
        if (!shared)
            co_return;
        DelayScheduler& scheduler = DelayScheduler::orEventLoop(pause);
        // The lambda's copy of `share` keeps the sharing service alive through the pause, and the
        // guarded model pointer turns null if the sheet closes meanwhile.
        scheduler.after(NewProjectModel::kShareSettleMs, share->operationsOwner(),
                        [model, share, projectId = project.id, f] { (void)add(model, share, projectId, f); });
    }

    static QCoro::Task<> add(Model model, Sharing share, QString projectId, Friend f)
    {
        QCoro::Task<bool> adding = share->addMemberToProject(projectId, f.userId, f.displayName, f.email,
                                                             SharingPermissions::all());
        const bool added = co_await std::move(adding);
        if (model)
            model->afterAdd(f, added);
    }
};

void NewProjectModel::addFriendToProject(const Friend& f)
{
    if (!m_createdProject || !m_sharing || !canAdd(f))
        return;
    const Project project = *m_createdProject;
    m_sharing->setShareError(std::nullopt);
    // Set before changed() so that rows redrawn by it already read as waiting. It stays set until
    // afterAdd(), or until afterShare() reports a failure.
    m_addingFriendId = f.userId;
    emit changed();
    // A project already shared skips the share and the pause, so a second friend goes straight to
    // the add. The returned tasks can be dropped: a QCoro coroutine runs on without its task
    // object.
    if (project.isShared)
        (void)NewProjectSteps::add(this, m_sharing, project.id, f);
    else
        (void)NewProjectSteps::shareThenAdd(this, m_sharing, m_services.scheduler, project, f);
}

void NewProjectModel::afterShare(const Project& project, bool shared)
{
    if (!shared) {
        m_addingFriendId.reset();
        emit changed();
        return;
    }
    // On success the adding id is left alone, since the add itself still follows. The record is
    // refreshed from the store's list where possible, to pick up what sharing filled in.
    Project now = project;
    for (const Project& stored : store().projects())
        if (stored.id == project.id) {
            now = stored;
            break;
        }
    // Set by hand because the listed record may not say so yet; without it the next friend would
    // trigger a second share.
    now.isShared = true;
    m_createdProject = now;
    emit changed();
}

void NewProjectModel::afterAdd(const Friend& f, bool added)
{
    // Cleared whatever the outcome: after a failure the friend is not in the set, so the row can
    // be tried again.
    m_addingFriendId.reset();
    if (added)
        m_selectedFriendIds.insert(f.userId);
    emit changed();
}

QString NewProjectModel::footerText() const
{
    const qsizetype n = m_selectedFriendIds.size();
    return TextUtil::counted(n, QStringLiteral("friend"), QStringLiteral("friends")) +
           QStringLiteral(" added with full permissions.");
}

} // namespace mk
