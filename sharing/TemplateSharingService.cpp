// Sharing a task template with friends: the record beside the owner's own
// template, its members, and stopping the sharing.
#include "sharing/TemplateSharingService.h"
#include "sharing/MapFields.h"
#include "sharing/ProfileService.h"

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/docdb/WriteBatch.h"
#include "models/Friend.h"
#include "platform/Clock.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/FriendRequestMerging.h"
#include "store/StorePaths.h"

#include <QPointer>
#include <QSet>

namespace mk {

namespace {

using mapfields::existingDocument;
using mapfields::isString;
using mapfields::mapsAt;
using mapfields::refusal;
using mapfields::stringAt;
using mapfields::stringsAt;

// Keeps a shared template as a record with its owner and member lists, a document for each member,
// and a reference in the tree of each person added. Sharing creates or refreshes the record,
// adding and removing people change the lists and the two documents in one transaction, and
// stopping brings the template home and deletes the rest in one batch. Rights are decided from the
// stored record, not from the caller's copy. Failures go through a local handler that sets the
// sentence for the user and logs the error. The limit counts the owner too.
constexpr qint64 kTemplateMemberLimit = 10;

} // namespace

const QString TemplateSharingService::notTemplateOwnerMessage = QStringLiteral("Only the template owner can share it.");
const QString TemplateSharingService::onlyFriendsMessage = QStringLiteral("Only friends can be added");

TemplateSharingService::TemplateSharingService(ShareContext& context, ProfileService& profile)
    : ShareDomain(context), m_profile(profile)
{
}

docdb::DocumentReference TemplateSharingService::sharedTemplateMetaRef(const QString& sharedId) const
{
    return paths().sharedTemplateMetaDocument(sharedId);
}

// The member's document is filed under the user id, so adding the same person again meets the same
// document instead of making a second one.
docdb::DocumentReference TemplateSharingService::sharedTemplateMemberRef(const QString& sharedId,
                                                                         const QString& memberId) const
{
    return paths().sharedTemplateMembers(sharedId).document(memberId);
}

// This entry in a person's own tree is written when they are added and deleted when they are
// removed or the sharing stops.
docdb::DocumentReference TemplateSharingService::userSharedTemplateRef(const QString& userId,
                                                                       const QString& sharedId) const
{
    return paths().sharedTemplateReference(userId, sharedId);
}

QCoro::Task<bool> TemplateSharingService::shareTemplate(TaskTemplate original, FirestoreService& store)
{
    const auto uid = effectiveUid();
    if (!uid) {
        setShareError(ShareContext::notSignedInMessage);
        co_return false;
    }
    // A template that names another owner is let through only when the user's own store lists its
    // id. This is an early refusal; the transaction below still compares the owner in an existing
    // record. A template without an owner passes.
    if (original.ownerId && *original.ownerId != *uid) {
        bool listed = false;
        for (const TaskTemplate& t : store.templates())
            listed = listed || t.id == original.id;
        if (!listed) {
            setShareError(notTemplateOwnerMessage);
            co_return false;
        }
    }
    // Clears the sentence of an earlier operation, so whatever is there afterwards comes from this
    // one.
    setShareError(std::nullopt);
    QPointer<TemplateSharingService> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    QCoro::Task<std::optional<QString>> naming = m_profile.getDisplayName();
    std::optional<QString> ownerName = co_await std::move(naming);
    if (!self || !storeAlive)
        co_return false;
    // The name falls back step by step: the profile, the account's display name, the part taken
    // from the e-mail, and then "Unknown". The account's address is preferred to the one the
    // identity holds.
    const auto user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    if (!ownerName && user && user->displayName)
        ownerName = user->displayName;
    if (!ownerName)
        ownerName = FriendRequestMerging::emailPrefix(user && user->email ? user->email : identity().email());
    if (!ownerName)
        ownerName = QStringLiteral("Unknown");

    // A template shared before keeps its shared id, so sharing again reaches the same record; a
    // first sharing uses the template's own id.
    const QString sharedId = original.sharedTemplateId.value_or(original.id);
    auto fail = [&](const docdb::Error& error) {
        setShareError(QStringLiteral("Failed to share template: ") + error.message);
        warn(QStringLiteral("shareTemplate Firestore write failed"), error);
    };
    // The user is compared again because the name lookup was awaited: the owner's entry and the
    // record must belong to the account that started the operation.
    if (!StorePaths::isValidSegment(sharedId) || effectiveUid() != uid) {
        fail(docdb::Error::invalidArgument(QStringLiteral("The template id is not valid.")));
        co_return false;
    }
    const Timestamp now = clock().now();
    TaskTemplate shared = original;
    // The project is the owner's own filing and does not go into the record. It is handed to
    // saveTemplate separately at the end.
    shared.projectId.reset();
    shared.sharedTemplateId = sharedId;
    shared.ownerId = *uid;
    shared.ownerName = *ownerName;
    shared.updatedAt = now;

    SharedProjectMember owner = ownerMember(*uid, *ownerName);
    owner.joinedAt = now;
    const docdb::Map ownerMap = owner.toFirestoreData();

    docdb::Map record = shared.toFirestoreData();
    // These fields are set by hand after the encoding, so the record holds them whatever the model
    // writes. The owner is the first member, with an entry in both lists.
    record[QStringLiteral("sharedTemplateId")] = sharedId;
    record[QStringLiteral("ownerId")] = *uid;
    record[QStringLiteral("ownerName")] = *ownerName;
    record[QStringLiteral("memberIds")] = docdb::Array{*uid};
    record[QStringLiteral("members")] = docdb::Array{ownerMap};
    record[QStringLiteral("memberLimit")] = kTemplateMemberLimit;

    // Sharing again must not drop the members who joined since: an existing
    // record of the caller's keeps its member list and takes the template's
    // fields; one of someone else's is refused.
    const docdb::DocumentReference recordRef = sharedTemplateMetaRef(sharedId);
    const QString me = *uid;
    // There are three outcomes: no record yet, so the full one is created; a record of the
    // caller's, which is refreshed; or a record that is unreadable or someone else's, which gets
    // the same refusal. Reading and writing in one transaction keeps a member added meanwhile from
    // being overwritten.
    QCoro::Task<docdb::Status> writing = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        const auto snap = t.get(recordRef);
        if (!snap.ok()) {
            if (snap.error().code == docdb::ErrorCode::permissionDenied)
                return docdb::Error{docdb::ErrorCode::permissionDenied,
                                    TemplateSharingService::notTemplateOwnerMessage};
            return snap.error();
        }
        if (!snap->exists()) {
            t.set(recordRef, record);
            return std::nullopt;
        }
        if (stringAt(snap->data(), "ownerId") != me)
            return docdb::Error{docdb::ErrorCode::permissionDenied, TemplateSharingService::notTemplateOwnerMessage};
        // A merge leaves fields that are not named untouched, so erasing these three keeps the
        // stored lists and limit. A record with members A and B still has both after A shares
        // again, although the new one names only A.
        docdb::Map fields = record;
        for (const char* key : {"memberIds", "members", "memberLimit"})
            fields.erase(QString::fromLatin1(key));
        t.set(recordRef, fields, docdb::SetOptions::merge());
        return std::nullopt;
    });
    // Stops when the write failed, or when this service or the store went away during it. The
    // store is needed for the save at the end.
    QCoro::Task<bool> writingLanded = landed(std::move(writing), fail, &store);
    if (!co_await std::move(writingLanded))
        co_return false;
    // The owner's member document is a separate write after the record. If it fails, the record
    // already stands, and sharing again takes the refresh path and repeats this merge.
    QCoro::Task<docdb::Status> entering =
        sharedTemplateMemberRef(sharedId, *uid).set(ownerMap, docdb::SetOptions::merge());
    QCoro::Task<bool> enteringLanded = landed(std::move(entering), fail, &store);
    if (!co_await std::move(enteringLanded))
        co_return false;
    // The store gets the copy carrying the shared id and owner only after both writes have landed.
    store.saveTemplate(shared, original.projectId);
    co_return true;
}

