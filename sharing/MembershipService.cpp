// Who belongs to a shared project: removing members and leaving.
#include "sharing/MembershipService.h"

#include "access/DataPaths.h"
#include "sharing/MapFields.h"
#include "sharing/MemberProjectReference.h"

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/functions/Functions.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/SharedProjectMember.h"
#include "platform/Clock.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

namespace {

using mapfields::existingDocument;
using mapfields::refusal;
using mapfields::stringAt;

} // namespace

// removeMemberViaFirestore returns this text in a failedPrecondition error. Its failure handler
// puts "Failed to remove member: " in front, so the share error it sets contains this text but
// does not equal it.
const QString MembershipService::ownerCannotBeRemovedMessage = QStringLiteral("The project owner cannot be removed");

// Defined here and only declared in the header, so the header gets by with a forward declaration
// of DocumentReference.
struct MembershipService::MemberDocuments {
    docdb::DocumentReference info;
    docdb::DocumentReference entry;
    docdb::DocumentReference reference;
};

// The braces fill the struct by position: info, entry, reference. Both ids become parts of
// document paths, so callers check them with isValidSegment first.
MembershipService::MemberDocuments MembershipService::memberDocuments(const QString& projectId,
                                                                      const QString& memberId) const
{
    return {paths().sharedProjectMetaDocument(projectId),
            paths().sharedProjectCollection(projectId, QStringLiteral("members")).document(memberId),
            memberProjectRef(memberId, projectId)};
}

// The member id comes first here, while memberDocuments takes the project id first. Both are plain
// strings, so the compiler does not notice a swap.
docdb::DocumentReference MembershipService::memberProjectRef(const QString& memberId, const QString& projectId) const
{
    return docdb::DocumentReference(m_s.db, DataPaths::memberProjectReference(memberId, projectId));
}

// Tries the addMember function, refreshes the token and tries once more, then falls back to a
// Firestore transaction. If an earlier attempt did add the member but its answer was lost, the
// fallback finds the id in memberIds and reports success without writing again. The parameters are
// taken by value because the coroutine still needs them after the caller's own strings may be
// gone.
QCoro::Task<bool> MembershipService::addMemberToProject(QString projectId, QString friendUserId, QString friendName,
                                                        std::optional<QString> friendEmail,
                                                        SharingPermissions permissions)
{
    // Built once so that both attempts send the same request. A missing email is sent as an empty
    // string, as the fallback also stores it.
    const docdb::Map payload{{QStringLiteral("projectId"), projectId},
                             {QStringLiteral("memberId"), friendUserId},
                             {QStringLiteral("displayName"), friendName},
                             {QStringLiteral("email"), friendEmail.value_or(QString())},
                             {QStringLiteral("role"), QStringLiteral("editor")},
                             {QStringLiteral("permissions"), permissions.toFirestoreData()}};
    QCoro::Task<bool> refreshing = freshTokenOrRefusal();
    if (!co_await std::move(refreshing))
        co_return false;
    // The service can be destroyed while a call is pending, and the coroutine would then go on
    // with a dangling this. Hence self is checked after both function calls and the second
    // refresh, before any member is used.
    QPointer<MembershipService> self(this);
    // Without a functions client the Firestore transaction is the first and only attempt.
    if (m_s.functions) {
        const functions::HTTPSCallable callable = m_s.functions->httpsCallable(QStringLiteral("addMember"));
        QCoro::Task<functions::CallResult> first = callable.call(payload);
        const functions::CallResult answer = co_await std::move(first);
        if (!self)
            co_return false;
        if (answer.ok())
            co_return true;
        // The error code is not examined: whatever the first failure was, it leads to a refresh
        // and a second call.
        warn(QStringLiteral("addMember Cloud Function attempt 1 failed; retrying after token refresh"), answer.error());
        QCoro::Task<bool> again = ensureFreshAuthToken();
        const bool refreshed = co_await std::move(again);
        if (!self)
            co_return false;
        // A failed refresh ends the whole operation; the Firestore fallback is not tried after it.
        if (!refreshed) {
            setShareError(QStringLiteral("Authentication failed"));
            co_return false;
        }
        QCoro::Task<functions::CallResult> second = callable.call(payload);
        const functions::CallResult retried = co_await std::move(second);
        if (!self)
            co_return false;
        if (retried.ok())
            co_return true;
        warn(QStringLiteral("addMember Cloud Function attempt 2 failed; falling back to Firestore"), retried.error());
    }
    // The user may have signed out during the awaits above, so the id is asked for again rather
    // than assumed.
    if (!effectiveUid())
        co_return false;
    QCoro::Task<bool> falling = addMemberViaFirestore(projectId, friendUserId, friendName, friendEmail, permissions);
    co_return co_await std::move(falling);
}

