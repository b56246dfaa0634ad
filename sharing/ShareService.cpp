// The facade the screens hold: builds the services of each domain over one
// shared context and hands each call to the service that owns it.
#include "sharing/ShareService.h"

#include <QPointer>

#include "sharing/DirectoryService.h"
#include "sharing/FriendRequestService.h"
#include "sharing/FriendshipService.h"
#include "sharing/MembershipService.h"
#include "sharing/ProfileService.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/ShareContext.h"
#include "sharing/TemplateSharingService.h"
#include "sharing/UnshareService.h"
#include "store/FirestoreService.h"

namespace mk {

// References bound to each owner's own sentence: the screens and tests name
// them here, the services where they refuse.
const QString& ShareService::notSignedInMessage = ShareContext::notSignedInMessage;
const QString& ShareService::noEmailMessage = FriendRequestService::noEmailMessage;
const QString& ShareService::selfByEmailMessage = FriendRequestService::selfByEmailMessage;
const QString& ShareService::noAccountMessage = FriendRequestService::noAccountMessage;
const QString& ShareService::invalidCodeMessage = FriendRequestService::invalidCodeMessage;
const QString& ShareService::ownCodeMessage = FriendRequestService::ownCodeMessage;
const QString& ShareService::requestsOffMessage = FriendRequestService::requestsOffMessage;
const QString& ShareService::alreadyFriendsMessage = FriendRequestService::alreadyFriendsMessage;
const QString& ShareService::alreadyPendingMessage = FriendRequestService::alreadyPendingMessage;
const QString& ShareService::noLongerPendingMessage = FriendshipService::noLongerPendingMessage;
const QString& ShareService::notProjectOwnerMessage = ProjectSharingService::notProjectOwnerMessage;
const QString& ShareService::ownerCannotBeRemovedMessage = MembershipService::ownerCannotBeRemovedMessage;
const QString& ShareService::notTemplateOwnerMessage = TemplateSharingService::notTemplateOwnerMessage;
const QString& ShareService::onlyFriendsMessage = TemplateSharingService::onlyFriendsMessage;

ShareService::ShareService(Services services, QObject* parent)
    : QObject(parent),
      m_context(std::make_unique<ShareContext>(std::move(services))),
      m_directory(std::make_unique<DirectoryService>(*m_context)),
      m_profile(std::make_unique<ProfileService>(*m_context, *m_directory)),
      m_requests(std::make_unique<FriendRequestService>(*m_context, *m_directory, *m_profile)),
      m_friendships(std::make_unique<FriendshipService>(*m_context, *m_directory, *m_profile)),
      m_projects(std::make_unique<ProjectSharingService>(*m_context, *m_profile)),
      m_membership(std::make_unique<MembershipService>(*m_context)),
      m_unshare(std::make_unique<UnshareService>(*m_context, *m_membership)),
      m_templates(std::make_unique<TemplateSharingService>(*m_context, *m_profile)),
      m_parts(
          std::make_unique<SharingParts>(SharingParts{*m_context, *m_directory, *m_profile, *m_requests, *m_friendships,
                                                      *m_projects, *m_membership, *m_unshare, *m_templates}))
{
    connect(m_context.get(), &ShareContext::shareErrorChanged, this, &ShareService::shareErrorChanged);
}

ShareService::ShareService(QObject* parent) : ShareService(Services{}, parent) {}

ShareService::~ShareService() = default;

const std::optional<QString>& ShareService::shareError() const
{
    return m_context->shareError();
}

void ShareService::setShareError(std::optional<QString> sentence)
{
    m_context->setShareError(std::move(sentence));
}

QStringList ShareService::myUserIds() const
{
    return m_context->myUserIds();
}

bool ShareService::isCurrentUserRecipient(const FriendRequest& request) const
{
    return m_context->isCurrentUserRecipient(request);
}

bool ShareService::isCurrentUserSender(const FriendRequest& request) const
{
    return m_context->isCurrentUserSender(request);
}

bool ShareService::emailsMatch(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return ShareContext::emailsMatch(a, b);
}

QString ShareService::generateCode()
{
    return ProfileService::generateCode();
}

QCoro::Task<> ShareService::storeEmailForLookup()
{
    return m_directory->storeEmailForLookup();
}

QCoro::Task<std::optional<QString>> ShareService::getDisplayName()
{
    return m_profile->getDisplayName();
}

QCoro::Task<> ShareService::saveDisplayName(QString name)
{
    return m_profile->saveDisplayName(std::move(name));
}

QCoro::Task<bool> ShareService::needsDisplayName()
{
    return m_profile->needsDisplayName();
}

QCoro::Task<bool> ShareService::acceptFriendRequest(FriendRequest request)
{
    return m_friendships->acceptFriendRequest(std::move(request));
}

QCoro::Task<> ShareService::declineFriendRequest(FriendRequest request)
{
    return m_friendships->declineFriendRequest(std::move(request));
}

QCoro::Task<bool> ShareService::cancelFriendRequest(FriendRequest request)
{
    return m_friendships->cancelFriendRequest(std::move(request));
}

QCoro::Task<bool> ShareService::removeFriend(QString friendshipId)
{
    return m_friendships->removeFriend(std::move(friendshipId));
}

QCoro::Task<bool> ShareService::shareProject(Project project, FirestoreService& store)
{
    return m_projects->shareProject(std::move(project), store);
}

QCoro::Task<bool> ShareService::sharePersonalInbox(FirestoreService& store)
{
    return m_projects->sharePersonalInbox(store);
}

QCoro::Task<> ShareService::resumeInterruptedMoves(FirestoreService& store)
{
    QPointer<ShareService> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    QCoro::Task<std::optional<QList<ShareDomain::StoredProject>>> reading = m_unshare->storedProjects(store);
    const auto records = co_await std::move(reading);
    if (!self || !storeAlive || !records)
        co_return;
    // One reading serves both: an unshare finished here leaves neither a
    // record marked shared nor a tree, so the shares' pass passes it by.
    QCoro::Task<> unsharing = m_unshare->resumeCutUnshares(*records, store);
    co_await std::move(unsharing);
    if (!self || !storeAlive)
        co_return;
    QCoro::Task<> sharing = m_projects->resumeCutShares(*records, store);
    co_await std::move(sharing);
}

QCoro::Task<bool> ShareService::unshareProject(Project project, FirestoreService& store)
{
    return m_unshare->unshareProject(std::move(project), store);
}

QCoro::Task<bool> ShareService::unsharePersonalInbox(FirestoreService& store)
{
    return m_unshare->unsharePersonalInbox(store);
}

QCoro::Task<bool> ShareService::addMemberToProject(QString projectId, QString friendUserId, QString friendName,
                                                   std::optional<QString> friendEmail, SharingPermissions permissions)
{
    return m_membership->addMemberToProject(std::move(projectId), std::move(friendUserId), std::move(friendName),
                                            std::move(friendEmail), permissions);
}

QCoro::Task<bool> ShareService::updateMemberPermissions(QString projectId, QString memberId,
                                                        SharingPermissions permissions)
{
    return m_membership->updateMemberPermissions(std::move(projectId), std::move(memberId), permissions);
}

QCoro::Task<bool> ShareService::removeMember(QString projectId, QString memberId)
{
    return m_membership->removeMember(std::move(projectId), std::move(memberId));
}

QCoro::Task<bool> ShareService::leaveProject(QString projectId)
{
    return m_membership->leaveProject(std::move(projectId));
}

QCoro::Task<bool> ShareService::shareTemplate(TaskTemplate sharedTemplate, FirestoreService& store)
{
    return m_templates->shareTemplate(std::move(sharedTemplate), store);
}

QCoro::Task<bool> ShareService::addMemberToTemplate(TaskTemplate sharedTemplate, QString friendUserId,
                                                    QString friendName, std::optional<QString> friendEmail,
                                                    SharingPermissions permissions)
{
    return m_templates->addMemberToTemplate(std::move(sharedTemplate), std::move(friendUserId), std::move(friendName),
                                            std::move(friendEmail), permissions);
}

QCoro::Task<bool> ShareService::removeMemberFromTemplate(QString sharedTemplateId, QString memberId)
{
    return m_templates->removeMemberFromTemplate(std::move(sharedTemplateId), std::move(memberId));
}

QCoro::Task<bool> ShareService::unshareTemplate(TaskTemplate sharedTemplate, FirestoreService& store)
{
    return m_templates->unshareTemplate(std::move(sharedTemplate), store);
}

QCoro::Task<std::optional<ShareService::UserProfile>> ShareService::lookupUserProfile(QString userId)
{
    return m_directory->lookupUserProfile(std::move(userId));
}

QCoro::Task<std::optional<QString>> ShareService::findUserByEmail(QString email)
{
    return m_directory->findUserByEmail(std::move(email));
}

QCoro::Task<bool> ShareService::areFriends(QString otherUserId)
{
    return m_directory->areFriends(std::move(otherUserId));
}

QCoro::Task<bool> ShareService::hasPendingRequest(QString otherUserId)
{
    return m_directory->hasPendingRequest(std::move(otherUserId));
}

QCoro::Task<bool> ShareService::existingFriendshipExists(QString otherUserId)
{
    return m_directory->existingFriendshipExists(std::move(otherUserId));
}

QCoro::Task<bool> ShareService::targetAllowsNewFriends(QString userId)
{
    return m_profile->targetAllowsNewFriends(std::move(userId));
}

QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>
ShareService::resolvedTargetIdentity(QString userId, std::optional<QString> fallbackEmail)
{
    return m_directory->resolvedTargetIdentity(std::move(userId), std::move(fallbackEmail));
}

} // namespace mk
