// Turning a shared project, or the shared Inbox, back into the owner's own.
#include "sharing/UnshareService.h"
#include "sharing/MapFields.h"

#include "sharing/MembershipService.h"

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "store/CutMoves.h"
#include "store/FirestoreService.h"
#include "store/StorePaths.h"

#include <QPointer>

namespace mk {

namespace {

using mapfields::stringAt;
using mapfields::stringsAt;

// Also returned when the service or the store dies during an await, or when a project id is not a
// valid path segment, so callers cannot read it as proof that the session has ended.
docdb::Error notSignedIn()
{
    return docdb::Error{docdb::ErrorCode::unauthenticated, QStringLiteral("Not signed in")};
}

// The pieces are joined without separators, so the spaces have to be inside `what`: label "tasks"
// with " back: " gives "Failed to migrate tasks back: " followed by the original message. The
// error code is kept, so callers can still tell a permission failure from others.
docdb::Error migrationFailed(const QString& label, const QString& what, const docdb::Error& error)
{
    return docdb::Error{error.code, QStringLiteral("Failed to migrate ") + label + what + error.message};
}

} // namespace

// Shares its key with CutMoves, so the mark written by migrateSharedToPersonal and the one looked
// for by resumeCutUnshares stay the same field.
const char* const UnshareService::kMovingHomeField = CutMoves::kUnsharingField;

UnshareService::UnshareService(ShareContext& context, MembershipService& membership)
    : ShareDomain(context), m_membership(membership)
{
}

// Works in a fixed order: make sure the information exists and belongs to the caller, shut the
// other members out, mark the personal record, move the records home, then delete the shared tree.
// Each step can be repeated after a stop, which is what lets resumeCutUnshares simply call this
// again. The returned Status holds an error on failure and is empty on success, so a true value
// means trouble.
QCoro::Task<docdb::Status> UnshareService::migrateSharedToPersonal(QString projectId,
                                                                   std::optional<QString> personalProjectId,
                                                                   bool isInbox, FirestoreService* store, QString label)
{
    const auto uid = effectiveUid();
    const auto tasksCollection = store ? store->paths().tasksCollection() : std::nullopt;
    const auto notesCollection = store ? store->paths().notesCollection() : std::nullopt;
    const auto projectsCollection = store ? store->paths().projectsCollection() : std::nullopt;
    const auto templatesCollection = store ? store->paths().templatesCollection() : std::nullopt;
    // A null store leaves the four collections empty and ends here too, so everything below may
    // dereference them and the user id. The segment check comes before projectId is put into any
    // path.
    if (!uid || !tasksCollection || !notesCollection || !projectsCollection || !templatesCollection ||
        !StorePaths::isValidSegment(projectId))
        co_return notSignedIn();
    QPointer<UnshareService> self(this);
    QPointer<FirestoreService> storeAlive(store);
    // Has to be asked after every co_await and before the next use of a member or of the store:
    // either object can be destroyed while the coroutine is suspended. The guarded pointers live
    // in the coroutine frame, so asking is still possible then.
    auto gone = [&] { return !self || !storeAlive; };

    const docdb::DocumentReference infoRef = paths().sharedProjectMetaDocument(projectId);
    QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading = infoRef.get();
    const auto info = co_await std::move(reading);
    if (gone())
        co_return notSignedIn();
    if (!info.ok())
        co_return info.error();
    // A tree whose information is gone is readable by nobody, its owner
    // included: the owner puts an owner-only information back first (what
    // anyone may create where none exists), so the records can come home and
    // the tear-down takes it away again.
    if (!info->exists()) {
        const docdb::Map recreated{
            {QStringLiteral("id"), projectId},
            {QStringLiteral("name"), QString()},
            {QStringLiteral("isShared"), true},
            {QStringLiteral("ownerId"), *uid},
            {QStringLiteral("memberIds"), docdb::Array{*uid}},
            {QStringLiteral("members"), docdb::Array{ownerMember(*uid, QStringLiteral("Unknown")).toFirestoreData()}}};
        const QString me = *uid;
        QCoro::Task<docdb::Status> restoring = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
            // Read again inside the transaction, because the information may have appeared since
            // the first read. One that already belongs to the caller is left as it is, one with
            // another owner ends the move, and only a missing one is created.
            const auto snap = t.get(infoRef);
            if (!snap.ok())
                return snap.error();
            if (!snap->exists())
                t.set(infoRef, recreated);
            else if (stringAt(snap->data(), "ownerId") != me)
                return docdb::Error{docdb::ErrorCode::permissionDenied,
                                    QStringLiteral("Only the owner can stop sharing.")};
            return std::nullopt;
        });
        const docdb::Status restored = co_await std::move(restoring);
        if (gone())
            co_return notSignedIn();
        if (restored)
            co_return *restored;
    }

    // Stays empty when the information had to be recreated, since `info` still holds the first
    // read. People who had access before are then found only through the members collection during
    // the tear-down.
    QStringList others;
    if (info->exists()) {
        // Ownership comes from the shared tree, never from the caller's copy.
        if (stringAt(info->data(), "ownerId") != *uid)
            co_return docdb::Error{docdb::ErrorCode::permissionDenied,
                                   QStringLiteral("Only the owner can stop sharing.")};
        const docdb::Value* ids = info->data().value(QStringLiteral("memberIds"));
        // A missing or malformed memberIds counts as the owner alone. With memberIds A, B, C and
        // caller A, the list becomes B, C.
        for (const QString& id : ids && ids->asArray() ? stringsAt(info->data(), "memberIds") : QStringList{*uid})
            if (id != *uid)
                others << id;
    }

    // The removals run side by side, after one token refresh for all of
    // them; a failed one is cleaned up by the tear-down below.
    if (!others.isEmpty()) {
        QCoro::Task<bool> refreshing = ensureFreshAuthToken();
        const bool fresh = co_await std::move(refreshing);
        if (gone())
            co_return notSignedIn();
        // A failed refresh does not stop the move: the removals are skipped, and the narrowing of
        // the information below shuts the members out instead.
        if (!fresh) {
            setShareError(QStringLiteral("Not signed in"));
        } else {
            std::vector<QCoro::Task<bool>> removals;
            removals.reserve(size_t(others.size()));
            // A QCoro task starts running when it is created, so filling the vector sets all the
            // removals going; the loop after it only waits for them. Their results are not looked
            // at, because the information is read again afterwards.
            for (const QString& member : others)
                removals.push_back(m_membership.removeMemberWithFreshToken(projectId, member));
            for (QCoro::Task<bool>& removal : removals) {
                co_await std::move(removal);
                if (gone())
                    co_return notSignedIn();
            }
        }
    }
    // Whoever could not be removed loses access now, so nobody adds records
    // to the tree while it is emptied.
    {
        QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> rereading = infoRef.get();
        const auto now = co_await std::move(rereading);
        if (gone())
            co_return notSignedIn();
        if (!now.ok())
            co_return now.error();
        // The comparison is with the exact list, so anything but the owner once, such as A, B or
        // an empty list, gets rewritten. When every removal went through, the list is already
        // right and no write is made.
        if (now->exists() && stringsAt(now->data(), "memberIds") != QStringList{*uid}) {
            // Keeps the owner's own entry as it was stored, with its name and other details,
            // rather than building a new one. Entries that are not maps, or that carry another
            // userId, fall away.
            docdb::Array kept;
            if (const docdb::Value* v = now->data().value(QStringLiteral("members")); v && v->asArray())
                for (const docdb::Value& e : *v->asArray())
                    if (const docdb::Map* m = e.asMap(); m && stringAt(*m, "userId") == *uid)
                        kept.push_back(e);
            QCoro::Task<docdb::Status> narrowing = infoRef.update(
                {{QStringLiteral("memberIds"), docdb::Array{*uid}}, {QStringLiteral("members"), kept}});
            const docdb::Status failure = co_await std::move(narrowing);
            if (gone())
                co_return notSignedIn();
            if (failure)
                co_return failure;
        }
    }

    // The user's record says the move home has begun, before its first
    // batch: a stop between batches leaves records on both sides, and only
    // this tells the next launch to finish it (the record is rewritten, or
    // deleted for the Inbox, once everything is home).
    {
        // Merging adds the mark without losing the record's other fields, which the resumed run
        // needs to recognise the project.
        QCoro::Task<docdb::Status> marking = projectsCollection->document(projectId).set(
            {{QString(kMovingHomeField), true}}, docdb::SetOptions::merge());
        const docdb::Status failure = co_await std::move(marking);
        if (gone())
            co_return notSignedIn();
        if (failure)
            co_return failure;
    }

    // Copy pass, repeated until the tree holds no records: what arrived after
    // a read, and what does not decode, still comes home before the
    // information that makes it reachable goes away.
    for (int round = 0; round < 3; ++round) {
        QCoro::Task<docdb::Result<std::vector<docdb::QuerySnapshot>>> listing = listSharedCollections(
            projectId, {QStringLiteral("tasks"), QStringLiteral("notes"), QStringLiteral("templates")}, store);
        auto listed = co_await std::move(listing);
        if (gone())
            co_return notSignedIn();
        if (!listed.ok())
            co_return listed.error();
        const std::vector<docdb::QuerySnapshot>& snaps = *listed;
        // The snapshots come back in the order the names were passed: 0 tasks, 1 notes, 2
        // templates. The `whats` texts and the `kind` branches below rely on the same order, so
        // all of them have to change together.
        if (snaps[0].documents().empty() && snaps[1].documents().empty() && snaps[2].documents().empty())
            break;
        const QString whats[3] = {QStringLiteral(" back: "), QStringLiteral(" notes back: "),
                                  QStringLiteral(" templates back: ")};
        // Copies for the lambdas: GCC 12 miscompiles a coroutine's lambda
        // that captures the coroutine's own parameters.
        const bool inbox = isInbox;
        const std::optional<QString> personalId = personalProjectId;
        const QString labelText = label;
        QList<BatchedWrite> copies;
        for (int kind = 0; kind < 3; ++kind) {
            for (const docdb::DocumentSnapshot& doc : snaps[kind].documents()) {
                // Decoded when its batch is filled, as the records come home.
                auto add = [=, this](docdb::WriteBatch& batch) {
                    docdb::Map data = doc.data();
                    std::optional<docdb::DocumentReference> target;
                    if (kind == 0) {
                        target = tasksCollection->document(doc.id());
                        // A task that does not decode keeps its raw data and is still copied, so
                        // nothing is dropped for being malformed; the price is that its fields are
                        // not adjusted. Notes and templates follow the same pattern.
                        if (auto task = MKTask::from(data, doc.id(), clock())) {
                            // Inbox tasks belong to no project, so the id is cleared. Otherwise
                            // only a missing id is filled in: a task without one in project P
                            // comes home with P, while an id already there stays.
                            if (inbox)
                                task->projectId.reset();
                            else if (!task->projectId)
                                task->projectId = personalId;
                            task->createdBy.reset();
                            task->createdByName.reset();
                            data = task->toFirestoreData();
                        }
                    } else if (kind == 1) {
                        target = notesCollection->document(doc.id());
                        if (auto note = MKNote::from(data, clock())) {
                            note->createdBy.reset();
                            data = note->toFirestoreData();
                        }
                        // Done on the encoded map, after the decoding attempt, so a note that
                        // could not be decoded loses its projectId as well.
                        if (inbox)
                            data.erase(QStringLiteral("projectId"));
                    } else {
                        target = templatesCollection->document(doc.id());
                        if (auto t = TaskTemplate::from(data, clock())) {
                            t->projectId.reset();
                            data = t->toFirestoreData();
                        }
                    }
                    // The copy and the deletion of the original go into the same batch, so a
                    // record is never removed without its copy being written. The target keeps the
                    // document id, so a repeated run overwrites the same record instead of making
                    // a second one.
                    batch.set(*target, data);
                    batch.deleteDocument(m_s.db->document(doc.path().toString()));
                };
                const QString what = whats[kind];
                // The 2 is the number of operations `add` puts in the batch, one set and one
                // delete. It has to follow any change there, or writeInBatches miscounts how full
                // the batch is.
                copies.append(
                    {add, 2, [labelText, what](const docdb::Error& e) { return migrationFailed(labelText, what, e); }});
            }
        }
        const QString firstWhat = whats[0];
        QCoro::Task<docdb::Status> copying = writeInBatches(
            copies, [labelText, firstWhat](const docdb::Error& e) { return migrationFailed(labelText, firstWhat, e); },
            store);
        const docdb::Status failure = co_await std::move(copying);
        if (gone())
            co_return notSignedIn();
        if (failure)
            co_return failure;
    }

    // Tear-down.
    QCoro::Task<docdb::Result<std::vector<docdb::QuerySnapshot>>> listingRest = listSharedCollections(
        projectId, {QStringLiteral("activity"), QStringLiteral("members")}, store);
    const auto rest = co_await std::move(listingRest);
    if (gone())
        co_return notSignedIn();
    if (!rest.ok())
        co_return rest.error();
    // Joins the members known from the information with those in the members collection, index 1
    // of the listing. That second source matters when the information was recreated and `others`
    // is empty.
    QStringList memberSet = others;
    for (const docdb::DocumentSnapshot& doc : (*rest)[1].documents())
        if (const QString id = stringAt(doc.data(), "userId");
            !id.isEmpty() && id != *uid && StorePaths::isValidSegment(id))
            memberSet << id;
    memberSet.removeDuplicates();
    // A reference its member already dropped cannot be deleted under the
    // rules, and one refusal would stop the whole batch: each goes alone and
    // a refusal only means it is gone.
    for (const QString& member : memberSet) {
        // Ids from `others` come straight from memberIds and have not been checked yet, unlike
        // those added from the members collection.
        if (!StorePaths::isValidSegment(member))
            continue;
        QCoro::Task<docdb::Status> dropping = m_membership.memberProjectRef(member, projectId).deleteDocument();
        co_await std::move(dropping);
        if (gone())
            co_return notSignedIn();
    }
    QList<docdb::DocumentReference> deletions;
    for (const auto& snap : *rest)
        for (const docdb::DocumentSnapshot& doc : snap.documents())
            deletions << m_s.db->document(doc.path().toString());
    // Goes after the activity and member records because batches are committed in list order: if
    // an earlier batch fails, the information is still there and the owner can still reach the
    // tree to try again.
    deletions << infoRef;
    // The Inbox has no personal record to go back to, so its record is deleted and the mark
    // disappears with it. For a project, unshareProject rewrites the record afterwards.
    if (isInbox)
        deletions << projectsCollection->document(projectId);
    const auto asItCame = [](const docdb::Error& e) { return e; };
    QList<BatchedWrite> removals;
    for (const docdb::DocumentReference& ref : deletions)
        removals.append({[ref](docdb::WriteBatch& batch) { batch.deleteDocument(ref); }, 1, asItCame});
    QCoro::Task<docdb::Status> removing = writeInBatches(removals, asItCame, store);
    const docdb::Status failure = co_await std::move(removing);
    if (gone())
        co_return notSignedIn();
    if (failure)
        co_return failure;
    store->removeSharedListeners(projectId);
    co_return std::nullopt;
}

