// Builds the services of each domain over one shared context, and runs the
// launch's upkeep across them.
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

// Hands each sharing service the one shared context by reference, together with the services it
// builds on, and keeps them for as long as this object lives. The initialisers follow the member
// order in the header, so each reference passed on is to an object that exists already, and
// destruction runs in reverse with the context going last. The sentence for the user is kept in
// that context, and the accessors here only forward to it. At launch one reading of the stored
// projects feeds first the unfinished unshares and then the unfinished shares.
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
    // Operations leave their sentence in the context, so its signal is passed on for listeners
    // that hold only this object.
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

QCoro::Task<> ShareService::storeEmailForLookup()
{
    return m_directory->storeEmailForLookup();
}

QCoro::Task<> ShareService::resumeInterruptedMoves(FirestoreService& store)
{
    // Either object can be destroyed during an await. The guarded pointers turn null then, and
    // both are looked at before the service or the store is used again.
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

} // namespace mk
