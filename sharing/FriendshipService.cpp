// Answering friend requests and ending friendships.
#include "sharing/FriendshipService.h"

#include "sharing/DirectoryService.h"
#include "sharing/ProfileService.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/functions/Functions.h"
#include "models/Friend.h"
#include "platform/Clock.h"
#include "store/FriendRequestMerging.h"
#include "store/StorePaths.h"

#include <QPointer>
#include <memory>

namespace mk {

namespace {

// Moves stored friend requests from pending to their final states and takes friendships apart
// again. Accepting and declining re-read the request inside a transaction, so the stored status
// decides and not the copy the caller holds; cancelling deletes the request, and removing deletes
// the friendship and then marks its accepted requests. The shared inbox is made and deleted by
// cloud functions called after the store has changed, and a failure there is only logged. After
// every wait the code checks that the service still exists, since its members may be gone.
docdb::DocumentReference requestDoc(const StorePaths& paths, const QString& id)
{
    return paths.friendRequests().document(id);
}

docdb::DocumentReference friendshipDoc(const StorePaths& paths, const QString& id)
{
    return paths.friends().document(id);
}

// A missing document, a missing field and a non-string value all read as an empty string, which
// removeFriend takes as an unknown user.
QString stringField(const docdb::DocumentSnapshot& doc, const char* key)
{
    const docdb::Value* v = doc.exists() ? doc.value(QString::fromLatin1(key)) : nullptr;
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

docdb::Error invalidRequestId()
{
    return docdb::Error::invalidArgument(QStringLiteral("The request id names no document."));
}

} // namespace

const QString FriendshipService::noLongerPendingMessage = QStringLiteral("This request is no longer pending.");

FriendshipService::FriendshipService(ShareContext& context, DirectoryService& directory, ProfileService& profile)
    : ShareDomain(context), m_directory(directory), m_profile(profile)
{
}

// One transaction reads the request and the pair's friendship: only a request
// still pending is accepted, and a pair already friends gets no second
// friendship (nor a second shared Inbox). Two accepts at once conflict, and
// the later one finds the request accepted.
QCoro::Task<bool> FriendshipService::commitAcceptance(FriendRequest request, QString uid, QString myName,
                                                      QString ownEmail, bool* madeFriendship, QString* friendshipId,
                                                      docdb::Error* failure)
{
    // What the transaction body found, copied to the caller's pointers only after the body has
    // succeeded and the service is still there. On any failure madeFriendship and friendshipId
    // stay as they were passed in.
    struct Outcome {
        bool made = false;
        QString friendshipId;
    };
    // Shared because the body captures by copy: its copies and this method have to see the same
    // result.
    auto outcome = std::make_shared<Outcome>();
    const docdb::DocumentReference requestRef = requestDoc(paths(), request.id);
    const docdb::CollectionReference friendships = paths().friends();
    const Timestamp now = clock().now();
    std::optional<QString> toDisplayName = FriendRequestMerging::meaningfulDisplayName(myName);
    if (!toDisplayName)
        toDisplayName = FriendRequestMerging::emailPrefix(ownEmail);

    // Friends under another of the caller's ids: no second friendship.
    const bool suppress = *madeFriendship;
    QPointer<FriendshipService> self(this);
    // A conflict can make the transaction run its body again, so the body starts by clearing the
    // outcome; otherwise a friendship made in a discarded run would still count. It captures
    // copies and uses no data member, so it does not need the service to be alive.
    QCoro::Task<docdb::Status> running = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        *outcome = Outcome{};
        const auto stored = t.get(requestRef);
        if (!stored.ok())
            return stored.error();
        // A request the sender cancelled is normally deleted and ends here; one cancelled through
        // the status fallback still exists and ends as no longer pending.
        if (!stored->exists())
            return docdb::Error::notFound(QStringLiteral("The request no longer exists."));
        const auto current = FriendRequest::from(stored->data());
        if (!current || current->status != FriendRequestStatus::pending)
            return docdb::Error::aborted(noLongerPendingMessage);
        // The sender as the stored request names it, never as the caller's
        // copy says.
        const QString from = current->fromUserId;
        // Runs before the id becomes part of a document name, and keeps a user from becoming
        // friends with themselves.
        if (from.isEmpty() || from == uid || !StorePaths::isValidSegment(from))
            return docdb::Error::invalidArgument(QStringLiteral("The request names no other sender."));
        // The name is worked out from the two ids and is not random, so the read below finds a
        // friendship this pair made before.
        const QString pair = Friend::pairId(from, uid);
        const docdb::DocumentReference pairRef = friendships.document(pair);
        // A pair that is not friends is refused like any pair of others.
        const auto existing = t.getIfReadable(pairRef);
        if (!existing.ok())
            return existing.error();
        outcome->friendshipId = pair;
        // The document is made only when the pair has none and the caller found no friendship
        // under another id. In the other cases made stays false, yet the request below is still
        // marked accepted.
        if (!(*existing && (*existing)->exists()) && !suppress) {
            outcome->made = true;
            // The sender is user1 and the accepting user is user2; removeFriend reads these two id
            // fields to find the other side.
            t.set(pairRef, docdb::Map{{QStringLiteral("id"), pair},
                                      {QStringLiteral("userIds"), docdb::Array{from, uid}},
                                      {QStringLiteral("user1Id"), from},
                                      {QStringLiteral("user1Name"), current->fromDisplayName},
                                      {QStringLiteral("user1Email"), current->fromEmail},
                                      {QStringLiteral("user2Id"), uid},
                                      {QStringLiteral("user2Name"), myName},
                                      {QStringLiteral("user2Email"), ownEmail},
                                      {QStringLiteral("requestId"), current->id},
                                      {QStringLiteral("createdAt"), now}});
        }
        // The uid is written back because the request may have been addressed to another of the
        // caller's ids; removeFriend later looks for accepted requests by toUserId under the
        // current uid.
        docdb::Map changes{{QStringLiteral("status"), QStringLiteral("accepted")},
                           {QStringLiteral("updatedAt"), now},
                           {QStringLiteral("toUserId"), uid}};
        // An unknown address must not overwrite the one the sender recorded.
        if (!ownEmail.isEmpty())
            changes[QStringLiteral("toEmail")] = ownEmail;
        if (toDisplayName)
            changes[QStringLiteral("toDisplayName")] = *toDisplayName;
        t.update(requestRef, changes);
        return std::nullopt;
    });
    const docdb::Status status = co_await std::move(running);
    if (!self)
        co_return false;
    if (status) {
        *failure = *status;
        co_return false;
    }
    *madeFriendship = outcome->made;
    *friendshipId = outcome->friendshipId;
    co_return true;
}