// Reads the collections one after another and returns the snapshots in the order of `names`, which
// callers index by position. The first failure ends the call without partial results.
QCoro::Task<docdb::Result<std::vector<docdb::QuerySnapshot>>>
UnshareService::listSharedCollections(QString projectId, QStringList names, const QObject* alsoNeeded)
{
    QPointer<UnshareService> self(this);
    // The raw pointer is only tested for null, to tell "nothing else needed" from "needed but
    // destroyed"; the guarded one reports the destruction.
    const QPointer<const QObject> other(alsoNeeded);
    std::vector<docdb::QuerySnapshot> snaps;
    for (const QString& name : names) {
        QCoro::Task<docdb::Result<docdb::QuerySnapshot>> listing =
            paths().sharedProjectCollection(projectId, name).get();
        auto listed = co_await std::move(listing);
        if (!self || (alsoNeeded && !other))
            co_return notSignedIn();
        if (!listed.ok())
            co_return listed.error();
        snaps.push_back(std::move(*listed));
    }
    co_return snaps;
}

// Fills one batch at a time and commits it when full, stopping at the first failure. Batches
// committed before that stay committed, so callers must cope with work that is partly done.
QCoro::Task<docdb::Status> UnshareService::writeInBatches(QList<BatchedWrite> writes,
                                                          std::function<docdb::Error(const docdb::Error&)> lastFailure,
                                                          const QObject* alsoNeeded)
{
    QPointer<UnshareService> self(this);
    const QPointer<const QObject> other(alsoNeeded);
    docdb::WriteBatch batch = m_s.db->batch();
    int ops = 0;
    for (const BatchedWrite& write : writes) {
        // Checked before adding, so the operations of one write are never split across two
        // batches. A batch can therefore pass the threshold: at one below it, a write of 2 still
        // goes in and ends one above. The threshold has to leave that room under the database's
        // limit.
        if (ops >= kBatchThreshold) {
            // Neither `batch` nor `ops` is reset in this loop, which counts on commitBatch to hand
            // both back empty.
            QCoro::Task<docdb::Status> committing = commitBatch(batch, ops);
            const docdb::Status failure = co_await std::move(committing);
            if (!self || (alsoNeeded && !other))
                co_return notSignedIn();
            if (failure)
                co_return write.failure(*failure);
        }
        write.add(batch);
        ops += write.count;
    }
    QCoro::Task<docdb::Status> finishing = commitBatch(batch, ops);
    const docdb::Status failure = co_await std::move(finishing);
    if (!self || (alsoNeeded && !other))
        co_return notSignedIn();
    if (failure)
        co_return lastFailure(*failure);
    co_return std::nullopt;
}

