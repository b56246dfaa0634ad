// Sending friend requests, by e-mail or by friend code.
#include "sharing/FriendRequestService.h"

#include "sharing/DirectoryService.h"
#include "sharing/ProfileService.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "platform/Uuid.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

namespace {

// Turns a typed address or friend code into a pending request document in the store. Both entry
// points first settle who is sending, then find the recipient's id, refuse the caller's own
// account, and ask about the recipient's switch and any existing tie before one shared writer
// stores the request. The first failed check ends the send and has set the sentence to show. The
// helpers wait on other services, so each watches through a QPointer whether this service still
// exists; a false or empty result tells the caller to stop without touching its members.
const QString kFailedToSend = QStringLiteral("Failed to send friend request: ");

} // namespace

const QString FriendRequestService::noEmailMessage = QStringLiteral(
    "We couldn't confirm your account email yet. Reopen Marrowick (or sign out and back in) and try again.");
const QString FriendRequestService::selfByEmailMessage = QStringLiteral("You can't add yourself as a friend.");
const QString FriendRequestService::noAccountMessage = QStringLiteral(
    "No account found for that email. They may have signed up differently \u2014 try their friend code instead.");
// Covers a code that cannot name a document, a code with no document and a code document without a
// usable user id; the user reads the same sentence for all three.
const QString FriendRequestService::invalidCodeMessage = QStringLiteral(
    "Invalid friend code. Double-check the code and try again.");
const QString FriendRequestService::ownCodeMessage = QStringLiteral("That's your own friend code.");
const QString FriendRequestService::requestsOffMessage = QStringLiteral("This user has turned off friend requests.");
const QString FriendRequestService::alreadyFriendsMessage = QStringLiteral("You're already friends with this person.");
const QString FriendRequestService::alreadyPendingMessage = QStringLiteral("A friend request is already pending.");

FriendRequestService::FriendRequestService(ShareContext& context, DirectoryService& directory, ProfileService& profile)
    : ShareDomain(context), m_directory(directory), m_profile(profile)
{
}

QCoro::Task<std::optional<FriendRequestService::RequestSender>> FriendRequestService::requestSender(QString operation)
{
    // The uid is read once here and not again after the wait, so the request goes out under the id
    // that started it.
    const auto uid = effectiveUid();
    if (!uid) {
        setShareError(ShareContext::notSignedInMessage);
        co_return std::nullopt;
    }
    QPointer<FriendRequestService> self(this);
    QCoro::Task<std::optional<QString>> resolving = resolvedCurrentUserEmail();
    const std::optional<QString> ownEmail = co_await std::move(resolving);
    if (!self)
        co_return std::nullopt;
    // The request document carries the sender's address, so without one the send stops before any
    // directory look-up.
    if (!ownEmail) {
        setShareError(noEmailMessage);
        warn(operation + QStringLiteral(" blocked: no verified email on token (#373)"));
        co_return std::nullopt;
    }
    co_return RequestSender{*uid, *ownEmail};
}

QCoro::Task<bool> FriendRequestService::targetTakesRequests(QString target)
{
    QPointer<FriendRequestService> self(this);
    QCoro::Task<bool> asking = m_profile.targetAllowsNewFriends(target);
    const bool allows = co_await std::move(asking);
    if (!self)
        co_return false;
    if (!allows)
        setShareError(requestsOffMessage);
    co_return allows;
}

