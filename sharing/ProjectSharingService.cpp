// Turning a personal project into a shared one.
#include "sharing/ProjectSharingService.h"
#include "sharing/MapFields.h"
#include "sharing/ProfileService.h"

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

} // namespace

// Moves a project's stored tasks and notes out of the user's collections into a shared tree, and
// picks up such a move that was cut short. shareProject gets the owner entry from newTreeOwner,
// builds the shared form of the project, has moveIntoSharedTree do the move and then updates the
// user's record. The move creates or resumes the tree's information and sends the records in
// batches, which makeRoom commits as they fill. resumeCutShares starts the same calls again. The
// service and the store may be destroyed during an await, hence the QPointers checked afterwards.
const QString ProjectSharingService::notProjectOwnerMessage = QStringLiteral("Only the project owner can share it.");

ProjectSharingService::ProjectSharingService(ShareContext& context, ProfileService& profile)
    : ShareDomain(context), m_profile(profile)
{
}

// Builds the shared form in a copy, has the records moved, and only then changes the user's own
// record. On false the tree and some moved records may already exist; resumeCutShares finds them
// by the project id.
QCoro::Task<bool> ProjectSharingService::shareProject(Project project, FirestoreService& store)
{
    QCoro::Task<std::optional<SharedProjectMember>> naming = newTreeOwner(project.id, store);
    const std::optional<SharedProjectMember> owner = co_await std::move(naming);
    if (!owner)
        co_return false;
    const QString uid = owner->userId;

    Project shared = project;
    shared.isShared = true;
    shared.ownerId = uid;
    shared.memberIds = QStringList{uid};
    // The tree takes the personal project's own id, which lets resumeCutShares look for a tree
    // under the id of an unshared record.
    shared.sharedProjectId = project.id;
    shared.members = QList<SharedProjectMember>{*owner};
    shared.memberLimit = kMemberLimit;
    shared.myPermissions = SharingPermissions::all();
    shared.amOwner = true;
    docdb::Map encoded = shared.toFirestoreData();
    encoded[QStringLiteral("members")] = docdb::Array{owner->toFirestoreData()};
    encoded[QStringLiteral("memberLimit")] = kMemberLimit;

    const TreeMoveTexts texts{QStringLiteral("Failed to create shared project: "),
                              QStringLiteral("shareProject meta/info Firestore write failed"),
                              QStringLiteral("Failed to migrate project tasks: "),
                              QStringLiteral("shareProject task batch commit failed"),
                              QStringLiteral("Failed to migrate project notes: "),
                              QStringLiteral("shareProject note batch commit failed"),
                              QStringLiteral("Failed to share project: "),
                              QStringLiteral("shareProject final batch commit failed"),
                              std::nullopt};
    QPointer<ProjectSharingService> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    std::optional<docdb::Map> existing;
    const QString id = project.id;
    QCoro::Task<bool> moving = moveIntoSharedTree(
        texts, uid, id, encoded, *owner, [id](const std::optional<QString>& projectId) { return projectId == id; }, id,
        store, &existing);
    const bool moved = co_await std::move(moving);
    if (!self || !storeAlive || !moved)
        co_return false;
    // Must come before updateProject. A resumed tree may already list, say, three members, while
    // shared was built with the owner alone; without this step the user's record would name just
    // one.
    keepStoredMembers(shared, existing);
    store.updateProject(shared);
    co_return true;
}

// Takes the uid first and compares it again once the name is read: the user can change accounts
// during that await, and the entry would then join one account's id to another's name.
QCoro::Task<std::optional<SharedProjectMember>> ProjectSharingService::newTreeOwner(QString treeId,
                                                                                    FirestoreService& store)
{
    const auto uid = effectiveUid();
    if (!uid || !StorePaths::isValidSegment(treeId))
        co_return std::nullopt;
    QPointer<ProjectSharingService> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    QCoro::Task<std::optional<QString>> naming = m_profile.getDisplayName();
    const auto name = co_await std::move(naming);
    if (!self || !storeAlive || effectiveUid() != uid)
        co_return std::nullopt;
    co_return ownerMember(*uid, name && !name->isEmpty() ? *name : QStringLiteral("Unknown"));
}