QCoro::Task<bool> UnshareService::unshareProject(Project project, FirestoreService& store)
{
    const auto uid = effectiveUid();
    if (!uid) {
        setShareError(QStringLiteral("Not signed in"));
        co_return false;
    }
    // A stored ownerId decides on its own; amOwner counts only when there is none. This is just an
    // early refusal, as migrateSharedToPersonal checks the owner again in the shared tree.
    const bool owner = project.ownerId ? *project.ownerId == *uid : project.amOwner.value_or(false);
    if (!owner) {
        setShareError(QStringLiteral("Only the owner can stop sharing."));
        co_return false;
    }
    const auto projects = store.paths().projectsCollection();
    if (!projects) {
        setShareError(QStringLiteral("Not signed in"));
        co_return false;
    }
    setShareError(std::nullopt);
    QPointer<FirestoreService> storeAlive(&store);
    auto fail = [&](const docdb::Error& error) {
        setShareError(QStringLiteral("Failed to unshare: ") + error.message);
        warn(QStringLiteral("unshareProject Firestore batch failed"), error);
    };
    // The project keeps its id when it comes home, so the same id serves as the shared and the
    // personal one.
    QCoro::Task<docdb::Status> migrating = migrateSharedToPersonal(project.id, project.id, false, &store,
                                                                   QStringLiteral("tasks"));
    QCoro::Task<bool> migratingLanded = landed(std::move(migrating), fail, &store);
    if (!co_await std::move(migratingLanded))
        co_return false;
    // The published copy is preferred because the project may have been edited while the records
    // were moving; the caller's copy serves only when the store no longer lists it.
    Project base = project;
    for (const Project& p : store.projects())
        if (p.id == project.id) {
            base = p;
            break;
        }
    base.isShared = false;
    base.ownerId.reset();
    base.memberIds.reset();
    base.sharedProjectId.reset();
    base.members.reset();
    base.memberLimit.reset();
    base.myPermissions.reset();
    base.amOwner.reset();
    base.updatedAt = clock().now();
    // Written without merge, so the whole record is replaced and the mark of the unfinished move
    // goes with it. That is why it has to come after the migration: if it fails, the mark remains
    // and the next resume picks the project up again.
    QCoro::Task<docdb::Status> writing = projects->document(project.id).set(base.toFirestoreData());
    QCoro::Task<bool> writingLanded = landed(std::move(writing), fail);
    if (!co_await std::move(writingLanded))
        co_return false;
    // The record is already saved here, so a store that has gone away only skips the update of the
    // published list and the result is still true.
    if (storeAlive)
        store.replacePublishedProject(base);
    info(QStringLiteral("unshareProject succeeded"));
    co_return true;
}