// Friendship is asked before a pending request, so when both hold the user reads that they are
// already friends. The directory's look-ups set no sentence themselves, which is why each refusal
// sets one here.
QCoro::Task<bool> FriendRequestService::noTieYet(QString target)
{
    QPointer<FriendRequestService> self(this);
    QCoro::Task<bool> checkingFriends = m_directory.areFriends(target);
    const bool friends = co_await std::move(checkingFriends);
    if (!self)
        co_return false;
    if (friends) {
        setShareError(alreadyFriendsMessage);
        co_return false;
    }
    QCoro::Task<bool> checkingPending = m_directory.hasPendingRequest(target);
    const bool pending = co_await std::move(checkingPending);
    if (!self)
        co_return false;
    if (pending) {
        setShareError(alreadyPendingMessage);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> FriendRequestService::sendFriendRequestByEmail(QString typed)
{
    QCoro::Task<std::optional<RequestSender>> starting = requestSender(QStringLiteral("sendFriendRequestByEmail"));
    const std::optional<RequestSender> sender = co_await std::move(starting);
    // requestSender has already set the sentence unless the service is gone, so nothing of this
    // object may be used before the return.
    if (!sender)
        co_return false;
    QPointer<FriendRequestService> self(this);
    const QString email = TextUtil::trimmedWhitespacesAndNewlines(typed).toLower();
    // Catches the plain case without a directory look-up; an own account found under a different
    // address is caught by id further down.
    if (email == sender->email) {
        setShareError(selfByEmailMessage);
        co_return false;
    }
    QCoro::Task<std::optional<QString>> finding = m_directory.findUserByEmail(email);
    const std::optional<QString> target = co_await std::move(finding);
    if (!self)
        co_return false;
    // A stored id that cannot be a path segment is treated as no account, because it would go on
    // to be looked up and stored as the recipient.
    if (!target || !StorePaths::isValidSegment(*target)) {
        setShareError(noAccountMessage);
        co_return false;
    }
    // Another address or a legacy id of the caller's own account.
    if (myUserIds().contains(*target) || *target == sender->uid) {
        setShareError(selfByEmailMessage);
        co_return false;
    }
    // The switch comes before the tie check here and after it in the code path. A friend who has
    // turned requests off is thus answered with requestsOffMessage here and alreadyFriendsMessage
    // there.
    QCoro::Task<bool> asking = targetTakesRequests(*target);
    if (!co_await std::move(asking))
        co_return false;
    QCoro::Task<bool> checking = noTieYet(*target);
    if (!co_await std::move(checking))
        co_return false;
    // The typed address goes along as the recipient's fallback address; the code path has none to
    // give.
    QCoro::Task<bool> writing = writeNewRequest(sender->uid, sender->email, *target, email,
                                                QStringLiteral("sendFriendRequestByEmail Firestore write failed"));
    co_return co_await std::move(writing);
}

QCoro::Task<bool> FriendRequestService::sendFriendRequestByCode(QString typed)
{
    QCoro::Task<std::optional<RequestSender>> starting = requestSender(QStringLiteral("sendFriendRequestByCode"));
    const std::optional<RequestSender> sender = co_await std::move(starting);
    if (!sender)
        co_return false;
    // Spaces and tabs only: a code with a line break names no document.
    const QString code = TextUtil::trimmedWhitespaces(typed.toUpper());
    // Checked before the read because the code itself is the document's name: a typed " ab12 " is
    // looked up as AB12.
    if (!StorePaths::isValidSegment(code)) {
        setShareError(invalidCodeMessage);
        co_return false;
    }
    QPointer<FriendRequestService> self(this);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = paths().friendCodes().document(code).get();
    const auto found = co_await std::move(reading);
    if (!self)
        co_return false;
    if (!found.ok()) {
        setShareError(kFailedToSend + found.error().message);
        warn(QStringLiteral("sendFriendRequestByCode Firestore write failed"), found.error());
        co_return false;
    }
    // A missing document, a missing field and a field that is not a string all end as a null
    // target. The pointers lead into the snapshot, so found has to stay alive while they are used.
    const docdb::Value* userValue = found->exists() ? found->value(QStringLiteral("userId")) : nullptr;
    const QString* target = userValue ? userValue->asString() : nullptr;
    if (!target || !StorePaths::isValidSegment(*target)) {
        setShareError(invalidCodeMessage);
        co_return false;
    }
    const QString targetUid = *target;
    if (targetUid == sender->uid || myUserIds().contains(targetUid)) {
        setShareError(ownCodeMessage);
        co_return false;
    }
    QCoro::Task<bool> checking = noTieYet(targetUid);
    if (!co_await std::move(checking))
        co_return false;
    // The switch is asked where the access rules read it, the recipient's
    // profile: the code document's copy may lag behind it, and a request
    // let through here would only meet a bare permission error.
    QCoro::Task<bool> asking = targetTakesRequests(targetUid);
    if (!co_await std::move(asking))
        co_return false;
    QCoro::Task<bool> writing = writeNewRequest(sender->uid, sender->email, targetUid, std::nullopt,
                                                QStringLiteral("sendFriendRequestByCode Firestore write failed"));
    co_return co_await std::move(writing);
}

QCoro::Task<bool> FriendRequestService::writeNewRequest(QString uid, QString ownEmail, QString targetUid,
                                                        std::optional<QString> fallbackEmail, QString failureLog)
{
    QPointer<FriendRequestService> self(this);
    QCoro::Task<std::optional<QString>> naming = m_profile.getDisplayName();
    const std::optional<QString> myName = co_await std::move(naming);
    if (!self)
        co_return false;
    QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> resolving =
        m_directory.resolvedTargetIdentity(targetUid, fallbackEmail);
    const auto [targetName, targetEmail] = co_await std::move(resolving);
    if (!self)
        co_return false;

    FriendRequest request;
    // The same random id is the document's name and its id field, which lets FriendshipService
    // reach the document from a FriendRequest alone.
    request.id = Uuid::randomString();
    request.fromUserId = uid;
    request.fromDisplayName = myName.value_or(QStringLiteral("Unknown"));
    request.fromEmail = ownEmail;
    request.toUserId = targetUid;
    // May be absent; accepting the request fills in the recipient's name and address when they are
    // known.
    request.toDisplayName = targetName;
    request.toEmail = targetEmail;
    // Accepting and declining both go through only while the stored status is pending.
    request.status = FriendRequestStatus::pending;
    request.createdAt = clock().now();

    const QString line = failureLog;
    QCoro::Task<bool> writing = landed(paths().friendRequests().document(request.id).set(request.toFirestoreData()),
                                       [this, line](const docdb::Error& error) {
                                           setShareError(kFailedToSend + error.message);
                                           warn(line, error);
                                       });
    co_return co_await std::move(writing);
}

} // namespace mk
