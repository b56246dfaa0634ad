// Turning a personal project into a shared one.
#include "sharing/ShareService.h"

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/docdb/WriteBatch.h"
#include "cloud/docdb/Query.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

namespace {

// Below the database's 500 writes per batch, with room for the owner's entry.
constexpr int kBatchThreshold = 490;
// Moves a personal project into a shared tree: creates or resumes the project's record in a
// transaction, then copies the tasks and notes into the tree while deleting the personal ones in
// batches, and last updates the project in the user's store. The record comes first, so a later
// failure leaves a tree that another call by the same owner picks up. An item's copy and deletion
// share a batch, so a failed batch neither loses nor doubles it. The count of queued writes
// travels beside the batch and is reset with it.
constexpr qint64 kMemberLimit = 10;

QString stringAt(const docdb::Map& data, const char* key)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

} // namespace

// An empty batch counts as success and is not committed. After a successful commit the caller's
// batch and count are replaced through the references, so queueing can go on; after a failure both
// stay as they were.
QCoro::Task<docdb::Status> ShareService::commitBatch(docdb::WriteBatch& batch, int& opsInBatch)
{
    if (opsInBatch < 1)
        co_return std::nullopt;
    QCoro::Task<docdb::Status> committing = batch.commit();
    const docdb::Status failure = co_await std::move(committing);
    if (failure)
        co_return failure;
    batch = m_s.db->batch();
    opsInBatch = 0;
    co_return std::nullopt;
}