QCoro::Task<bool> UnshareService::unsharePersonalInbox(FirestoreService& store)
{
    const auto uid = effectiveUid();
    if (!uid) {
        setShareError(QStringLiteral("Not signed in"));
        co_return false;
    }
    const auto inbox = store.personalInboxProject();
    // Only the caller's own Inbox: its id names its owner.
    if (!inbox || inbox->id != QStringLiteral("inbox_") + *uid) {
        setShareError(QStringLiteral("No shared inbox to revert."));
        co_return false;
    }
    setShareError(std::nullopt);
    QPointer<FirestoreService> storeAlive(&store);
    // No personal project id is passed because Inbox tasks end up without one. Nothing is
    // rewritten afterwards either, as the migration deletes the Inbox record itself.
    QCoro::Task<docdb::Status> migrating = migrateSharedToPersonal(inbox->id, std::nullopt, true, &store,
                                                                   QStringLiteral("inbox tasks"));
    QCoro::Task<bool> landing = landed(std::move(migrating), [this](const docdb::Error& error) {
        setShareError(QStringLiteral("Failed to unshare inbox: ") + error.message);
        warn(QStringLiteral("unsharePersonalInbox Firestore migration failed"), error);
    });
    if (!co_await std::move(landing))
        co_return false;
    if (storeAlive)
        store.removePublishedProject(inbox->id);
    info(QStringLiteral("unsharePersonalInbox succeeded"));
    co_return true;
}