// Commits the acceptance first and asks for the shared inbox afterwards. Once the transaction is
// through the answer is true, whatever becomes of the inbox, because the request is already
// accepted.
QCoro::Task<bool> FriendshipService::acceptFriendRequest(FriendRequest request)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    // Judged by the caller's copy and so only an early way out; the transaction checks status and
    // sender again on the stored request.
    if (!isCurrentUserRecipient(request)) {
        setShareError(QStringLiteral("Only the recipient can accept this request."));
        co_return false;
    }
    const QString failedPrefix = QStringLiteral("Failed to accept request: ");
    if (!StorePaths::isValidSegment(request.id)) {
        setShareError(failedPrefix + invalidRequestId().message);
        co_return false;
    }
    QPointer<FriendshipService> self(this);
    QCoro::Task<std::optional<QString>> naming = m_profile.getDisplayName();
    const std::optional<QString> name = co_await std::move(naming);
    if (!self)
        co_return false;
    const QString myName = name.value_or(QStringLiteral("Unknown"));
    const QString ownEmail = currentEmail().value_or(QString());

    // A friendship stored under another of the caller's ids counts too.
    bool friendsAlready = false;
    if (StorePaths::isValidSegment(request.fromUserId)) {
        QCoro::Task<bool> checking = m_directory.existingFriendshipExists(request.fromUserId);
        friendsAlready = co_await std::move(checking);
        if (!self)
            co_return false;
    }

    // Carries a value both ways: in, whether to hold back the document; out, whether one was made.
    // With friendsAlready true it goes in true and comes back false after a commit.
    bool made = friendsAlready; // suppresses a new friendship document
    QString friendshipId;
    docdb::Error failure;
    QCoro::Task<bool> committing = commitAcceptance(request, *uid, myName, ownEmail, &made, &friendshipId, &failure);
    const bool committed = co_await std::move(committing);
    if (!self)
        co_return false;
    if (!committed) {
        setShareError(failedPrefix + failure.message);
        warn(QStringLiteral("acceptFriendRequest Firestore transaction failed"), failure);
        co_return false;
    }
    // No new friendship means no new inbox: the two are friends under another id, or the pair's
    // document was already there.
    if (friendsAlready || !made)
        co_return true;

    QCoro::Task<bool> refreshing = ensureFreshAuthToken();
    co_await std::move(refreshing);
    // True although the service is gone, since the acceptance is already stored.
    if (!self)
        co_return true;
    if (!m_s.functions) {
        warn(QStringLiteral("createSharedInbox after friend-accept failed (non-fatal)"),
             docdb::Error::unavailable(QStringLiteral("No functions client.")));
        co_return true;
    }
    const docdb::Map payload{{QStringLiteral("user1Id"), request.fromUserId},
                             {QStringLiteral("user1Name"), request.fromDisplayName},
                             {QStringLiteral("user1Email"), request.fromEmail},
                             {QStringLiteral("user2Id"), *uid},
                             {QStringLiteral("user2Name"), myName},
                             {QStringLiteral("user2Email"), ownEmail},
                             {QStringLiteral("friendshipId"), friendshipId}};
    const functions::HTTPSCallable callable = m_s.functions->httpsCallable(QStringLiteral("createSharedInbox"));
    QCoro::Task<functions::CallResult> calling = callable.call(payload);
    const functions::CallResult result = co_await std::move(calling);
    if (self && !result.ok())
        warn(QStringLiteral("createSharedInbox after friend-accept failed (non-fatal)"), result.error());
    co_return true;
}