QCoro::Task<bool> ShareService::shareProject(Project project, FirestoreService& store)
{
    const auto uid = effectiveUid();
    if (!uid || !StorePaths::isValidSegment(project.id))
        co_return false;
    QPointer<ShareService> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    QCoro::Task<std::optional<QString>> naming = getDisplayName();
    const auto name = co_await std::move(naming);
    if (!self || !storeAlive)
        co_return false;
    const QString ownerName = name && !name->isEmpty() ? *name : QStringLiteral("Unknown");

    // The user's collections are taken once: a sign-out half-way must not
    // leave copies queued without the deletions that go with them.
    const auto tasksCollection = store.paths().tasksCollection();
    const auto notesCollection = store.paths().notesCollection();
    // The name lookup was awaited, so the signed-in user may have changed. The collections must
    // belong to the account the owner's entry is made for.
    if (!tasksCollection || !notesCollection || effectiveUid() != uid)
        co_return false;

    const Timestamp now = clock().now();
    SharedProjectMember owner;
    owner.userId = *uid;
    owner.displayName = ownerName;
    const auto user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    owner.email = user && user->email ? user->email : identity().email();
    owner.permissions = SharingPermissions::all();
    owner.isOwner = true;
    owner.joinedAt = now;
    const docdb::Map ownerMap = owner.toFirestoreData();

    // The items are copied out before the next await, so changes in the store meanwhile do not
    // disturb the loops below.
    QList<MKTask> tasks;
    for (const MKTask& t : store.tasks())
        if (t.projectId == project.id)
            tasks.append(t);
    QList<MKNote> notes;
    for (const MKNote& n : store.notes())
        if (n.projectId == project.id)
            notes.append(n);

    Project shared = project;
    shared.isShared = true;
    shared.ownerId = *uid;
    shared.memberIds = QStringList{*uid};
    // The tree keeps the personal project's id, which is how a second call finds the same record.
    shared.sharedProjectId = project.id;
    shared.members = QList<SharedProjectMember>{owner};
    shared.memberLimit = kMemberLimit;
    shared.myPermissions = SharingPermissions::all();
    shared.amOwner = true;
    docdb::Map encoded = shared.toFirestoreData();
    encoded[QStringLiteral("members")] = docdb::Array{ownerMap};
    encoded[QStringLiteral("memberLimit")] = kMemberLimit;

    // Sharing again must not replace the members who joined since: the
    // information is created only when absent, and a tree of the caller's
    // own is resumed as it stands.
    const docdb::DocumentReference infoRef = paths().sharedProjectMetaDocument(project.id);
    // The transaction body works on copies of what it captures, so a record it finds travels out
    // through this shared pointer. The reset at the top of the body drops what an earlier run of
    // it left behind.
    auto existing = std::make_shared<std::optional<docdb::Map>>();
    const QString me = *uid;
    QCoro::Task<docdb::Status> creating = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        existing->reset();
        const auto snap = t.get(infoRef);
        if (!snap.ok()) {
            if (snap.error().code == docdb::ErrorCode::permissionDenied)
                return docdb::Error{docdb::ErrorCode::permissionDenied, ShareService::notProjectOwnerMessage};
            return snap.error();
        }
        if (!snap->exists()) {
            t.set(infoRef, encoded);
            return std::nullopt;
        }
        if (stringAt(snap->data(), "ownerId") != me)
            return docdb::Error{docdb::ErrorCode::permissionDenied, ShareService::notProjectOwnerMessage};
        *existing = snap->data();
        return std::nullopt;
    });
    const docdb::Status created = co_await std::move(creating);
    if (!self || !storeAlive)
        co_return false;
    if (created) {
        setShareError(QStringLiteral("Failed to create shared project: ") + created->message);
        warn(QStringLiteral("shareProject meta/info Firestore write failed"), *created);
        co_return false;
    }
    if (*existing) {
        // This only shapes the project handed to the store at the end; the record itself is not
        // rewritten. If it cannot be decoded, the owner stays the single member listed.
        if (const auto stored = Project::from(**existing, clock())) {
            shared.memberIds = stored->memberIds;
            shared.members = stored->members;
            shared.memberLimit = stored->memberLimit;
        }
    }

    docdb::WriteBatch batch = m_s.db->batch();
    int ops = 0;
    batch.set(paths().sharedProjectCollection(project.id, QStringLiteral("members")).document(*uid), ownerMap);
    // The owner's entry is one write and each item adds two. After 245 items the count is 1 + 490
    // = 491, so the next item commits first and the batch stays below 500.
    ops = 1;
    auto fail = [&](const QString& prefix, const QString& line, const docdb::Error& error) {
        setShareError(prefix + error.message);
        warn(line, error);
    };
    const docdb::CollectionReference sharedTasks = paths().sharedProjectCollection(project.id, QStringLiteral("tasks"));
    for (MKTask task : tasks) {
        if (ops >= kBatchThreshold) {
            QCoro::Task<docdb::Status> committing = commitBatch(batch, ops);
            const docdb::Status failure = co_await std::move(committing);
            // The store is not needed here, because the collections were taken earlier. It is
            // checked again before updateProject.
            if (!self)
                co_return false;
            if (failure) {
                fail(QStringLiteral("Failed to migrate project tasks: "), QStringLiteral("shareProject task batch commit failed"), *failure);
                co_return false;
            }
        }
        // The sharing user becomes the creator of each moved task, whoever was named there before.
        // Notes take over the id only.
        task.createdBy = *uid;
        task.createdByName = ownerName;
        batch.set(sharedTasks.document(task.id), task.toFirestoreData());
        batch.deleteDocument(tasksCollection->document(task.id));
        ops += 2;
    }
    const docdb::CollectionReference sharedNotes = paths().sharedProjectCollection(project.id, QStringLiteral("notes"));
    for (MKNote note : notes) {
        // The count carries on from the tasks, so both kinds can share a batch: 100 tasks leave it
        // at 201, and 145 notes then bring it to 491.
        if (ops >= kBatchThreshold) {
            QCoro::Task<docdb::Status> committing = commitBatch(batch, ops);
            const docdb::Status failure = co_await std::move(committing);
            if (!self)
                co_return false;
            if (failure) {
                fail(QStringLiteral("Failed to migrate project notes: "), QStringLiteral("shareProject note batch commit failed"), *failure);
                co_return false;
            }
        }
        note.createdBy = *uid;
        batch.set(sharedNotes.document(note.id), note.toFirestoreData());
        batch.deleteDocument(notesCollection->document(note.id));
        ops += 2;
    }
    QCoro::Task<docdb::Status> finishing = commitBatch(batch, ops);
    const docdb::Status failure = co_await std::move(finishing);
    if (!self || !storeAlive)
        co_return false;
    if (failure) {
        fail(QStringLiteral("Failed to share project: "), QStringLiteral("shareProject final batch commit failed"), *failure);
        co_return false;
    }
    // Reached only after the last batch has landed, so the store does not show the project as
    // shared while items are still waiting to move.
    store.updateProject(shared);
    co_return true;
}

} // namespace mk