// Called before a record is added, not between its two writes, so a copy and its deletion share
// one batch. At kBatchThreshold - 1 operations a record is still let in, so a batch ends with at
// most kBatchThreshold + 1. Batch and counter are references into the calling coroutine's frame,
// and commitBatch renews both.
QCoro::Task<bool> ProjectSharingService::makeRoom(docdb::WriteBatch& batch, int& ops, QString prefix, QString line)
{
    if (ops < kBatchThreshold)
        co_return true;
    QCoro::Task<docdb::Status> committing = commitBatch(batch, ops);
    // Copies: GCC 12 miscompiles a coroutine's lambda that captures the
    // coroutine's own parameters.
    const QString shown = prefix;
    const QString logged = line;
    // landed runs this only when the commit failed and the service still exists, so it may use
    // this. If the service went away, the caller just gets false and no sentence is set.
    QCoro::Task<bool> landing = landed(std::move(committing), [this, shown, logged](const docdb::Error& error) {
        setShareError(shown + error.message);
        warn(logged, error);
    });
    co_return co_await std::move(landing);
}

// An empty existing means the tree was created just now, so the list with the owner alone stands.
void ProjectSharingService::keepStoredMembers(Project& shared, const std::optional<docdb::Map>& existing) const
{
    if (!existing)
        return;
    if (const auto stored = Project::from(*existing, clock())) {
        shared.memberIds = stored->memberIds;
        shared.members = stored->members;
        shared.memberLimit = stored->memberLimit;
    }
}