QCoro::Task<> UnshareService::resumeCutUnshares(QList<StoredProject> records, FirestoreService& store)
{
    QPointer<UnshareService> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    const auto uid = effectiveUid();
    if (!uid)
        co_return;
    QList<Project> cut;
    for (const StoredProject& record : records) {
        const docdb::Value* moving = record.data.value(QString(kMovingHomeField));
        // Only a stored boolean true counts; a missing field, another type or false leaves the
        // project alone.
        if (moving && moving->asBool() && *moving->asBool())
            cut.append(record.project);
    }
    const QString inboxId = QStringLiteral("inbox_") + *uid;
    // One at a time, and a failure does not keep the remaining projects from being tried. Only a
    // destroyed service or store ends the loop early.
    for (const Project& project : cut) {
        info(QStringLiteral("resuming an interrupted unshare of ") + project.id);
        if (project.id == inboxId) {
            // Calls the migration directly, so it does not depend on the store already having
            // published the Inbox, which unsharePersonalInbox requires. A failure here is only
            // logged and sets no share error.
            QCoro::Task<docdb::Status> migrating = migrateSharedToPersonal(project.id, std::nullopt, true, &store,
                                                                           QStringLiteral("inbox tasks"));
            const docdb::Status failure = co_await std::move(migrating);
            if (!self || !storeAlive)
                co_return;
            if (failure)
                warn(QStringLiteral("unsharePersonalInbox resume failed"), *failure);
            else
                store.removePublishedProject(project.id);
            continue;
        }
        QCoro::Task<bool> unsharing = unshareProject(project, store);
        co_await std::move(unsharing);
        if (!self || !storeAlive)
            co_return;
    }
}

} // namespace mk