QCoro::Task<bool> TemplateSharingService::addMemberToTemplate(TaskTemplate sharedTemplate, QString friendUserId,
                                                              QString friendName, std::optional<QString> friendEmail,
                                                              SharingPermissions permissions)
{
    const auto uid = effectiveUid();
    if (!uid) {
        setShareError(ShareContext::notSignedInMessage);
        co_return false;
    }
    // A template with an owner but no shared id is taken to be shared under its own id. With
    // neither, there is no record to add anyone to.
    std::optional<QString> sharedId = sharedTemplate.sharedTemplateId;
    if (!sharedId && sharedTemplate.ownerId)
        sharedId = sharedTemplate.id;
    if (!sharedId) {
        setShareError(QStringLiteral("Share the template first."));
        co_return false;
    }
    setShareError(std::nullopt);
    auto fail = [&](const docdb::Error& error) {
        setShareError(QStringLiteral("Failed to add person: ") + error.message);
        warn(QStringLiteral("addMemberToTemplate Firestore transaction failed"), error);
    };
    // Both ids become path segments in the references below, so they are checked before those are
    // built.
    if (!StorePaths::isValidSegment(*sharedId) || !StorePaths::isValidSegment(friendUserId)) {
        fail(docdb::Error::invalidArgument(QStringLiteral("The template or person id is not valid.")));
        co_return false;
    }
    const docdb::DocumentReference recordRef = sharedTemplateMetaRef(*sharedId);
    const docdb::DocumentReference memberRef = sharedTemplateMemberRef(*sharedId, friendUserId);
    const docdb::DocumentReference referenceRef = userSharedTemplateRef(friendUserId, *sharedId);
    // A pair of users has one friendship document, whose id is made from both user ids.
    const docdb::DocumentReference friendshipRef = paths().friends().document(Friend::pairId(*uid, friendUserId));
    const QString me = *uid;
    const QString sid = *sharedId;
    // The transaction body takes copies: GCC 12 miscompiles a coroutine's
    // lambda that captures the coroutine's own parameters.
    const QString newMember = friendUserId;
    const Timestamp now = clock().now();
    SharedProjectMember member;
    member.userId = friendUserId;
    member.displayName = friendName;
    member.email = friendEmail;
    member.permissions = permissions;
    member.isOwner = false;
    member.joinedAt = now;
    const docdb::Map memberMap = member.toFirestoreData();
    QCoro::Task<docdb::Status> running = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        const auto snap = existingDocument(t, recordRef, "Template not found");
        if (!snap.ok())
            return snap.error();
        const docdb::Map& data = snap->data();
        // A record whose owner is absent or not a string is refused as well, so nobody can add
        // people to it.
        if (!isString(data, "ownerId") || stringAt(data, "ownerId") != me)
            return refusal(docdb::ErrorCode::permissionDenied, "Only the template owner can add people");
        const QStringList ids = stringsAt(data, "memberIds");
        // Adding someone who is already listed succeeds without writing, so a repeated call
        // neither doubles the entry nor fails on a full list. It also comes before the friendship
        // check, so a listed member needs no friendship to pass.
        if (ids.contains(newMember))
            return std::nullopt;
        // Only friends get the template into their trees.
        // A pair that is not friends is refused like any pair of others.
        const auto friendship = t.getIfReadable(friendshipRef);
        // This second read stands before the first write, because Firestore transactions need
        // their reads done before they write.
        if (!friendship.ok())
            return friendship.error();
        if (!(*friendship && (*friendship)->exists()) || newMember == me)
            return docdb::Error{docdb::ErrorCode::permissionDenied, TemplateSharingService::onlyFriendsMessage};
        // The record's own limit counts, with the constant standing in when it is absent or not an
        // integer. With a limit of 10, nine ids including the owner's still take one more, and ten
        // are refused.
        const docdb::Value* limitValue = data.value(QStringLiteral("memberLimit"));
        const qint64 limit = limitValue && limitValue->asInt() ? *limitValue->asInt() : kTemplateMemberLimit;
        if (ids.size() >= limit)
            return refusal(docdb::ErrorCode::resourceExhausted, "Template sharing is at its member limit");
        docdb::Array members = mapsAt(data, "members");
        members.push_back(memberMap);
        // The new list starts from the stored array as it is, not from the strings read out above,
        // so entries of another type stay in it.
        docdb::Array newIds;
        if (const docdb::Value* v = data.value(QStringLiteral("memberIds")); v && v->asArray())
            newIds = *v->asArray();
        newIds.push_back(newMember);
        t.update(recordRef, {{QStringLiteral("memberIds"), newIds},
                             {QStringLiteral("members"), members},
                             {QStringLiteral("updatedAt"), now}});
        t.set(memberRef, memberMap, docdb::SetOptions::merge());
        // The reference keeps the template's own creation time where the record has one, and
        // otherwise takes the time of adding. The icon has a fallback in the same way.
        const docdb::Value* created = data.value(QStringLiteral("createdAt"));
        const docdb::Value* icon = data.value(QStringLiteral("icon"));
        t.set(
            referenceRef,
            {{QStringLiteral("id"), sid},
             {QStringLiteral("sharedTemplateId"), sid},
             {QStringLiteral("ownerId"), me},
             {QStringLiteral("ownerName"), stringAt(data, "ownerName")},
             {QStringLiteral("name"), stringAt(data, "name")},
             {QStringLiteral("icon"), icon && icon->asString() ? *icon->asString() : QStringLiteral("list.clipboard")},
             {QStringLiteral("createdAt"), created && created->asTimestamp() ? *created : docdb::Value(now)},
             {QStringLiteral("updatedAt"), now}},
            docdb::SetOptions::merge());
        return std::nullopt;
    });
    // The store plays no part here, so only this service has to outlive the transaction.
    QCoro::Task<bool> runningLanded = landed(std::move(running), fail);
    co_return co_await std::move(runningLanded);
}