QCoro::Task<> FriendshipService::declineFriendRequest(FriendRequest request)
{
    if (!isCurrentUserRecipient(request)) {
        setShareError(QStringLiteral("Only the recipient can decline this request."));
        co_return;
    }
    const auto uid = effectiveUid();
    if (!uid || !StorePaths::isValidSegment(request.id)) {
        warn(QStringLiteral("declineFriendRequest update failed"), invalidRequestId());
        co_return;
    }
    // Built before the transaction and captured by copy, so each run of the body writes the same
    // values.
    docdb::Map changes{{QStringLiteral("status"), QStringLiteral("declined")},
                       {QStringLiteral("updatedAt"), clock().now()},
                       {QStringLiteral("toUserId"), *uid}};
    if (const auto email = currentEmail())
        changes[QStringLiteral("toEmail")] = *email;
    const docdb::DocumentReference ref = requestDoc(paths(), request.id);
    QPointer<FriendshipService> self(this);
    // Only a request still pending is declined: a cancelled or accepted one
    // keeps its status.
    QCoro::Task<docdb::Status> running = m_s.db->runTransaction([ref, changes](docdb::Transaction& t) -> docdb::Status {
        const auto stored = t.get(ref);
        if (!stored.ok())
            return stored.error();
        // A missing document takes the same way out as an unreadable or settled one, unlike in
        // commitAcceptance, where it has its own error.
        const auto current = stored->exists() ? FriendRequest::from(stored->data()) : std::nullopt;
        if (!current || current->status != FriendRequestStatus::pending)
            return docdb::Error::aborted(noLongerPendingMessage);
        t.update(ref, changes);
        return std::nullopt;
    });
    const docdb::Status failure = co_await std::move(running);
    if (self && failure)
        warn(QStringLiteral("declineFriendRequest update failed"), *failure);
}

// Tries to delete the request and, if that fails, marks it cancelled instead. Either is enough for
// true, as the recipient can then no longer accept it.
QCoro::Task<bool> FriendshipService::cancelFriendRequest(FriendRequest request)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    if (!isCurrentUserSender(request)) {
        setShareError(QStringLiteral("Only the sender can cancel this request."));
        co_return false;
    }
    if (!StorePaths::isValidSegment(request.id)) {
        setShareError(QStringLiteral("Failed to cancel request: ") + invalidRequestId().message);
        co_return false;
    }
    QPointer<FriendshipService> self(this);
    const docdb::DocumentReference ref = requestDoc(paths(), request.id);
    QCoro::Task<docdb::Status> deleting = ref.deleteDocument();
    const docdb::Status deleteFailure = co_await std::move(deleting);
    if (!self)
        co_return false;
    if (!deleteFailure)
        co_return true;
    warn(QStringLiteral("cancelFriendRequest delete failed; trying status-update fallback"), *deleteFailure);
    docdb::Map changes{{QStringLiteral("status"), QStringLiteral("cancelled")},
                       {QStringLiteral("updatedAt"), clock().now()},
                       {QStringLiteral("fromUserId"), *uid}};
    if (const auto email = currentEmail())
        changes[QStringLiteral("fromEmail")] = *email;
    // An update and not a set: if the document is in fact gone, this fails and leaves no
    // half-filled request behind.
    QCoro::Task<docdb::Status> updating = ref.update(changes);
    const docdb::Status updateFailure = co_await std::move(updating);
    if (!self)
        co_return false;
    if (!updateFailure)
        co_return true;
    setShareError(QStringLiteral("Failed to cancel request: ") + updateFailure->message);
    warn(QStringLiteral("cancelFriendRequest status-update fallback also failed"), *updateFailure);
    co_return false;
}