// Writes four documents in one transaction: the shared information, the member's reference, the
// member's entry and the owner's entry. Either all of them change or none, so nobody is listed as
// a member without having a reference to the project. The checks for owner and limit run on data
// read in that same transaction.
QCoro::Task<bool> MembershipService::addMemberViaFirestore(QString projectId, QString memberId, QString displayName,
                                                           std::optional<QString> email, SharingPermissions permissions)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    // Every cause shows the user the same sentence; the specific one, such as a full project, is
    // passed only to warn().
    auto fail = [&](const docdb::Error& error) {
        setShareError(
            QStringLiteral("Sharing could not finish because the recipient's project reference could not be created."));
        warn(QStringLiteral("addMember Firestore fallback failed; refusing partial share state"), error);
    };
    // The ids become path segments, so they are checked before a reference is built from them.
    if (!StorePaths::isValidSegment(projectId) || !StorePaths::isValidSegment(memberId)) {
        fail(docdb::Error::invalidArgument(QStringLiteral("The project or member id is not valid.")));
        co_return false;
    }
    const docdb::DocumentReference infoRef = paths().sharedProjectMetaDocument(projectId);
    const docdb::CollectionReference members = paths().sharedProjectCollection(projectId, QStringLiteral("members"));
    const docdb::DocumentReference reference = memberProjectRef(memberId, projectId);
    // One time serves joinedAt, createdAt and updatedAt in all the documents. It is taken outside
    // the transaction body, so a body that is run again still writes the same value.
    const Timestamp now = clock().now();
    const QString me = *uid;
    // The body works on copies alone and does not touch the service, so it does not depend on the
    // service still being alive.
    QCoro::Task<docdb::Status> running = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        const auto snap = existingDocument(t, infoRef, "Project not found");
        if (!snap.ok())
            return snap.error();
        const docdb::Map& data = snap->data();
        docdb::Array ids;
        QStringList idList;
        // ids is the list written back, idList the same ids as strings for searching and counting.
        // Elements that are not strings are dropped from both: "a", 7, "b" becomes "a", "b" and
        // counts as two.
        if (const docdb::Value* v = data.value(QStringLiteral("memberIds")); v && v->asArray())
            for (const docdb::Value& e : *v->asArray())
                if (const QString* s = e.asString()) {
                    ids.push_back(e);
                    idList << *s;
                }
        // An existing member is a success with nothing written, so the name, email and permissions
        // passed in have no effect then; updateMemberPermissions changes rights. This stands
        // before the limit check so that repeating an add also succeeds in a full project.
        if (idList.contains(memberId))
            return std::nullopt;
        // A project without an owner id refuses everyone. That also keeps an empty id from
        // reaching members.document(owner) below.
        const QString owner = stringAt(data, "ownerId");
        if (owner.isEmpty() || owner != me)
            return refusal(docdb::ErrorCode::permissionDenied, "Only the project owner can add members");
        // A missing or non-integer memberLimit means 10. The count is taken before the new id is
        // appended: with a limit of 10, nine listed ids let a tenth in and ten refuse the next.
        const docdb::Value* limitValue = data.value(QStringLiteral("memberLimit"));
        const qint64 limit = limitValue && limitValue->asInt() ? *limitValue->asInt() : 10;
        if (idList.size() >= limit)
            return refusal(docdb::ErrorCode::resourceExhausted, "Project at member limit");
        // The same map is appended to the members array and merged into the member's own document,
        // so the two agree after an add.
        const docdb::Map entry{{QStringLiteral("userId"), memberId},
                               {QStringLiteral("displayName"), displayName},
                               {QStringLiteral("email"), email.value_or(QString())},
                               {QStringLiteral("role"), QStringLiteral("editor")},
                               {QStringLiteral("permissions"), permissions.toFirestoreData()},
                               {QStringLiteral("isOwner"), false},
                               {QStringLiteral("joinedAt"), now}};
        docdb::Array entries;
        if (const docdb::Value* v = data.value(QStringLiteral("members")); v && v->asArray())
            for (const docdb::Value& e : *v->asArray())
                if (e.asMap())
                    entries.push_back(e);
        entries.push_back(entry);
        // The id must be appended before the reference is built below, since the reference carries
        // this list and should name the new member too.
        ids.push_back(memberId);
        t.update(infoRef, {{QStringLiteral("memberIds"), ids}, {QStringLiteral("members"), entries}});
        // Set without merge, so a reference left from an earlier membership is replaced
        // completely. The entry on the next line is merged and keeps fields that are not named
        // here.
        t.set(reference, memberProjectReference(projectId, stringAt(data, "name"), owner, ids, permissions, now));
        t.set(members.document(memberId), entry, docdb::SetOptions::merge());
        // Only what the information holds: a missing name or address is
        // left out rather than written empty.
        docdb::Map ownerEntry{{QStringLiteral("userId"), owner},
                              {QStringLiteral("permissions"), SharingPermissions::all().toFirestoreData()},
                              {QStringLiteral("isOwner"), true},
                              {QStringLiteral("joinedAt"), now}};
        if (const docdb::Value* v = data.value(QStringLiteral("ownerDisplayName")))
            ownerEntry[QStringLiteral("displayName")] = *v;
        if (const docdb::Value* v = data.value(QStringLiteral("ownerEmail")))
            ownerEntry[QStringLiteral("email")] = *v;
        // The owner's entry is written again with every add. Merging keeps a displayName or email
        // already there when the shared information holds none.
        t.set(members.document(owner), ownerEntry, docdb::SetOptions::merge());
        return std::nullopt;
    });
    QCoro::Task<bool> runningLanded = landed(std::move(running), fail);
    if (!co_await std::move(runningLanded))
        co_return false;
    info(QStringLiteral("addMember Firestore fallback succeeded"));
    co_return true;
}