// Works in an order that a later run can repeat: read the records, create or find the tree's
// information, mark the project's record, commit the batches. A record already moved is gone from
// the user's collections, so a second run picks up only those left. The caller must keep existing
// alive until the task ends; it is written once the transaction has succeeded.
QCoro::Task<bool> ProjectSharingService::moveIntoSharedTree(TreeMoveTexts texts, QString uid, QString treeId,
                                                            docdb::Map encoded, SharedProjectMember owner,
                                                            std::function<bool(const std::optional<QString>&)> belongs,
                                                            std::optional<QString> sourceProjectId,
                                                            FirestoreService& store,
                                                            std::optional<docdb::Map>* existing)
{
    QPointer<ProjectSharingService> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    // The user's collections are taken once: a sign-out half-way must not
    // leave copies queued without the deletions that go with them.
    const auto tasksCollection = store.paths().tasksCollection();
    const auto notesCollection = store.paths().notesCollection();
    if (!tasksCollection || !notesCollection || effectiveUid() != uid)
        co_return false;
    // What is stored moves, not what the lists show: a share resumed at
    // launch runs before every list has loaded.
    // A project's own records are found by its id; the Inbox's are those
    // naming none, which only a full read finds.
    auto select = [&](const docdb::CollectionReference& collection) -> docdb::Query {
        if (sourceProjectId)
            return collection.whereEqualTo(QStringLiteral("projectId"), *sourceProjectId);
        return collection;
    };
    QCoro::Task<docdb::Result<docdb::QuerySnapshot>> readingTasks = select(*tasksCollection).get();
    const auto storedTasks = co_await std::move(readingTasks);
    if (!self || !storeAlive)
        co_return false;
    QCoro::Task<docdb::Result<docdb::QuerySnapshot>> readingNotes = select(*notesCollection).get();
    const auto storedNotes = co_await std::move(readingNotes);
    if (!self || !storeAlive)
        co_return false;
    // Both reads are judged before anything is written, so a failure here leaves the stored data
    // as it was.
    for (const auto* read : {&storedTasks, &storedNotes})
        if (!read->ok()) {
            setShareError(texts.tasksPrefix + read->error().message);
            warn(texts.tasksLog, read->error());
            co_return false;
        }
    // The query only narrows the choice; belongs decides. A document that does not parse is
    // neither copied nor deleted.
    QList<MKTask> tasks;
    for (const docdb::DocumentSnapshot& doc : storedTasks->documents())
        if (auto t = MKTask::from(doc.data(), doc.id(), clock()); t && belongs(t->projectId))
            tasks.append(*t);
    QList<MKNote> notes;
    for (const docdb::DocumentSnapshot& doc : storedNotes->documents())
        if (auto n = MKNote::from(doc.data(), clock()); n && belongs(n->projectId))
            notes.append(*n);
    const docdb::Map ownerMap = owner.toFirestoreData();

    // Sharing again must not replace the members who joined since: the
    // information is created only when absent, and a tree of the caller's
    // own is resumed as it stands.
    const docdb::DocumentReference infoRef = paths().sharedProjectMetaDocument(treeId);
    // The transaction body captures by copy, so the result travels through a shared pointer: the
    // body's copy fills the same optional this coroutine reads.
    auto found = std::make_shared<std::optional<docdb::Map>>();
    // Copies for the transaction body: GCC 12 miscompiles a coroutine's
    // lambda that captures the coroutine's own parameters.
    const QString me = uid;
    const docdb::Map information = encoded;
    QCoro::Task<docdb::Status> creating = m_s.db->runTransaction([=](docdb::Transaction& t) -> docdb::Status {
        // Should the body run more than once, what an earlier run found must not survive into one
        // that finds no tree.
        found->reset();
        const auto snap = t.get(infoRef);
        if (!snap.ok()) {
            if (snap.error().code == docdb::ErrorCode::permissionDenied)
                return docdb::Error{docdb::ErrorCode::permissionDenied, ProjectSharingService::notProjectOwnerMessage};
            return snap.error();
        }
        // Looking and creating in one transaction keeps two devices sharing the same project from
        // overwriting each other's information. found stays empty here, which tells the caller
        // that the tree is new.
        if (!snap->exists()) {
            t.set(infoRef, information);
            return std::nullopt;
        }
        if (stringAt(snap->data(), "ownerId") != me)
            return docdb::Error{docdb::ErrorCode::permissionDenied, ProjectSharingService::notProjectOwnerMessage};
        *found = snap->data();
        return std::nullopt;
    });
    const docdb::Status created = co_await std::move(creating);
    if (!self || !storeAlive)
        co_return false;
    auto fail = [&](const QString& prefix, const QString& line, const docdb::Error& error) {
        setShareError(prefix + error.message);
        warn(line, error);
    };
    // A docdb::Status holds an error or nothing, so created is filled when the creation failed;
    // unmarked and failure below read the same way.
    if (created) {
        fail(texts.infoPrefix, texts.infoLog, *created);
        co_return false;
    }
    *existing = *found;

    // A project's record says the move has begun before its first batch, so
    // the next launch knows from the records alone to hold the project back
    // as loading; the record marked shared at the end goes without it.
    if (sourceProjectId) {
        const auto projectsCollection = store.paths().projectsCollection();
        if (!projectsCollection)
            co_return false;
        // Merging adds the one field and leaves the rest of the project's record as stored; a
        // plain set would replace it.
        QCoro::Task<docdb::Status> marking = projectsCollection->document(*sourceProjectId)
                                                 .set({{QString(CutMoves::kSharingField), true}},
                                                      docdb::SetOptions::merge());
        const docdb::Status unmarked = co_await std::move(marking);
        if (!self || !storeAlive)
            co_return false;
        if (unmarked) {
            fail(texts.tasksPrefix, texts.tasksLog, *unmarked);
            co_return false;
        }
    }

    docdb::WriteBatch batch = m_s.db->batch();
    // The owner's member document opens the first batch, so even a project without records has
    // something to commit. Three tasks and one note make 1 + 3 * 2 + 1 * 2 = 9 operations if no
    // batch fills up before. A resumed run sets the same document again, since its id is the uid.
    batch.set(paths().sharedProjectCollection(treeId, QStringLiteral("members")).document(uid), ownerMap);
    int ops = 1;
    const docdb::CollectionReference sharedTasks = paths().sharedProjectCollection(treeId, QStringLiteral("tasks"));
    for (MKTask task : tasks) {
        QCoro::Task<bool> making = makeRoom(batch, ops, texts.tasksPrefix, texts.tasksLog);
        if (!co_await std::move(making))
            co_return false;
        task.createdBy = uid;
        task.createdByName = owner.displayName;
        if (texts.recordsProjectId)
            task.projectId = *texts.recordsProjectId;
        // The batch lands whole or not at all, so the task is neither lost from both places nor
        // left in both.
        batch.set(sharedTasks.document(task.id), task.toFirestoreData());
        batch.deleteDocument(tasksCollection->document(task.id));
        ops += 2;
    }
    const docdb::CollectionReference sharedNotes = paths().sharedProjectCollection(treeId, QStringLiteral("notes"));
    for (MKNote note : notes) {
        QCoro::Task<bool> making = makeRoom(batch, ops, texts.notesPrefix, texts.notesLog);
        if (!co_await std::move(making))
            co_return false;
        note.createdBy = uid;
        if (texts.recordsProjectId)
            note.projectId = *texts.recordsProjectId;
        batch.set(sharedNotes.document(note.id), note.toFirestoreData());
        batch.deleteDocument(notesCollection->document(note.id));
        ops += 2;
    }
    QCoro::Task<docdb::Status> finishing = commitBatch(batch, ops);
    const docdb::Status failure = co_await std::move(finishing);
    // Gives false even when the commit landed: the caller can no longer mark the user's record,
    // and that unmarked record is what gets the share finished later.
    if (!self || !storeAlive)
        co_return false;
    if (failure) {
        fail(texts.lastPrefix, texts.lastLog, *failure);
        co_return false;
    }
    co_return true;
}

