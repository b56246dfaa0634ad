#include "store/FirestoreService.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/NotificationService.h"
#include "store/SharedPermissionsResolver.h"
#include "store/TaskMerging.h"

namespace mk {

FirestoreService::FirestoreService(Services services, QObject* parent)
    : QObject(parent),
      m_db(*services.db),
      m_auth(services.auth),
      m_identity(services.identity ? *services.identity : DataIdentity::shared()),
      m_settings(services.settings ? *services.settings : Settings::standard()),
      m_clock(services.clock ? *services.clock : Clock::system()),
      m_log(services.log ? *services.log : DiagnosticLog::shared()),
      m_paths(*services.db, [this] { return effectiveUid(); }),
      m_notifications(services.notifications ? *services.notifications : NotificationService::shared())
{
}

FirestoreService::~FirestoreService()
{
    // Registrations outlive their objects unless removed.
    ++m_listenGeneration;
    removeAllRegistrations();
}

std::optional<QString> FirestoreService::effectiveUid() const
{
    if (m_identity.effectiveDataUid())
        return m_identity.effectiveDataUid();
    if (m_auth)
        if (auto user = m_auth->currentUser())
            return user->uid;
    return std::nullopt;
}

std::optional<QString> FirestoreService::signedInDisplayName() const
{
    if (m_auth)
        if (auto user = m_auth->currentUser())
            return user->displayName;
    return std::nullopt;
}

void FirestoreService::log(int level, const QString& category, const QString& message)
{
    m_log.add(DiagnosticLog::Level(level), category, message);
}

void FirestoreService::logError(const QString& message, const docdb::Error& error)
{
    m_log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"), message,
              LoggedError{QStringLiteral("mk::docdb::Error"), error.toString()});
}

void FirestoreService::logWarn(const QString& message, const docdb::Error& error)
{
    m_log.add(DiagnosticLog::Level::Warn, QStringLiteral("sync"), message,
              LoggedError{QStringLiteral("mk::docdb::Error"), error.toString()});
}

// ---- derived state ----

QList<MKTask> FirestoreService::allTasksIncludingShared() const
{
    return TaskMerging::allTasksIncludingShared(m_tasks, m_sharedProjectTasks);
}

QList<ProjectGroup> FirestoreService::resolvedProjectGroups() const
{
    QList<ProjectGroup> out{ProjectGroup::default_()};
    out.append(m_projectGroups);
    return out;
}

QList<TemplateGroup> FirestoreService::resolvedTemplateGroups() const
{
    QList<TemplateGroup> out{TemplateGroup::default_()};
    out.append(m_templateGroups);
    return out;
}

std::optional<SharingPermissions> FirestoreService::resolvedSharedPermissions(const Project& project) const
{
    return SharedPermissionsResolver::resolve(project, effectiveUid());
}

// ---- project views ----

QList<Project> FirestoreService::sharedInboxProjects() const
{
    QList<Project> out;
    for (const Project& p : m_projects)
        if (p.isSharedInbox)
            out.append(p);
    return out;
}

std::optional<Project> FirestoreService::personalInboxProject() const
{
    for (const Project& p : m_projects)
        if (p.isPersonalInbox)
            return p;
    return std::nullopt;
}

QList<Project> FirestoreService::regularProjects() const
{
    QList<Project> out;
    for (const Project& p : m_projects)
        if (!p.isSharedInbox && !p.isPersonalInbox && !p.isDeleted)
            out.append(p);
    return out;
}

// ---- template rights ----

std::optional<QString> FirestoreService::sharedTemplateId(const TaskTemplate& t) const
{
    if (t.sharedTemplateId)
        return t.sharedTemplateId;
    if (m_sharedTemplateDetails.contains(t.id))
        return t.id;
    return std::nullopt;
}

std::optional<QString> FirestoreService::templateOwnerId(const TaskTemplate& t) const
{
    if (auto tid = sharedTemplateId(t)) {
        auto it = m_sharedTemplateDetails.constFind(*tid);
        if (it != m_sharedTemplateDetails.constEnd() && it->ownerId)
            return it->ownerId;
    }
    return t.ownerId;
}

