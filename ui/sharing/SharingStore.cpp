/*
 * Stands the SharingStore interface on the app's sharing service. Each operation picks one of the
 * service's parts (projects, unshare, membership or templates) and returns that part's task
 * directly, adding no state or error handling of its own. Sharing and unsharing also hand over the
 * record store, while the member operations do without it. Failure sentences live in the service's
 * context, and their changes come back through one signal connection.
 */
#include "ui/sharing/SharingStore.h"

#include "sharing/MembershipService.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/ShareContext.h"
#include "sharing/ShareService.h"
#include "sharing/TemplateSharingService.h"
#include "sharing/UnshareService.h"
#include "store/FirestoreService.h"

namespace mk {

// Keeps a pointer and a reference and owns neither, so both services have to outlive the calls
// made here. The store may be null as long as no operation that dereferences it is called.
FirestoreSharingStore::FirestoreSharingStore(FirestoreService* store, ShareService& share, QObject* parent)
    : SharingStore(parent), m_store(store), m_share(share)
{
    // Heard through the sharing service, as the screens heard it before they
    // had a door: whoever connected to the service first still hears first.
    connect(&m_share, &ShareService::shareErrorChanged, this, &SharingStore::shareErrorChanged);
}

std::shared_ptr<SharingStore> FirestoreSharingStore::over(FirestoreService* store, ShareService* share)
{
    // Only the sharing service is checked here. With a null store the result is still a usable
    // object, limited to the member operations.
    if (!share)
        return nullptr;
    return std::make_shared<FirestoreSharingStore>(store, *share);
}

std::optional<QString> FirestoreSharingStore::accountUidOf(const FirestoreService& store)
{
    return store.effectiveUid();
}

// Hands out a reference, so a caller that needs the sentence after a later change should take a
// copy.
const std::optional<QString>& FirestoreSharingStore::shareError() const
{
    return m_share.parts().context.shareError();
}

// Emits nothing here: a change is announced when the service's own signal arrives through the
// constructor's connection. Passing nullopt clears the sentence.
void FirestoreSharingStore::setShareError(std::optional<QString> sentence)
{
    m_share.parts().context.setShareError(std::move(sentence));
}

// Dereferences m_store at the call itself, before there is a task to await, so the store must not
// be null. The same holds for the Inbox, for unsharing, and for sharing or unsharing a template.
QCoro::Task<bool> FirestoreSharingStore::shareProject(Project project)
{
    return m_share.parts().projects.shareProject(std::move(project), *m_store);
}

QCoro::Task<bool> FirestoreSharingStore::sharePersonalInbox()
{
    return m_share.parts().projects.sharePersonalInbox(*m_store);
}

QCoro::Task<bool> FirestoreSharingStore::unshareProject(Project project)
{
    return m_share.parts().unshare.unshareProject(std::move(project), *m_store);
}

QCoro::Task<bool> FirestoreSharingStore::unsharePersonalInbox()
{
    return m_share.parts().unshare.unsharePersonalInbox(*m_store);
}

// Works from ids and never touches m_store, like the other member operations. The strings are
// taken by value and moved on, so the caller's own copies may go away while the task runs.
QCoro::Task<bool> FirestoreSharingStore::addMemberToProject(QString projectId, QString friendUserId, QString friendName,
                                                            std::optional<QString> friendEmail,
                                                            SharingPermissions permissions)
{
    return m_share.parts().membership.addMemberToProject(std::move(projectId), std::move(friendUserId),
                                                         std::move(friendName), std::move(friendEmail), permissions);
}

QCoro::Task<bool> FirestoreSharingStore::updateMemberPermissions(QString projectId, QString memberId,
                                                                 SharingPermissions permissions)
{
    return m_share.parts().membership.updateMemberPermissions(std::move(projectId), std::move(memberId), permissions);
}

QCoro::Task<bool> FirestoreSharingStore::removeMember(QString projectId, QString memberId)
{
    return m_share.parts().membership.removeMember(std::move(projectId), std::move(memberId));
}

// Takes no member id, unlike removeMember: the membership part is told only which project to
// leave.
QCoro::Task<bool> FirestoreSharingStore::leaveProject(QString projectId)
{
    return m_share.parts().membership.leaveProject(std::move(projectId));
}

QCoro::Task<bool> FirestoreSharingStore::shareTemplate(TaskTemplate sharedTemplate)
{
    return m_share.parts().templates.shareTemplate(std::move(sharedTemplate), *m_store);
}

// Takes the whole template, where removeMemberFromTemplate needs only the shared template's id.
// Neither uses m_store.
QCoro::Task<bool> FirestoreSharingStore::addMemberToTemplate(TaskTemplate sharedTemplate, QString friendUserId,
                                                             QString friendName, std::optional<QString> friendEmail,
                                                             SharingPermissions permissions)
{
    return m_share.parts().templates.addMemberToTemplate(std::move(sharedTemplate), std::move(friendUserId),
                                                         std::move(friendName), std::move(friendEmail), permissions);
}

QCoro::Task<bool> FirestoreSharingStore::removeMemberFromTemplate(QString sharedTemplateId, QString memberId)
{
    return m_share.parts().templates.removeMemberFromTemplate(std::move(sharedTemplateId), std::move(memberId));
}

QCoro::Task<bool> FirestoreSharingStore::unshareTemplate(TaskTemplate sharedTemplate)
{
    return m_share.parts().templates.unshareTemplate(std::move(sharedTemplate), *m_store);
}

// Returns the service and not this object, because the tasks come from the service's parts. A step
// tied to this object instead would end with the last screen holding it.
QObject* FirestoreSharingStore::operationsOwner() const
{
    return &m_share;
}

} // namespace mk