// Changes the rights in three places at once: the members array, the member's entry and the
// member's reference. There is no function call here, only the transaction. True does not prove a
// change, since a missing project or an unlisted member also ends without error and without a
// write.
QCoro::Task<bool> MembershipService::updateMemberPermissions(QString projectId, QString memberId,
                                                             SharingPermissions permissions)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    if (!StorePaths::isValidSegment(projectId) || !StorePaths::isValidSegment(memberId)) {
        setShareError(QStringLiteral("Project not found"));
        co_return false;
    }
    const MemberDocuments docs = memberDocuments(projectId, memberId);
    const Timestamp now = clock().now();
    const QString me = *uid;
    // The body gets the clock as a pointer instead of reaching it through this, so the clock has
    // to outlive the transaction.
    const Clock* clk = &clock();
    QCoro::Task<docdb::Status> running = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        const auto snap = t.get(docs.info);
        if (!snap.ok())
            return snap.error();
        if (!snap->exists())
            return std::nullopt;
        const docdb::Map& data = snap->data();
        if (stringAt(data, "ownerId") != me)
            return refusal(docdb::ErrorCode::permissionDenied, "Only the project owner can change permissions");
        docdb::Array entries;
        bool found = false;
        if (const docdb::Value* v = data.value(QStringLiteral("members")); v && v->asArray())
            for (const docdb::Value& e : *v->asArray()) {
                const auto member = e.asMap() ? SharedProjectMember::from(*e.asMap(), *clk) : std::nullopt;
                // An entry this version cannot read is kept as it stands.
                if (!member) {
                    entries.push_back(e);
                    continue;
                }
                // Every readable entry is written back in the form toFirestoreData gives it, also
                // those of other members. Only the first entry with this id gets the new
                // permissions.
                SharedProjectMember m = *member;
                if (!found && m.userId == memberId) {
                    m.permissions = permissions;
                    found = true;
                }
                entries.push_back(m.toFirestoreData());
            }
        // Must come before the writes: the merging sets below would otherwise create an entry and
        // a reference for someone who is not a member.
        if (!found)
            return std::nullopt;
        t.update(docs.info, {{QStringLiteral("members"), entries}});
        const docdb::Map flags = permissions.toFirestoreData();
        // Merging leaves the other fields alone, such as the name and join date here and the
        // project's name in the reference.
        t.set(docs.entry, {{QStringLiteral("permissions"), flags}, {QStringLiteral("updatedAt"), now}},
              docdb::SetOptions::merge());
        t.set(docs.reference, {{QStringLiteral("myPermissions"), flags}, {QStringLiteral("updatedAt"), now}},
              docdb::SetOptions::merge());
        return std::nullopt;
    });
    QCoro::Task<bool> landing = landed(std::move(running), [this](const docdb::Error& error) {
        setShareError(error.message);
        warn(QStringLiteral("updateMemberPermissions Firestore transaction failed"), error);
    });
    if (!co_await std::move(landing))
        co_return false;
    info(QStringLiteral("updateMemberPermissions succeeded"));
    co_return true;
}