std::optional<QString> FirestoreService::templateOwnerName(const TaskTemplate& t) const
{
    if (auto tid = sharedTemplateId(t)) {
        auto it = m_sharedTemplateDetails.constFind(*tid);
        if (it != m_sharedTemplateDetails.constEnd() && it->ownerName)
            return it->ownerName;
    }
    return t.ownerName;
}

QList<SharedProjectMember> FirestoreService::templateMembers(const TaskTemplate& t) const
{
    if (auto tid = sharedTemplateId(t))
        return m_sharedTemplateMembers.value(*tid);
    return {};
}

bool FirestoreService::isTemplateOwner(const TaskTemplate& t) const
{
    const auto uid = effectiveUid();
    if (!uid)
        return false;
    const auto owner = templateOwnerId(t);
    return owner && *owner == *uid;
}

std::optional<Project> FirestoreService::project(const TaskTemplate& t) const
{
    if (!t.projectId)
        return std::nullopt;
    for (const Project& p : m_projects)
        if (p.id == *t.projectId)
            return p;
    return std::nullopt;
}

bool FirestoreService::canManageTemplate(const TaskTemplate& t) const
{
    const auto tid = sharedTemplateId(t);
    if (!tid) {
        if (auto p = project(t)) {
            const auto permissions = resolvedSharedPermissions(*p);
            return permissions && permissions->canEdit;
        }
        return !t.projectId;
    }
    if (isTemplateOwner(t))
        return true;
    auto it = m_sharedTemplateMembers.constFind(*tid);
    if (it == m_sharedTemplateMembers.constEnd())
        return false;
    const auto uid = effectiveUid();
    if (!uid)
        return false;
    for (const SharedProjectMember& member : *it)
        if (member.userId == *uid)
            return member.permissions.canEdit;
    return false;
}

// ---- publishing ----

void FirestoreService::setPermissionError(std::optional<QString> sentence)
{
    m_permissionError = std::move(sentence);
    emit permissionErrorChanged();
}

#define MK_PUBLISH(setter, field, signal)                                                                              \
    void FirestoreService::setter(decltype(field) v)                                                                  \
    {                                                                                                                  \
        field = std::move(v);                                                                                          \
        emit signal();                                                                                                 \
    }

MK_PUBLISH(setTasks, m_tasks, tasksChanged)
MK_PUBLISH(setDeletedTasks, m_deletedTasks, deletedTasksChanged)
MK_PUBLISH(setProjects, m_projects, projectsChanged)
MK_PUBLISH(setDeletedProjects, m_deletedProjects, deletedProjectsChanged)
MK_PUBLISH(setSharedProjectTasks, m_sharedProjectTasks, sharedProjectTasksChanged)
MK_PUBLISH(setHasLoadedInitialData, m_hasLoadedInitialData, hasLoadedInitialDataChanged)
MK_PUBLISH(setStreakData, m_streakData, streakDataChanged)
MK_PUBLISH(setStatsData, m_statsData, statsDataChanged)
MK_PUBLISH(setNotes, m_notes, notesChanged)
MK_PUBLISH(setSharedProjectNotes, m_sharedProjectNotes, sharedProjectNotesChanged)
MK_PUBLISH(setTemplates, m_templates, templatesChanged)
MK_PUBLISH(setDeletedTemplates, m_deletedTemplates, deletedTemplatesChanged)
MK_PUBLISH(setSharedProjectTemplates, m_sharedProjectTemplates, sharedProjectTemplatesChanged)
MK_PUBLISH(setIncomingSharedTemplates, m_incomingSharedTemplates, incomingSharedTemplatesChanged)
MK_PUBLISH(setSharedTemplateDetails, m_sharedTemplateDetails, sharedTemplateDetailsChanged)
MK_PUBLISH(setSharedTemplateMembers, m_sharedTemplateMembers, sharedTemplateMembersChanged)
MK_PUBLISH(setProjectGroups, m_projectGroups, projectGroupsChanged)
MK_PUBLISH(setTemplateGroups, m_templateGroups, templateGroupsChanged)
MK_PUBLISH(setFriends, m_friends, friendsChanged)
MK_PUBLISH(setPendingFriendRequests, m_pendingFriendRequests, pendingFriendRequestsChanged)
MK_PUBLISH(setOutgoingFriendRequests, m_outgoingFriendRequests, outgoingFriendRequestsChanged)

#undef MK_PUBLISH

} // namespace mk