QCoro::Task<bool> TemplateSharingService::removeMemberFromTemplate(QString sharedTemplateId, QString memberId)
{
    const auto uid = effectiveUid();
    if (!uid) {
        setShareError(ShareContext::notSignedInMessage);
        co_return false;
    }
    setShareError(std::nullopt);
    auto fail = [&](const docdb::Error& error) {
        setShareError(QStringLiteral("Failed to remove person: ") + error.message);
        warn(QStringLiteral("removeMemberFromTemplate Firestore transaction failed"), error);
    };
    if (!StorePaths::isValidSegment(sharedTemplateId) || !StorePaths::isValidSegment(memberId)) {
        fail(docdb::Error::invalidArgument(QStringLiteral("The template or person id is not valid.")));
        co_return false;
    }
    const docdb::DocumentReference recordRef = sharedTemplateMetaRef(sharedTemplateId);
    const docdb::DocumentReference memberRef = sharedTemplateMemberRef(sharedTemplateId, memberId);
    const docdb::DocumentReference referenceRef = userSharedTemplateRef(memberId, sharedTemplateId);
    const QString me = *uid;
    // The transaction captures copies made for it, as in addMemberToTemplate.
    const QString leaving = memberId;
    const Timestamp now = clock().now();
    QCoro::Task<docdb::Status> running = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        const auto snap = existingDocument(t, recordRef, "Template not found");
        if (!snap.ok())
            return snap.error();
        const docdb::Map& data = snap->data();
        // The owner cannot be removed by anyone, themselves included. Others may be removed by the
        // owner or leave by themselves: with owner A, caller B may remove B but not C. Without a
        // readable owner, callerOwns stays false and leaving is all that is possible.
        bool callerOwns = false;
        if (isString(data, "ownerId")) {
            if (stringAt(data, "ownerId") == leaving)
                return refusal(docdb::ErrorCode::permissionDenied, "The owner cannot be removed from the template");
            callerOwns = stringAt(data, "ownerId") == me;
        }
        if (!callerOwns && leaving != me)
            return refusal(docdb::ErrorCode::permissionDenied, "Only the owner can remove other people");
        // Only entries that clearly name the leaving person are dropped. Entries without a string
        // userId stay as stored, and a person listed twice goes completely.
        docdb::Array kept;
        if (const docdb::Value* v = data.value(QStringLiteral("members")); v && v->asArray())
            for (const docdb::Value& e : *v->asArray())
                if (!(e.asMap() && isString(*e.asMap(), "userId") && stringAt(*e.asMap(), "userId") == leaving))
                    kept.push_back(e);
        docdb::Array ids;
        if (const docdb::Value* v = data.value(QStringLiteral("memberIds")); v && v->asArray())
            for (const docdb::Value& e : *v->asArray())
                if (!(e.asString() && *e.asString() == leaving))
                    ids.push_back(e);
        // Someone who is not listed leaves the lists unchanged, and the call still succeeds, since
        // deleting an absent document is no error in Firestore.
        t.update(recordRef, {{QStringLiteral("memberIds"), ids},
                             {QStringLiteral("members"), kept},
                             {QStringLiteral("updatedAt"), now}});
        t.deleteDocument(memberRef);
        t.deleteDocument(referenceRef);
        return std::nullopt;
    });
    QCoro::Task<bool> runningLanded = landed(std::move(running), fail);
    co_return co_await std::move(runningLanded);
}