// An empty answer from CutMoves::ownTree counts as no, so a move is restarted only on a definite
// yes.
QCoro::Task<bool> ProjectSharingService::ownTreeExists(QString treeId)
{
    const auto uid = effectiveUid();
    if (!uid)
        co_return false;
    QCoro::Task<std::optional<bool>> reading = CutMoves::ownTree(paths(), treeId, *uid);
    co_return (co_await std::move(reading)).value_or(false);
}

QCoro::Task<> ProjectSharingService::resumeCutShares(QList<StoredProject> records, FirestoreService& store)
{
    QPointer<ProjectSharingService> self(this);
    QPointer<FirestoreService> storeAlive(&store);
    const auto uid = effectiveUid();
    if (!uid)
        co_return;
    const QString inboxId = QStringLiteral("inbox_") + *uid;
    bool inboxRecorded = false;
    QList<Project> personal;
    for (const StoredProject& record : records) {
        // sharePersonalInbox adds this record as its last step, so its presence means the Inbox
        // share was completed and its tree needs no look.
        inboxRecorded = inboxRecorded || record.project.id == inboxId;
        if (!record.project.isShared && !record.project.isPersonalInbox)
            personal.append(record.project);
    }
    for (const Project& project : personal) {
        QCoro::Task<bool> looking = ownTreeExists(project.id);
        const bool cut = co_await std::move(looking);
        if (!self || !storeAlive)
            co_return;
        if (!cut)
            continue;
        info(QStringLiteral("resuming an interrupted share of ") + project.id);
        QCoro::Task<bool> sharing = shareProject(project, store);
        // The result is not looked at: one project that fails again does not keep the next ones
        // from being resumed.
        co_await std::move(sharing);
        if (!self || !storeAlive)
            co_return;
    }
    if (inboxRecorded)
        co_return;
    // A missing Inbox record is also normal for a user who never shared it; only a tree of the
    // user's own tells an interrupted share from that.
    QCoro::Task<bool> looking = ownTreeExists(inboxId);
    const bool cut = co_await std::move(looking);
    if (!self || !storeAlive || !cut)
        co_return;
    info(QStringLiteral("resuming an interrupted share of the Inbox"));
    QCoro::Task<bool> sharing = sharePersonalInbox(store);
    co_await std::move(sharing);
}

} // namespace mk
