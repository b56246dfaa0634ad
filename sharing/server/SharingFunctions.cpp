/*
 * Serves the calls that change who shares what: the shared Inbox of two friends, the members of a
 * project, and the shares of an account that is being deleted. The handlers work on the
 * administrator's database, so each decides from the caller's ids and the stored owner, member or
 * friendship data what the call may touch. Adding or removing a member is one transaction that
 * also writes the feed events. Deletions first gather the paths of all documents concerned and
 * then remove them in batches. registerOn() binds the handlers to their names and installs the
 * activity trigger with them.
 */
#include "sharing/server/SharingFunctions.h"

#include "access/DataPaths.h"
#include "access/DeleteCurrentUserAccount.h"
#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/docdb/WriteBatch.h"
#include "cloud/functions/FunctionsServer.h"
#include "models/Friend.h"
#include "models/Project.h"
#include "models/SharedProjectMember.h"
#include "platform/Clock.h"
#include "sharing/MapFields.h"
#include "sharing/MemberProjectReference.h"
#include "sharing/server/ActivityTrigger.h"

namespace mk {

using functions::CallContext;
using functions::CallResult;
using mapfields::stringAt;
using mapfields::stringsAt;

namespace {

// Everything a shared tree can hold under its id.
const QStringList kTreeCollections{QStringLiteral("meta"),  QStringLiteral("members"),   QStringLiteral("tasks"),
                                   QStringLiteral("notes"), QStringLiteral("templates"), QStringLiteral("activity")};
// The most deletions put into one batch: 1000 paths go in three commits of 400, 400 and 200.
constexpr size_t kBatchSize = 400;

// One and the same answer for a missing project, a foreign one and an unfit friendship, so the
// reply does not tell the caller which it was.
docdb::Error refused()
{
    return docdb::Error::permissionDenied();
}

bool validSegment(const QString& id)
{
    // validateSegment() returns the error it found, so an empty result means the id is usable.
    return !docdb::ResourcePath::validateSegment(id).has_value();
}

// Absent, not a string and unusable in a path all give nullopt. The ids go straight into document
// paths, so handlers take them through here before building any.
std::optional<QString> segmentArgument(const CallContext& context, const char* key)
{
    const docdb::Value* v = context.data.value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    if (!s || !validSegment(*s))
        return std::nullopt;
    return *s;
}

std::optional<QString> friendshipIdOf(const CallContext& context)
{
    return segmentArgument(context, "friendshipId");
}

// The project and the member a membership call names.
struct MemberArguments {
    QString projectId;
    QString memberId;
};

docdb::Result<MemberArguments> memberArgumentsOf(const CallContext& context)
{
    const auto projectId = segmentArgument(context, "projectId");
    const auto memberId = segmentArgument(context, "memberId");
    if (!projectId || !memberId)
        return docdb::Error::invalidArgument(QStringLiteral("A project id and a member id are required."));
    return MemberArguments{*projectId, *memberId};
}

// A caller may have more than one id, and one match is enough. An empty list matches nobody.
bool callerIsAny(const CallContext& context, const QStringList& ids)
{
    for (const QString& id : context.caller.ids())
        if (ids.contains(id))
            return true;
    return false;
}

// The member's own record of the project. It sits where a personal project with the same id would,
// which is why runRemoveMember() looks at its content before deleting it.
docdb::DocumentReference referenceOf(docdb::Database& admin, const QString& userId, const QString& projectId)
{
    return docdb::DocumentReference(&admin, DataPaths::memberProjectReference(userId, projectId));
}

docdb::DocumentReference projectInfo(docdb::Database& admin, const QString& projectId)
{
    return docdb::DocumentReference(&admin, DataPaths::sharedProjectInfo(projectId));
}

docdb::DocumentReference projectMember(docdb::Database& admin, const QString& projectId, const QString& memberId)
{
    return docdb::DocumentReference(
        &admin, DataPaths::sharedProjectCollection(projectId, QStringLiteral("members")).document(memberId));
}

// Where one event of a project's feed is kept.
docdb::DocumentReference projectActivity(docdb::Database& admin, const QString& projectId, const docdb::Map& event)
{
    // The event already carries its id, and the document takes the same one.
    return docdb::DocumentReference(
        &admin,
        DataPaths::sharedProjectCollection(projectId, QStringLiteral("activity")).document(stringAt(event, "id")));
}

// The paths of a shared tree and of its members' references to it.
QCoro::Task<docdb::Result<QStringList>> treePaths(docdb::Database& admin, QString projectId, QStringList memberIds)
{
    QStringList paths;
    for (const QString& collection : kTreeCollections) {
        QCoro::Task<docdb::Result<docdb::QuerySnapshot>> listing =
            docdb::CollectionReference(&admin, DataPaths::sharedProjectCollection(projectId, collection)).get();
        const auto docs = co_await std::move(listing);
        // One failed listing fails the whole collection, so callers do not go on to delete from a
        // list with gaps.
        if (!docs.ok())
            co_return docs.error();
        for (const docdb::DocumentSnapshot& doc : *docs)
            paths << doc.path().toString();
    }
    // These ids come from stored data, not from a checked argument; an unusable one is passed over
    // instead of failing the call. The reference is added without asking whether it exists.
    for (const QString& member : memberIds)
        if (validSegment(member))
            paths << referenceOf(admin, member, projectId).path().toString();
    co_return paths;
}

QCoro::Task<docdb::Status> deletePaths(docdb::Database& admin, QStringList paths)
{
    // Callers may gather a path more than once, for example when two ids of one account lead to
    // the same friendship. Each document should be deleted once, and in one batch.
    paths.removeDuplicates();
    for (qsizetype start = 0; start < paths.size(); start += kBatchSize) {
        docdb::WriteBatch batch = admin.batch();
        for (qsizetype i = start; i < std::min<qsizetype>(paths.size(), start + kBatchSize); ++i)
            batch.deleteDocument(admin.document(paths[i]));
        QCoro::Task<docdb::Status> committing = batch.commit();
        const docdb::Status failure = co_await std::move(committing);
        // Every batch stands on its own: when the second of three fails, the deletions of the
        // first remain and the third is not tried. An empty list commits nothing and succeeds.
        if (failure)
            co_return failure;
    }
    co_return std::nullopt;
}

QCoro::Task<docdb::Result<QStringList>> sharedInboxPaths(docdb::Database& admin, QString friendshipId)
{
    const QString inboxId = Friend::sharedInboxId(friendshipId);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = projectInfo(admin, inboxId).get();
    const auto info = co_await std::move(reading);
    if (!info.ok())
        co_return info.error();
    // Without the information document there are no members to name, but the collections are still
    // listed, so what is left of the tree is found too.
    const QStringList members = info->exists() ? stringsAt(info->data(), "memberIds") : QStringList{};
    QCoro::Task<docdb::Result<QStringList>> collecting = treePaths(admin, inboxId, members);
    co_return co_await std::move(collecting);
}

// Makes the entry of one of the two people in a shared Inbox. Both get all permissions; `owner`
// only sets the flag.
SharedProjectMember memberEntry(const QString& userId, const QString& name, const QString& email, bool owner,
                                Timestamp now)
{
    SharedProjectMember m;
    m.userId = userId;
    m.displayName = name.isEmpty() ? QStringLiteral("Unknown") : name;
    // An unknown address leaves the field untouched instead of storing an empty one.
    if (!email.isEmpty())
        m.email = email;
    m.permissions = SharingPermissions::all();
    m.isOwner = owner;
    m.joinedAt = now;
    return m;
}

// A project's info and its owner.
struct ProjectInfo {
    // `owner` is empty when the information names none. The handlers that use this refuse such a
    // project, since nobody could be checked against it.
    docdb::Map data;
    QString owner;
};

// A project's info as a transaction reads it; a project that is not there is refused like one not the caller's.
docdb::Result<ProjectInfo> existingInfo(docdb::Transaction& t, const docdb::DocumentReference& infoRef)
{
    // Reading through the transaction ties the decisions made from this data to the writes that
    // follow in the same body.
    const auto info = t.get(infoRef);
    if (!info.ok())
        return info.error();
    if (!info->exists())
        return refused();
    return ProjectInfo{info->data(), stringAt(info->data(), "ownerId")};
}

// A project's member ids and member entries without `userId`.
struct RemainingMembers {
    docdb::Array ids;
    docdb::Array members;
};

// Takes out every occurrence of the user and keeps the order of the rest: [a, b, c] without b is
// [a, c]. For a user who is not listed the lists come out as they were, which runRemoveMember()
// uses to see that nothing changed.
RemainingMembers membersWithout(const docdb::Map& info, const QString& userId)
{
    RemainingMembers remaining;
    for (const QString& id : stringsAt(info, "memberIds"))
        if (id != userId)
            remaining.ids.push_back(id);
    if (const docdb::Value* v = info.value(QStringLiteral("members")); v && v->asArray())
        for (const docdb::Value& e : *v->asArray())
            if (!(e.asMap() && stringAt(*e.asMap(), "userId") == userId))
                remaining.members.push_back(e);
    return remaining;
}

// A departing user's shared projects: a project it owns goes whole, with its
// members' references; one it only belongs to loses it as a member.
QCoro::Task<docdb::Status> endShares(docdb::Database& admin, QString userId, QStringList* paths)
{
    // Starts from the user's own project records, each of which leads to the shared tree it stands
    // for.
    QCoro::Task<docdb::Result<docdb::QuerySnapshot>> listing =
        docdb::CollectionReference(&admin, DataPaths::userCollection(userId, QStringLiteral("projects"))).get();
    const auto projects = co_await std::move(listing);
    if (!projects.ok())
        co_return projects.error();
    for (const docdb::DocumentSnapshot& doc : *projects) {
        const docdb::Value* shared = doc.data().value(QStringLiteral("isShared"));
        const docdb::Value* inbox = doc.data().value(QStringLiteral("isSharedInbox"));
        // Personal projects have nothing to end. Inboxes are left out because
        // runDeleteCurrentUserAccount() finds them through the friendships.
        if (!shared || !shared->asBool() || !*shared->asBool() || (inbox && inbox->asBool() && *inbox->asBool()))
            continue;
        // A record may name its shared project in a field of its own; without one, its document id
        // is the project's id.
        QString pid = stringAt(doc.data(), "sharedProjectId");
        if (pid.isEmpty())
            pid = doc.id();
        if (!validSegment(pid))
            continue;
        const docdb::DocumentReference infoRef = projectInfo(admin, pid);
        QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = infoRef.get();
        const auto info = co_await std::move(reading);
        if (!info.ok())
            co_return info.error();
        if (!info->exists())
            continue;
        // An owned project is only gathered here; the caller deletes it later with everything
        // else. The member ids are needed for the references in the members' trees.
        if (stringAt(info->data(), "ownerId") == userId) {
            QCoro::Task<docdb::Result<QStringList>> collecting = treePaths(admin, pid,
                                                                           stringsAt(info->data(), "memberIds"));
            const auto tree = co_await std::move(collecting);
            if (!tree.ok())
                co_return tree.error();
            *paths << *tree;
            continue;
        }
        // Leaving is written at once, unlike the deletions. The information is read again inside
        // the transaction, so a member who joined or left since the first read is not overwritten.
        QCoro::Task<docdb::Status> removing = admin.runTransaction([=](docdb::Transaction& t) -> docdb::Status {
            const auto now = t.get(infoRef);
            if (!now.ok())
                return now.error();
            // The project went away between the two reads, so there is no list left to leave.
            if (!now->exists())
                return std::nullopt;
            const RemainingMembers remaining = membersWithout(now->data(), userId);
            // Only the two member lists are replaced; the other fields of the project stay.
            t.update(infoRef,
                     {{QStringLiteral("memberIds"), remaining.ids}, {QStringLiteral("members"), remaining.members}});
            return std::nullopt;
        });
        const docdb::Status failure = co_await std::move(removing);
        if (failure)
            co_return failure;
        *paths << projectMember(admin, pid, userId).path().toString();
    }
    co_return std::nullopt;
}

} // namespace

// Adds a friend of the owner to a project. The information, the feed event, the member's reference
// and the member document are written in one transaction, so a member is not listed without the
// records that go with it.
QCoro::Task<CallResult> SharingFunctions::runAddMember(CallContext context)
{
    docdb::Database& admin = *context.admin;
    const auto arguments = memberArgumentsOf(context);
    if (!arguments.ok())
        co_return arguments.error();
    // A call without a permissions map grants all of them.
    SharingPermissions permissions = SharingPermissions::all();
    if (const docdb::Value* v = context.data.value(QStringLiteral("permissions")); v && v->asMap())
        permissions = SharingPermissions::from(*v->asMap());
    const QString name = stringAt(context.data, "displayName");
    const QString email = stringAt(context.data, "email");
    const Timestamp now = Clock::system().now();
    const docdb::DocumentReference infoRef = projectInfo(admin, arguments->projectId);
    const QStringList callerIds = context.caller.ids();
    // The body captures by copy, so a plain bool could not carry the answer out. It is reset at
    // the top of the body, so that each run of it starts fresh.
    auto already = std::make_shared<bool>(false);
    const QString member = arguments->memberId;
    const QString pid = arguments->projectId;
    // A joining event names the new member as its actor, so the caller's profile is not needed for
    // a name here.
    const ActivityTrigger::Actor actor = ActivityTrigger::actorOf(context.caller, std::nullopt);
    // Taken once outside the body, so running the body again does not change the time of the
    // event.
    const Timestamp eventTime = admin.engine()->clock().now();
    QCoro::Task<docdb::Status> running = admin.runTransaction([=, &admin](docdb::Transaction& t) -> docdb::Status {
        *already = false;
        const auto info = existingInfo(t, infoRef);
        if (!info.ok())
            return info.error();
        const auto& [data, owner] = *info;
        // Only the owner may add. The empty test comes first: a project that names no owner has
        // nobody entitled to do so.
        if (owner.isEmpty() || !callerIds.contains(owner))
            return refused();
        // The id of the friendship is derived from the two users, so one read tells whether they
        // are friends; no search is needed.
        const auto friends = t.get(docdb::DocumentReference(
            &admin, DataPaths::treeDocument(DataPaths::friends(), Friend::pairId(owner, member))));
        if (!friends.ok())
            return friends.error();
        if (member == owner || !friends->exists())
            return refused();
        QStringList ids = stringsAt(data, "memberIds");
        // Adding someone again succeeds without writing: the permissions given earlier stay, and
        // no second event appears.
        if (ids.contains(member)) {
            *already = true;
            return std::nullopt;
        }
        const docdb::Value* limitValue = data.value(QStringLiteral("memberLimit"));
        // A missing limit, or one that is not an integer, counts as 10. With 9 ids stored one more
        // fits; with 10 the call fails.
        const qint64 limit = limitValue && limitValue->asInt() ? *limitValue->asInt() : 10;
        if (ids.size() >= limit)
            return docdb::Error{docdb::ErrorCode::resourceExhausted,
                                QStringLiteral("The project has reached its member limit.")};
        SharedProjectMember entry;
        entry.userId = member;
        entry.displayName = name.isEmpty() ? QStringLiteral("Unknown") : name;
        entry.email = email;
        entry.permissions = permissions;
        entry.isOwner = false;
        entry.joinedAt = now;
        docdb::Map entryMap = entry.toFirestoreData();
        // Written beside the permissions. The feed falls back to this word only for an entry that
        // has no permissions map.
        entryMap[QStringLiteral("role")] = QStringLiteral("editor");
        docdb::Array members;
        // The present entries are carried over as stored, not parsed and written anew, so fields
        // this code does not know survive.
        if (const docdb::Value* v = data.value(QStringLiteral("members")); v && v->asArray())
            members = *v->asArray();
        members.push_back(entryMap);
        docdb::Array newIds;
        for (const QString& id : ids)
            newIds.push_back(id);
        newIds.push_back(member);
        t.update(infoRef, {{QStringLiteral("memberIds"), newIds}, {QStringLiteral("members"), members}});
        // The joining is in the feed exactly when it happened.
        docdb::Map after = data;
        // `after` is the information as the update above leaves it. Comparing it with `data` gives
        // the event without reading the project again.
        after[QStringLiteral("memberIds")] = newIds;
        after[QStringLiteral("members")] = members;
        for (const docdb::Map& e : ActivityTrigger::membershipEvents(pid, actor, data, after, eventTime))
            t.set(projectActivity(admin, pid, e), e);
        // The reference gets the new list of ids, with the added member in it, and that member's
        // permissions.
        const docdb::Map reference = memberProjectReference(pid, stringAt(data, "name"), owner, newIds, permissions,
                                                            now);
        t.set(referenceOf(admin, member, pid), reference);
        // Merging keeps other fields of a member document that is already there.
        t.set(projectMember(admin, pid, member), entryMap, docdb::SetOptions::merge());
        return std::nullopt;
    });
    const docdb::Status failure = co_await std::move(running);
    if (failure)
        co_return *failure;
    // Reached only after the transaction succeeded, so the flag belongs to the run that counted.
    co_return docdb::Map{{QStringLiteral("alreadyMember"), *already}};
}

// Takes a member out of a project, at the owner's or the member's own wish. The lists, the feed
// event, the member document and the reference change in one transaction.
QCoro::Task<CallResult> SharingFunctions::runRemoveMember(CallContext context)
{
    docdb::Database& admin = *context.admin;
    const auto arguments = memberArgumentsOf(context);
    if (!arguments.ok())
        co_return arguments.error();
    const docdb::DocumentReference infoRef = projectInfo(admin, arguments->projectId);
    const docdb::DocumentReference memberRef = projectMember(admin, arguments->projectId, arguments->memberId);
    const docdb::DocumentReference reference = referenceOf(admin, arguments->memberId, arguments->projectId);
    const QStringList callerIds = context.caller.ids();
    const QString member = arguments->memberId;
    const QString pid = arguments->projectId;
    const docdb::CallerIdentity caller = context.caller;
    const Timestamp eventTime = admin.engine()->clock().now();
    // The same id that actorOf() puts into the event leads to the profile its name is taken from.
    const docdb::DocumentReference callerProfile(
        &admin, DataPaths::profileSettings(ActivityTrigger::actorOf(caller, std::nullopt).id));
    QCoro::Task<docdb::Status> running = admin.runTransaction([=, &admin](docdb::Transaction& t) -> docdb::Status {
        const auto info = existingInfo(t, infoRef);
        if (!info.ok())
            return info.error();
        const auto& [data, owner] = *info;
        // The owner is never removed: the project would be left to nobody.
        if (owner.isEmpty() || owner == member)
            return refused();
        // The owner may remove any other member, and a member may remove itself. A member naming
        // another member is refused.
        if (!callerIds.contains(owner) && !callerIds.contains(member))
            return refused();
        const auto ref = t.get(reference);
        if (!ref.ok())
            return ref.error();
        // Every read before the first write: the remover's name for the feed.
        const auto profile = t.get(callerProfile);
        const RemainingMembers remaining = membersWithout(data, member);
        t.update(infoRef,
                 {{QStringLiteral("memberIds"), remaining.ids}, {QStringLiteral("members"), remaining.members}});
        docdb::Map after = data;
        after[QStringLiteral("memberIds")] = remaining.ids;
        after[QStringLiteral("members")] = remaining.members;
        // A member who was not in the lists makes no event, but the deletions below still run, so
        // a repeated call clears a member document or reference that was left behind.
        if (!(after == data)) {
            // The name only dresses the event: a profile that is missing or cannot be read gives
            // "Unknown" and does not stop the removal.
            const auto actor = ActivityTrigger::actorOf(
                caller, profile.ok() && profile->exists() ? std::optional(profile->data()) : std::nullopt);
            for (const docdb::Map& e : ActivityTrigger::membershipEvents(pid, actor, data, after, eventTime))
                t.set(projectActivity(admin, pid, e), e);
        }
        t.deleteDocument(memberRef);
        // Only a reference to this shared project: a personal project that
        // happens to carry the same id stays.
        if (ref->exists()) {
            // Both must hold: the record is marked as shared, and its own id field names this
            // project.
            const docdb::Value* shared = ref->data().value(QStringLiteral("isShared"));
            if (shared && shared->asBool() && *shared->asBool() && stringAt(ref->data(), "id") == pid)
                t.deleteDocument(reference);
        }
        return std::nullopt;
    });
    const docdb::Status failure = co_await std::move(running);
    if (failure)
        co_return *failure;
    co_return docdb::Map{};
}

// Sets up the Inbox two friends share, or completes one that lacks a reference. The caller sends
// only the friendship id; everything else is derived from the stored friendship.
QCoro::Task<CallResult> SharingFunctions::runCreateSharedInbox(CallContext context)
{
    docdb::Database& admin = *context.admin;
    const auto friendshipId = friendshipIdOf(context);
    if (!friendshipId)
        co_return docdb::Error::invalidArgument(QStringLiteral("A friendship id is required."));
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading =
        docdb::DocumentReference(&admin, DataPaths::treeDocument(DataPaths::friends(), *friendshipId)).get();
    const auto friendship = co_await std::move(reading);
    if (!friendship.ok())
        co_return friendship.error();
    if (!friendship->exists())
        co_return refused();
    // The friendship must link exactly two users under the pair's own id,
    // and the caller must be one of them.
    const docdb::Map& data = friendship->data();
    const QStringList users = stringsAt(data, "userIds");
    // The size is tested first, because the tests after it index both users. Two equal ids are
    // refused too, as no one shares an Inbox with oneself.
    if (users.size() != 2 || users[0] == users[1] || users[0].isEmpty() || users[1].isEmpty() ||
        !validSegment(users[0]) || !validSegment(users[1]) || Friend::pairId(users[0], users[1]) != *friendshipId ||
        !callerIsAny(context, users))
        co_return refused();

    // Names and addresses come from the friendship, never from the payload.
    const QString user1 = users[0];
    const QString user2 = users[1];
    // Gives the name and address of one side only if that side really describes `id`; otherwise
    // both are empty and memberEntry() stores "Unknown" without an address.
    auto nameOf = [&](const QString& id, const char* idKey, const char* nameKey, const char* emailKey) {
        const bool described = stringAt(data, idKey) == id;
        return std::pair{described ? stringAt(data, nameKey) : QString(),
                         described ? stringAt(data, emailKey) : QString()};
    };
    // The numbered fields need not follow the order of "userIds". With userIds [b, a] and user1Id
    // a, the first test fails for b and its name is taken from the user2 fields.
    const auto [name1, email1] = stringAt(data, "user1Id") == user1
                                     ? nameOf(user1, "user1Id", "user1Name", "user1Email")
                                     : nameOf(user1, "user2Id", "user2Name", "user2Email");
    const auto [name2, email2] = stringAt(data, "user2Id") == user2
                                     ? nameOf(user2, "user2Id", "user2Name", "user2Email")
                                     : nameOf(user2, "user1Id", "user1Name", "user1Email");

    // The Inbox id follows from the friendship id, so a repeated call meets the same document and
    // does not make a second Inbox.
    const QString inboxId = Friend::sharedInboxId(*friendshipId);
    const docdb::DocumentReference infoRef = projectInfo(admin, inboxId);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> checking = infoRef.get();
    const auto existing = co_await std::move(checking);
    if (!existing.ok())
        co_return existing.error();

    const Timestamp now = Clock::system().now();
    Project inbox;
    inbox.id = inboxId;
    inbox.name = QStringLiteral("Shared Inbox");
    inbox.createdAt = now;
    inbox.updatedAt = now;
    // The first listed user is entered as owner, yet both members get the same permissions.
    inbox.ownerId = user1;
    inbox.memberIds = QStringList{user1, user2};
    inbox.isShared = true;
    inbox.isSharedInbox = true;
    inbox.friendshipId = *friendshipId;
    // The limit equals the two members already listed, so runAddMember() has no room for a third.
    inbox.memberLimit = 2;
    const SharedProjectMember owner = memberEntry(user1, name1, email1, true, now);
    const SharedProjectMember other = memberEntry(user2, name2, email2, false, now);
    inbox.members = QList<SharedProjectMember>{owner, other};

    docdb::WriteBatch batch = admin.batch();
    bool created = false;
    // An Inbox that is already there keeps its information and member documents as they are; only
    // missing references are added below.
    if (!existing->exists()) {
        created = true;
        batch.set(infoRef, inbox.toFirestoreData());
        batch.set(projectMember(admin, inboxId, user1), owner.toFirestoreData());
        batch.set(projectMember(admin, inboxId, user2), other.toFirestoreData());
    }
    // Both references, also when an earlier call stopped half-way.
    for (const QString& user : {user1, user2}) {
        const docdb::DocumentReference ref = referenceOf(admin, user, inboxId);
        QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> probing = ref.get();
        const auto present = co_await std::move(probing);
        if (!present.ok())
            co_return present.error();
        // A reference that exists is not written again, so what it holds stays.
        if (present->exists())
            continue;
        // The reference is the project's data without the member entries, and with the user's own
        // permissions in their place.
        docdb::Map reference = inbox.toFirestoreData();
        reference.erase(QStringLiteral("members"));
        reference[QStringLiteral("myPermissions")] = SharingPermissions::all().toFirestoreData();
        batch.set(ref, reference);
        // Also true when only a reference was missing. It stays false when the information and
        // both references were already there.
        created = true;
    }
    QCoro::Task<docdb::Status> committing = batch.commit();
    const docdb::Status failure = co_await std::move(committing);
    if (failure)
        co_return *failure;
    co_return docdb::Map{{QStringLiteral("projectId"), inboxId}, {QStringLiteral("created"), created}};
}

// Deletes a shared Inbox with all its collections and both references. Either member may do so
// alone.
QCoro::Task<CallResult> SharingFunctions::runDeleteSharedInbox(CallContext context)
{
    docdb::Database& admin = *context.admin;
    const auto friendshipId = friendshipIdOf(context);
    if (!friendshipId)
        co_return docdb::Error::invalidArgument(QStringLiteral("A friendship id is required."));
    const QString inboxId = Friend::sharedInboxId(*friendshipId);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = projectInfo(admin, inboxId).get();
    const auto info = co_await std::move(reading);
    if (!info.ok())
        co_return info.error();
    // An Inbox of others is answered as a missing one: a refusal would tell
    // the caller that the two are friends with an Inbox.
    const QStringList members = info->exists() ? stringsAt(info->data(), "memberIds") : QStringList();
    if (!info->exists() || !callerIsAny(context, members))
        co_return docdb::Map{{QStringLiteral("deleted"), qint64(0)}};
    // The references are found through the member list, which is itself deleted with the tree, so
    // all paths are gathered before the first deletion.
    QCoro::Task<docdb::Result<QStringList>> collecting = treePaths(admin, inboxId, members);
    const auto paths = co_await std::move(collecting);
    if (!paths.ok())
        co_return paths.error();
    QCoro::Task<docdb::Status> deleting = deletePaths(admin, *paths);
    const docdb::Status failure = co_await std::move(deleting);
    if (failure)
        co_return *failure;
    // Counts the gathered paths, the members' references among them.
    co_return docdb::Map{{QStringLiteral("deleted"), qint64(paths->size())}};
}

// Ends everything the account shares with others, then hands over to the general account deletion.
// Friendships, Inboxes, owned projects and friend requests are gathered for every id of the caller
// and deleted together.
QCoro::Task<CallResult> SharingFunctions::runDeleteCurrentUserAccount(CallContext context)
{
    docdb::Database& admin = *context.admin;
    const QStringList ids = context.caller.ids();
    // Without an id the loop would find nothing to end, and the call would still go on to the
    // account deletion.
    if (ids.isEmpty())
        co_return docdb::Error{docdb::ErrorCode::unauthenticated, QStringLiteral("The caller is not signed in.")};
    QStringList paths;
    for (const QString& id : ids) {
        QCoro::Task<docdb::Result<docdb::QuerySnapshot>> listing =
            docdb::CollectionReference(&admin, DataPaths::tree(DataPaths::friends()))
                .whereArrayContains(QStringLiteral("userIds"), id)
                .get();
        const auto friendships = co_await std::move(listing);
        if (!friendships.ok())
            co_return friendships.error();
        // A friendship is the way to its Inbox, so both are gathered in the same step, before
        // either is deleted.
        for (const docdb::DocumentSnapshot& doc : *friendships) {
            paths << doc.path().toString();
            QCoro::Task<docdb::Result<QStringList>> collecting = sharedInboxPaths(admin, doc.id());
            const auto inbox = co_await std::move(collecting);
            if (!inbox.ok())
                co_return inbox.error();
            paths << *inbox;
        }
        // This also writes: memberships in projects of others end here, while owned projects are
        // only added to `paths`. A failure further on does not bring those memberships back.
        QCoro::Task<docdb::Status> leaving = endShares(admin, id, &paths);
        const docdb::Status left = co_await std::move(leaving);
        if (left)
            co_return *left;
        // Requests are found in both directions, sent and received, with one query for each field.
        for (const char* field : {"fromUserId", "toUserId"}) {
            QCoro::Task<docdb::Result<docdb::QuerySnapshot>> finding =
                docdb::CollectionReference(&admin, DataPaths::tree(DataPaths::friendRequests()))
                    .whereEqualTo(QString::fromLatin1(field), id)
                    .get();
            const auto requests = co_await std::move(finding);
            if (!requests.ok())
                co_return requests.error();
            for (const docdb::DocumentSnapshot& doc : *requests)
                paths << doc.path().toString();
        }
    }
    // Runs after every listing succeeded. A failed read above returns before any gathered document
    // is deleted.
    QCoro::Task<docdb::Status> deleting = deletePaths(admin, paths);
    const docdb::Status failure = co_await std::move(deleting);
    if (failure)
        co_return *failure;
    // Comes last, so that a failure above leaves this step undone. The context is moved away here
    // and must not be used afterwards; `ids` was copied before.
    QCoro::Task<CallResult> rest = functions::DeleteCurrentUserAccount::run(std::move(context));
    co_return co_await std::move(rest);
}

// Ties each callable name to its handler. The commit trigger is installed here as well, so a
// server that offers these functions also keeps the activity feed.
void SharingFunctions::registerOn(functions::FunctionsServer& server)
{
    server.registerHandler(createSharedInbox, &SharingFunctions::runCreateSharedInbox);
    server.registerHandler(deleteSharedInbox, &SharingFunctions::runDeleteSharedInbox);
    server.registerHandler(addMember, &SharingFunctions::runAddMember);
    server.registerHandler(removeMember, &SharingFunctions::runRemoveMember);
    server.registerHandler(deleteCurrentUserAccount, &SharingFunctions::runDeleteCurrentUserAccount);
    ActivityTrigger::registerOn(server);
}

} // namespace mk
