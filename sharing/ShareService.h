#pragma once

#include "cloud/docdb/Error.h"
#include "models/FriendRequest.h"
#include "models/MKNote.h"
#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TaskTemplate.h"
#include "sharing/DirectoryProfile.h"
#include "sharing/ShareBackend.h"
#include "sharing/SharingParts.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mk {

class FirestoreService;
class ShareContext;
class DirectoryService;
class ProfileService;
class FriendRequestService;
class FriendshipService;
class ProjectSharingService;
class MembershipService;
class UnshareService;
class TemplateSharingService;

// Everything social the app does: one object over the services each domain
// of sharing has (see the folder's README), which share the signed-in
// identity and the sentence in shareError(). A screen that needs one domain
// alone reaches its service through parts(); the forwards below serve the
// screens not yet moved. Lives on
// the GUI thread; operations never throw: they answer a flag or a value and
// leave a sentence in shareError() when the user must see a failure. Holds
// no cache: each operation reads the signed-in identity and the documents
// afresh.
class ShareService : public QObject {
    Q_OBJECT
public:
    using Services = ShareBackend;
    using UserProfile = DirectoryProfile;

    explicit ShareService(Services services, QObject* parent = nullptr);
    // A service without a backend: every operation finds nobody signed in.
    explicit ShareService(QObject* parent = nullptr);
    ~ShareService() override;

    // The services, for the screens that reach one of them alone (see
    // SharingParts).
    const SharingParts& parts() const { return *m_parts; }

    const std::optional<QString>& shareError() const;
    // Screens clear the sentence before an operation whose failure they show.
    void setShareError(std::optional<QString> sentence);

    // The launch calls this after each sign-in: records the user's e-mail in
    // the lookup index so others can find the user by address.
    virtual QCoro::Task<> storeEmailForLookup();

    // Profile.
    QCoro::Task<std::optional<QString>> getDisplayName();
    QCoro::Task<> saveDisplayName(QString name);
    QCoro::Task<bool> needsDisplayName();

    // Requests and friendships.
    QCoro::Task<bool> acceptFriendRequest(FriendRequest request);
    QCoro::Task<> declineFriendRequest(FriendRequest request);
    QCoro::Task<bool> cancelFriendRequest(FriendRequest request);
    QCoro::Task<bool> removeFriend(QString friendshipId);

    // Shared projects. Sharing moves the project's tasks and notes into a
    // shared tree the caller owns; unsharing moves everything back and
    // removes every other member.
    QCoro::Task<bool> shareProject(Project project, FirestoreService& store);
    QCoro::Task<bool> unshareProject(Project project, FirestoreService& store);
    QCoro::Task<bool> unsharePersonalInbox(FirestoreService& store);
    // Shares the user's project-less tasks and notes as the project
    // "inbox_" + data uid, which friends can then be added to.
    QCoro::Task<bool> sharePersonalInbox(FirestoreService& store);
    // The launch calls this once the user's data is open: a share or unshare
    // (the Inbox's too) that was cut short is finished, so no project is left
    // with part of its tasks in the user's records and part in its tree.
    QCoro::Task<> resumeInterruptedMoves(FirestoreService& store);
    QCoro::Task<bool> addMemberToProject(QString projectId, QString friendUserId, QString friendName,
                                         std::optional<QString> friendEmail, SharingPermissions permissions);
    QCoro::Task<bool> updateMemberPermissions(QString projectId, QString memberId, SharingPermissions permissions);
    // Removes a member (also oneself); the owner is never removed.
    QCoro::Task<bool> removeMember(QString projectId, QString memberId);
    QCoro::Task<bool> leaveProject(QString projectId);

    // Shared templates stay in the owner's tree; a record beside it carries
    // a copy with the member list, and each member gets a reference.
    QCoro::Task<bool> shareTemplate(TaskTemplate sharedTemplate, FirestoreService& store);
    QCoro::Task<bool> addMemberToTemplate(TaskTemplate sharedTemplate, QString friendUserId, QString friendName,
                                          std::optional<QString> friendEmail, SharingPermissions permissions);
    QCoro::Task<bool> removeMemberFromTemplate(QString sharedTemplateId, QString memberId);
    QCoro::Task<bool> unshareTemplate(TaskTemplate sharedTemplate, FirestoreService& store);

    // Directory queries the request operations are built on; they never
    // write, never set shareError and turn a failed read into a neutral
    // answer.
    QCoro::Task<std::optional<UserProfile>> lookupUserProfile(QString userId);
    QCoro::Task<std::optional<QString>> findUserByEmail(QString email);
    QCoro::Task<bool> areFriends(QString otherUserId);
    QCoro::Task<bool> hasPendingRequest(QString otherUserId);
    QCoro::Task<bool> existingFriendshipExists(QString otherUserId);
    QCoro::Task<bool> targetAllowsNewFriends(QString userId);
    // What a new request records about its recipient: (display name, e-mail).
    QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>
    resolvedTargetIdentity(QString userId, std::optional<QString> fallbackEmail);

    // Identity helpers.
    QStringList myUserIds() const;
    bool isCurrentUserRecipient(const FriendRequest& request) const;
    bool isCurrentUserSender(const FriendRequest& request) const;
    static bool emailsMatch(const std::optional<QString>& a, const std::optional<QString>& b);
    // Eight characters drawn uniformly from "23456789ABCDEFGHJKMNPQRSTUVWXYZ"
    // with the system's secure random source.
    static QString generateCode();

    // The sentences shown for failed requests.
    static const QString& notSignedInMessage;
    static const QString& noEmailMessage;
    static const QString& selfByEmailMessage;
    static const QString& noAccountMessage;
    static const QString& invalidCodeMessage;
    static const QString& ownCodeMessage;
    static const QString& requestsOffMessage;
    static const QString& alreadyFriendsMessage;
    static const QString& alreadyPendingMessage;
    static const QString& noLongerPendingMessage;
    static const QString& notProjectOwnerMessage;
    static const QString& ownerCannotBeRemovedMessage;
    static const QString& notTemplateOwnerMessage;
    static const QString& onlyFriendsMessage;

signals:
    void shareErrorChanged();

private:
    // Declared in the order they are built: each service is built on those
    // before it, and they go away before the context they share.
    std::unique_ptr<ShareContext> m_context;
    std::unique_ptr<DirectoryService> m_directory;
    std::unique_ptr<ProfileService> m_profile;
    std::unique_ptr<FriendRequestService> m_requests;
    std::unique_ptr<FriendshipService> m_friendships;
    std::unique_ptr<ProjectSharingService> m_projects;
    std::unique_ptr<MembershipService> m_membership;
    std::unique_ptr<UnshareService> m_unshare;
    std::unique_ptr<TemplateSharingService> m_templates;
    std::unique_ptr<SharingParts> m_parts;
};

} // namespace mk