// Refreshes the token for a single removal. A caller with several removals refreshes once itself
// and calls removeMemberWithFreshToken for each.
QCoro::Task<bool> MembershipService::removeMember(QString projectId, QString memberId)
{
    QCoro::Task<bool> refreshing = freshTokenOrRefusal();
    if (!co_await std::move(refreshing))
        co_return false;
    QCoro::Task<bool> removing = removeMemberWithFreshToken(projectId, memberId);
    co_return co_await std::move(removing);
}

// Unlike adding, the function gets one attempt here: the token is already fresh, so a failure goes
// straight to the Firestore transaction.
QCoro::Task<bool> MembershipService::removeMemberWithFreshToken(QString projectId, QString memberId)
{
    QPointer<MembershipService> self(this);
    if (m_s.functions) {
        const functions::HTTPSCallable callable = m_s.functions->httpsCallable(QStringLiteral("removeMember"));
        QCoro::Task<functions::CallResult> calling = callable.call(
            docdb::Map{{QStringLiteral("projectId"), projectId}, {QStringLiteral("memberId"), memberId}});
        const functions::CallResult result = co_await std::move(calling);
        if (!self)
            co_return false;
        if (result.ok())
            co_return true;
        warn(QStringLiteral("removeMember Cloud Function failed; trying Firestore fallback"), result.error());
    }
    QCoro::Task<bool> falling = removeMemberViaFirestore(projectId, memberId);
    const bool removed = co_await std::move(falling);
    if (!self)
        co_return false;
    if (removed)
        co_return true;
    // Read after the self check, as shareError() belongs to the service. The fallback can return
    // false without setting a message, for which "unknown" stands in.
    warn(QStringLiteral("removeMember Firestore fallback also failed: ") +
         shareError().value_or(QStringLiteral("unknown")));
    co_return false;
}