// Reads the friendship, deletes it, marks the pair's accepted requests as removed and starts the
// inbox cleanup. Whatever fails after the delete is only logged and no longer changes the true
// answer.
QCoro::Task<bool> FriendshipService::removeFriend(QString friendshipId)
{
    if (!m_s.db)
        co_return false;
    if (!StorePaths::isValidSegment(friendshipId)) {
        setShareError(QStringLiteral("Failed to remove friend: The friendship id is not valid."));
        co_return false;
    }
    QPointer<FriendshipService> self(this);
    const docdb::DocumentReference ref = friendshipDoc(paths(), friendshipId);
    // Read first because the two user ids stand in this document and the cleanup needs them after
    // it is deleted.
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = ref.get();
    const auto friendship = co_await std::move(reading);
    if (!self)
        co_return false;
    QString user1;
    QString user2;
    if (friendship.ok()) {
        user1 = stringField(*friendship, "user1Id");
        user2 = stringField(*friendship, "user2Id");
    } else {
        // Both ids stay empty after a failed read, so the request cleanup is skipped, but the
        // delete is still tried unless permission was denied.
        warn(QStringLiteral("getFriendshipDocument read failed; returning nil"), friendship.error());
    }
    // One's own pair is refused only when it is gone: the other side ended
    // the friendship first, and there is nothing left to delete.
    const bool gone = !friendship.ok() && friendship.error().code == docdb::ErrorCode::permissionDenied;
    // Empty means success, so a friendship that is already gone passes the check below and its
    // inbox is still cleaned up.
    docdb::Status deleteFailure;
    if (!gone) {
        QCoro::Task<docdb::Status> deleting = ref.deleteDocument();
        deleteFailure = co_await std::move(deleting);
    }
    if (!self)
        co_return false;
    if (deleteFailure) {
        warn(QStringLiteral("removeFriend friendship-doc delete failed"), *deleteFailure);
        setShareError(QStringLiteral("Failed to remove friend: ") + deleteFailure->message);
        co_return false;
    }

    const auto uid = effectiveUid();
    if (uid && !user1.isEmpty() && !user2.isEmpty()) {
        const QString other = user1 == *uid ? user2 : user1;
        struct Half {
            const char* mine;
            const char* theirs;
            const char* updateFailed;
            const char* queryFailed;
        };
        // A request may have gone either way between the two. For caller u1 and other u2, the
        // first entry queries fromUserId u1 and keeps documents with toUserId u2; the second does
        // the reverse.
        const Half halves[] = {
            {"fromUserId", "toUserId", "unfriend sentRequest status update failed (continuing)",
             "unfriend sentRequests query failed; skipping cleanup"},
            {"toUserId", "fromUserId", "unfriend receivedRequest status update failed (continuing)",
             "unfriend receivedRequests query failed; skipping cleanup"},
        };
        for (const Half& half : halves) {
            QCoro::Task<docdb::Result<docdb::QuerySnapshot>> querying =
                paths()
                    .friendRequests()
                    .whereEqualTo(QString::fromLatin1(half.mine), *uid)
                    .whereEqualTo(QStringLiteral("status"), QStringLiteral("accepted"))
                    .get();
            const auto accepted = co_await std::move(querying);
            if (!self)
                co_return true;
            if (!accepted.ok()) {
                warn(QString::fromLatin1(half.queryFailed), accepted.error());
                // A failed query gives up this direction only; the loop goes on to the next.
                continue;
            }
            for (const docdb::DocumentSnapshot& doc : *accepted) {
                // The query matches the caller's accepted requests with everybody, so those with
                // other friends must be passed over or they would be marked removed too.
                if (stringField(doc, half.theirs) != other)
                    continue;
                // Only the status changes; since answering demands pending, a removed request
                // cannot be accepted or declined again.
                QCoro::Task<docdb::Status> marking = docdb::DocumentReference(m_s.db, doc.path())
                                                         .update(docdb::Map{
                                                             {QStringLiteral("status"), QStringLiteral("removed")}});
                const docdb::Status failure = co_await std::move(marking);
                if (!self)
                    co_return true;
                if (failure)
                    warn(QString::fromLatin1(half.updateFailed), *failure);
            }
        }
    }
    // Outlives this call; nothing awaits it.
    deleteSharedInboxLater(friendshipId);
    co_return true;
}

// Runs on after removeFriend has answered. The id is taken by value, so the coroutine keeps its
// own copy once the caller's string is gone.
QCoro::Task<> FriendshipService::deleteSharedInboxLater(QString friendshipId)
{
    QPointer<FriendshipService> self(this);
    QCoro::Task<bool> refreshing = ensureFreshAuthToken();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    if (!m_s.functions) {
        warn(QStringLiteral("deleteSharedInbox Cloud Function failed (background cleanup)"),
             docdb::Error::unavailable(QStringLiteral("No functions client.")));
        co_return;
    }
    const functions::HTTPSCallable callable = m_s.functions->httpsCallable(QStringLiteral("deleteSharedInbox"));
    QCoro::Task<functions::CallResult> calling = callable.call(
        docdb::Map{{QStringLiteral("friendshipId"), friendshipId}});
    const functions::CallResult result = co_await std::move(calling);
    if (self && !result.ok())
        warn(QStringLiteral("deleteSharedInbox Cloud Function failed (background cleanup)"), result.error());
}

} // namespace mk
