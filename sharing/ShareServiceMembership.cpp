// Who belongs to a shared project: removing members and leaving.
#include "sharing/ShareService.h"

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/functions/Functions.h"
#include "diagnostics/DiagnosticLog.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

namespace {

// Takes a member out of a shared project, through a Cloud Function where one is configured and
// otherwise, or when that call fails, through a database transaction that checks the rights
// itself. Leaving is the same removal aimed at the signed-in user, after a read that stops the
// owner. The small reader in front turns a field that is absent or not a string into an empty
// string, so the checks treat both as no value.
QString stringAt(const docdb::Map& data, const char* key)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

} // namespace

QCoro::Task<bool> ShareService::removeMember(QString projectId, QString memberId)
{
    QPointer<ShareService> self(this);
    QCoro::Task<bool> refreshing = ensureFreshAuthToken();
    const bool fresh = co_await std::move(refreshing);
    if (!self)
        co_return false;
    if (!fresh) {
        setShareError(QStringLiteral("Not signed in"));
        co_return false;
    }
    // Without a functions backend the removal goes straight to the fallback. A failed call is only
    // logged, so the user reads no failure when the fallback then succeeds.
    if (m_s.functions) {
        const functions::HTTPSCallable callable = m_s.functions->httpsCallable(QStringLiteral("removeMember"));
        QCoro::Task<functions::CallResult> calling =
            callable.call(docdb::Map{{QStringLiteral("projectId"), projectId}, {QStringLiteral("memberId"), memberId}});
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
    warn(QStringLiteral("removeMember Firestore fallback also failed: ") + shareError().value_or(QStringLiteral("unknown")));
    co_return false;
}

// Removes the member in one transaction: the record loses both list entries, and the member's
// project reference and member document are deleted with them, or nothing changes at all. Answers
// false without a sentence when nobody is signed in.
QCoro::Task<bool> ShareService::removeMemberViaFirestore(QString projectId, QString memberId)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    // The ids become segments of document paths below, so an invalid one is refused before a
    // reference is built from it.
    if (!StorePaths::isValidSegment(projectId) || !StorePaths::isValidSegment(memberId)) {
        setShareError(QStringLiteral("Failed to remove member: The project or member id is not valid."));
        co_return false;
    }
    const docdb::DocumentReference infoRef = paths().sharedProjectMetaDocument(projectId);
    const docdb::DocumentReference memberRef = paths().sharedProjectCollection(projectId, QStringLiteral("members")).document(memberId);
    const docdb::DocumentReference reference =
        m_s.db->collection(QStringLiteral("mk_users")).document(memberId).collection(QStringLiteral("projects")).document(projectId);
    const QString me = *uid;
    QPointer<ShareService> self(this);
    // The database may run the body again when the record changes underneath it, so it reads the
    // record itself and builds both lists afresh in each run.
    QCoro::Task<docdb::Status> running = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        const auto snap = t.get(infoRef);
        if (!snap.ok())
            return snap.error();
        if (!snap->exists())
            return docdb::Error{docdb::ErrorCode::notFound, QStringLiteral("The shared project no longer exists.")};
        const docdb::Map& data = snap->data();
        const QString owner = stringAt(data, "ownerId");
        // Removing the owner would orphan the project: its tree stays while
        // nobody can reach or end it.
        if (!owner.isEmpty() && owner == memberId)
            return docdb::Error{docdb::ErrorCode::failedPrecondition, ShareService::ownerCannotBeRemovedMessage};
        // Members may remove themselves, and the owner may remove others. With owner A, caller B
        // may remove B but not C, while A may remove either. A record without an owner lets people
        // remove only themselves.
        if (memberId != me && owner != me)
            return docdb::Error{docdb::ErrorCode::permissionDenied, QStringLiteral("Only the owner can remove members")};
        // Each occurrence of the id is dropped and everything else is kept as stored, entries that
        // are not strings included: A, B, B without B becomes A.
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
        // The update replaces these two fields and leaves the rest of the record alone.
        t.update(infoRef, {{QStringLiteral("memberIds"), ids}, {QStringLiteral("members"), kept}});
        t.deleteDocument(reference);
        t.deleteDocument(memberRef);
        return std::nullopt;
    });
    const docdb::Status failure = co_await std::move(running);
    if (!self)
        co_return false;
    if (failure) {
        setShareError(QStringLiteral("Failed to remove member: ") + failure->message);
        warn(QStringLiteral("removeMember Firestore transaction failed"), *failure);
        co_return false;
    }
    info(QStringLiteral("removeMember Firestore fallback succeeded"));
    co_return true;
}

QCoro::Task<bool> ShareService::leaveProject(QString projectId)
{
    const auto uid = effectiveUid();
    if (!uid || !StorePaths::isValidSegment(projectId))
        co_return false;
    QPointer<ShareService> self(this);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = paths().sharedProjectMetaDocument(projectId).get();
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
    // A missing record passes this check; the fallback's transaction answers notFound for it.
    if (info->exists() && stringAt(info->data(), "ownerId") == *uid) {
        setShareError(QStringLiteral("You must transfer ownership before leaving the project."));
        co_return false;
    }
    // The fallback checks the owner again inside its transaction, so an ownership change after the
    // read above is still noticed there.
    QCoro::Task<bool> removing = removeMember(projectId, *uid);
    co_return co_await std::move(removing);
}

} // namespace mk