QCoro::Task<bool> TemplateSharingService::unshareTemplate(TaskTemplate sharedTemplate, FirestoreService& store)
{
    Q_UNUSED(store);
    const auto uid = effectiveUid();
    if (!uid) {
        setShareError(ShareContext::notSignedInMessage);
        co_return false;
    }
    const QString sharedId = sharedTemplate.sharedTemplateId.value_or(sharedTemplate.id);
    // Without a templates collection there is no place to bring the template back to, so the check
    // below stops before anything is deleted.
    const auto templates = paths().templatesCollection();
    setShareError(std::nullopt);
    QPointer<TemplateSharingService> self(this);
    auto fail = [&](const docdb::Error& error) {
        setShareError(QStringLiteral("Failed to stop sharing template: ") + error.message);
        warn(QStringLiteral("unshareTemplate Firestore batch commit failed"), error);
    };
    const QString notOwner = QStringLiteral("Only the template owner can stop sharing.");
    if (!StorePaths::isValidSegment(sharedId) || !StorePaths::isValidSegment(sharedTemplate.id) || !templates) {
        setShareError(notOwner);
        co_return false;
    }
    const docdb::DocumentReference recordRef = sharedTemplateMetaRef(sharedId);
    // The record and then the member documents are read before the batch is built, and a failure
    // of either ends the operation with nothing changed.
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = recordRef.get();
    const auto record = co_await std::move(reading);
    if (!self)
        co_return false;
    if (!record.ok()) {
        fail(record.error());
        co_return false;
    }
    // Ownership comes from the record, never from the caller's copy.
    if (!record->exists() || !isString(record->data(), "ownerId") || stringAt(record->data(), "ownerId") != *uid) {
        setShareError(notOwner);
        co_return false;
    }
    QCoro::Task<docdb::Result<docdb::QuerySnapshot>> listing = paths().sharedTemplateMembers(sharedId).get();
    const auto entries = co_await std::move(listing);
    if (!self)
        co_return false;
    if (!entries.ok()) {
        fail(entries.error());
        co_return false;
    }
    // People are gathered from the member documents and from the record's id list, so someone
    // found in only one of them still loses the reference. A document without a string userId
    // counts under its own id, which is where adding files it.
    QStringList members;
    for (const docdb::DocumentSnapshot& doc : *entries)
        members << (isString(doc.data(), "userId") ? stringAt(doc.data(), "userId") : doc.id());
    members << stringsAt(record->data(), "memberIds");
    // Someone in both sources would otherwise have the same reference deleted twice in the batch.
    members.removeDuplicates();

    // Members with edit rights may have changed the template in the record:
    // what comes home is the record's name, icon and items.
    TaskTemplate personal = sharedTemplate;
    if (const auto current = TaskTemplate::from(record->data(), clock())) {
        personal.name = current->name;
        personal.icon = current->icon;
        personal.items = current->items;
    }
    // Without the shared id and the owner, the template is a personal one again, and sharing it
    // later starts from its own id.
    personal.sharedTemplateId.reset();
    personal.ownerId.reset();
    personal.ownerName.reset();
    personal.updatedAt = clock().now();

    // One batch holds the return and the deletions, so either the template is home and the sharing
    // gone, or both stay as they were. With ten members that is 1 write, 9 references, 10 member
    // documents and the record, 21 in all.
    docdb::WriteBatch batch = m_s.db->batch();
    batch.set(templates->document(personal.id), personal.toFirestoreData());
    // The owner is skipped because sharing writes no reference for them. Ids that cannot be a path
    // segment are passed over, since no reference can be built from them.
    for (const QString& member : members)
        if (member != *uid && StorePaths::isValidSegment(member))
            batch.deleteDocument(userSharedTemplateRef(member, sharedId));
    // The member documents are deleted one by one at the paths they were read from, because
    // deleting a record in Firestore does not remove the documents beneath it.
    for (const docdb::DocumentSnapshot& doc : *entries)
        batch.deleteDocument(m_s.db->document(doc.path().toString()));
    batch.deleteDocument(recordRef);
    QCoro::Task<docdb::Status> committing = batch.commit();
    // A failed commit is reported through the handler above, and the call can be repeated because
    // the record is still there.
    QCoro::Task<bool> committingLanded = landed(std::move(committing), fail);
    co_return co_await std::move(committingLanded);
}

} // namespace mk