// Takes the member out of both lists and deletes the entry and the reference in one transaction,
// so no reference is left pointing at a project that no longer lists the member.
QCoro::Task<bool> MembershipService::removeMemberViaFirestore(QString projectId, QString memberId)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    if (!StorePaths::isValidSegment(projectId) || !StorePaths::isValidSegment(memberId)) {
        setShareError(QStringLiteral("Failed to remove member: The project or member id is not valid."));
        co_return false;
    }
    const MemberDocuments docs = memberDocuments(projectId, memberId);
    const QString me = *uid;
    QCoro::Task<docdb::Status> running = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        const auto snap = existingDocument(t, docs.info, "Project not found");
        if (!snap.ok())
            return snap.error();
        const docdb::Map& data = snap->data();
        const QString owner = stringAt(data, "ownerId");
        // Removing the owner would orphan the project: its tree stays while
        // nobody can reach or end it.
        if (!owner.isEmpty() && owner == memberId)
            return docdb::Error{docdb::ErrorCode::failedPrecondition, MembershipService::ownerCannotBeRemovedMessage};
        // With owner A and members B and C, A may remove B, and B may remove B, but B may not
        // remove C. Without a stored owner id, members can still remove themselves.
        if (memberId != me && owner != me)
            return docdb::Error{docdb::ErrorCode::permissionDenied,
                                QStringLiteral("Only the owner can remove members")};
        // Filters out every match, so duplicates go too, and keeps elements of other types as they
        // are. An id found in neither list is no error: the lists go back unchanged and the two
        // documents are still deleted.
        docdb::Array ids;
        if (const docdb::Value* v = data.value(QStringLiteral("memberIds")); v && v->asArray())
            for (const docdb::Value& e : *v->asArray())
                if (!(e.asString() && *e.asString() == memberId))
                    ids.push_back(e);
        docdb::Array kept;
        if (const docdb::Value* v = data.value(QStringLiteral("members")); v && v->asArray())
            for (const docdb::Value& e : *v->asArray())
                if (!(e.asMap() && stringAt(*e.asMap(), "userId") == memberId))
                    kept.push_back(e);
        t.update(docs.info, {{QStringLiteral("memberIds"), ids}, {QStringLiteral("members"), kept}});
        t.deleteDocument(docs.reference);
        t.deleteDocument(docs.entry);
        return std::nullopt;
    });
    QCoro::Task<bool> landing = landed(std::move(running), [this](const docdb::Error& error) {
        setShareError(QStringLiteral("Failed to remove member: ") + error.message);
        warn(QStringLiteral("removeMember Firestore transaction failed"), error);
    });
    if (!co_await std::move(landing))
        co_return false;
    info(QStringLiteral("removeMember Firestore fallback succeeded"));
    co_return true;
}

// Leaving is removing oneself, with the owner turned away first so that no removal is even
// requested. Without a user or with an invalid id it returns false and sets no message.
QCoro::Task<bool> MembershipService::leaveProject(QString projectId)
{
    const auto uid = effectiveUid();
    if (!uid || !StorePaths::isValidSegment(projectId))
        co_return false;
    QPointer<MembershipService> self(this);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = paths().sharedProjectMetaDocument(projectId).get();
    // This local hides the info() logging method for the rest of the function.
    const auto info = co_await std::move(reading);
    if (!self)
        co_return false;
    // Without knowing who owns the project the owner could leave it
    // ownerless: a failed read stops here.
    if (!info.ok()) {
        setShareError(QStringLiteral("Failed to remove member: ") + info.error().message);
        warn(QStringLiteral("shared project metaDoc read failed"), info.error());
        co_return false;
    }
    // A project document that does not exist passes this check and goes on to the removal. The
    // fallback transaction checks the owner again on its own read.
    if (info->exists() && stringAt(info->data(), "ownerId") == *uid) {
        setShareError(QStringLiteral("You must transfer ownership before leaving the project."));
        co_return false;
    }
    QCoro::Task<bool> removing = removeMember(projectId, *uid);
    co_return co_await std::move(removing);
}

} // namespace mk
