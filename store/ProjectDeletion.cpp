// Deleting a project for good: its tasks, notes and reminders, and for the
// owner of a shared project, stage by stage, its shared tree and every other
// member's reference, going on past failures so one pass removes as much as
// it can.
#include "store/ProjectDeletion.h"

#include "access/DataPaths.h"
#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "models/DocumentCodec.h"
#include "store/CutMoves.h"
#include "store/NoteStore.h"
#include "store/ProjectStore.h"
#include "store/SharedTrees.h"
#include "store/StoreContext.h"
#include "store/TaskLists.h"
#include "store/TaskWrites.h"

#include <QPointer>
#include <algorithm>
#include <set>

namespace mk {

namespace {

// The deletion's own failures count against the sync like failed writes do.
void noteFailure(const StoreError& error)
{
    // Only the description is carried over. A StoreError's number belongs to its own domain, so it
    // is not passed on as a database code.
    StoreContext::noteSync(docdb::Error{docdb::ErrorCode::unknown, error.description});
}

LoggedError loggedError(const docdb::Error& error)
{
    return LoggedError{QStringLiteral("mk::docdb::Error"), error.toString()};
}

// The project is taken by value because the run outlives the call that started it. The context may
// be gone after the wait and is checked then; the log is a plain pointer and must outlive the run.
QCoro::Task<> runPermanentDeletion(QPointer<ProjectDeletion> deletion, QPointer<StoreContext> context,
                                   DiagnosticLog* log, Project project)
{
    const QString name = StoreContext::quoted(project.name);
    // A deletion whose object went away midway also returns nothing, so it ends here without a
    // message.
    const std::optional<StoreError> error = co_await deletion->deleteProject(std::move(project));
    if (!error)
        co_return;
    log->add(DiagnosticLog::Level::Error, QStringLiteral("sync"), QStringLiteral("permanentlyDeleteProject failed"),
             LoggedError{error->domain, error->description});
    if (!context)
        co_return;
    // The database's own words are for the log; a disk that refused is said
    // as every other write the disk refused.
    const docdb::Error stored{docdb::ErrorCode(error->code), error->description};
    // The domain is tested first because the code converted above means something only for a
    // database error; the deletion's own codes 1 to 5 must not be read as database codes.
    if (error->domain == QLatin1String("docdb") && StoreContext::isStorageFailure(stored)) {
        context->notStored(stored, {QStringLiteral("The deletion of the project ") + name, {}, {}});
        co_return;
    }
    context->refuse(error->description);
}

} // namespace

ProjectDeletion::ProjectDeletion(StoreContext& context, ProjectStore& projects, TaskLists& tasks, NoteStore& notes,
                                 TaskWrites& writes, SharedTrees& sharedTrees, QObject* parent)
    : QObject(parent),
      m_context(context),
      m_projects(projects),
      m_tasks(tasks),
      m_notes(notes),
      m_writes(writes),
      m_sharedTrees(sharedTrees)
{
}

void ProjectDeletion::permanentlyDeleteProject(const Project& project)
{
    // The task handle is dropped and QCoro lets the run go on without it, so the caller gets
    // control back at the first wait that suspends.
    runPermanentDeletion(QPointer<ProjectDeletion>(this), QPointer<StoreContext>(&m_context), &m_context.log, project);
}

// Works from the inside out: reminders and contents first, the project's own document last, so a
// failure on the way leaves the project there to be deleted again. The early refusals return
// without being noted against the sync; later failures go through `failed`. Members may be used
// after a wait only once `self` has been checked.
QCoro::Task<std::optional<StoreError>> ProjectDeletion::deleteProject(Project project)
{
    QPointer<ProjectDeletion> self(this);
    const auto uid = m_context.effectiveUid();
    if (!uid)
        co_return StoreError::deleteProject(1, QStringLiteral("You must be signed in to delete a project."));
    const auto projects = m_context.paths.projectsCollection();
    if (!projects)
        co_return StoreError::deleteProject(2, QStringLiteral("Project storage is unavailable right now."));
    // Captures nothing and calls only a free function, so it can still be used when this object is
    // gone.
    auto failed = [](StoreError error) {
        noteFailure(error);
        return error;
    };
    // Asked before the first deletion, so a project in the middle of a move is refused with all
    // its parts still in place.
    QCoro::Task<bool> checking = CutMoves::midMove(m_context.paths, project, *uid);
    if (co_await std::move(checking))
        co_return StoreError::deleteProject(5, CutMoves::refusal(project));
    if (!self)
        co_return std::nullopt;

    if (project.isShared) {
        // A shared project with no owner on record is refused too, as nobody can be shown to own
        // it.
        if (!project.ownerId || *project.ownerId != *uid)
            co_return failed(StoreError::deleteProject(
                3, QStringLiteral("Shared members should leave the project instead of deleting it.")));
        // The held list of shared tasks gives the ids, so the reminders are withdrawn while it
        // still has the project's tasks.
        for (const MKTask& t : m_tasks.sharedProjectTasks().value(project.id))
            m_writes.removeReminder(t.id);
        const std::optional<StoreError> teardown = co_await deleteOwnedSharedProject(project, *uid);
        if (teardown)
            co_return failed(*teardown);
        if (!self)
            co_return std::nullopt;
        // Reached only after a complete teardown; after a failed one the listeners stay, as the
        // project does.
        m_sharedTrees.removeListeners(project.id);
    } else {
        // Both collections are fetched before the first wait of this branch and kept as locals, so
        // the notes query further down does not need this object.
        const auto tasks = m_context.paths.tasksCollection();
        const auto notes = m_context.paths.notesCollection();
        if (!tasks || !notes)
            co_return failed(StoreError::deleteProject(4, QStringLiteral("Task storage is unavailable right now.")));
        // A project in Recently Deleted goes with the tasks that are there
        // too; its active ones were never counted as going with it.
        const bool fromTrash = project.isDeleted;
        // For a project from Recently Deleted the active tasks are not deleted below, so their
        // reminders stay.
        for (const MKTask& t : m_tasks.tasks())
            if (!fromTrash && t.projectId == project.id)
                m_writes.removeReminder(t.id);
        // A missing isDeleted field, or one that is not a boolean, counts as not deleted, and the
        // task is then kept.
        auto trashedOnly = [](const docdb::DocumentSnapshot& doc) {
            const docdb::Value* deleted = doc.value(QStringLiteral("isDeleted"));
            return deleted && deleted->asBool().value_or(false);
        };
        // A document the user was told cannot be read is never deleted
        // unseen with its project: it stays in the file, counted as before.
        const auto readable = [context = QPointer<StoreContext>(&m_context)](const docdb::DocumentSnapshot& doc) {
            return !context || !context->isUnreadable(doc.path().toString());
        };
        // For an active project this takes every readable task; for one from Recently Deleted, a
        // task with isDeleted true goes and one with false stays.
        const auto taskTaken = [fromTrash, trashedOnly, readable](const docdb::DocumentSnapshot& doc) {
            return (!fromTrash || trashedOnly(doc)) && readable(doc);
        };
        // A Status that tests true holds an error. Failing here leaves the notes and the project
        // document untouched.
        if (const docdb::Status status = co_await deleteDocuments(
                tasks->whereEqualTo(QStringLiteral("projectId"), project.id), taskTaken))
            co_return failed(StoreError::database(*status));
        if (const docdb::Status status = co_await deleteDocuments(
                notes->whereEqualTo(QStringLiteral("projectId"), project.id), readable))
            co_return failed(StoreError::database(*status));
        if (!self)
            co_return std::nullopt;
        // The active tasks of a project from Recently Deleted were spared above, so the list must
        // keep them.
        if (!fromTrash)
            m_tasks.removeOwnInProject(project.id);
        m_notes.removeProjectNotes(project.id);
    }

    // Uses the local collection, so the deletion is finished in storage even if this object went
    // away during the teardown of the contents was checked above; the held list is changed only
    // after the document is gone.
    if (const docdb::Status status = co_await projects->document(project.id).deleteDocument())
        co_return failed(StoreError::database(*status));
    if (self) {
        m_projects.removeProject(project.id);
    }
    StoreContext::noteSync(std::nullopt);
    co_return std::nullopt;
}

QCoro::Task<docdb::Status> ProjectDeletion::deleteDocuments(docdb::Query query,
                                                            std::function<bool(const docdb::DocumentSnapshot&)> take)
{
    // The query is read once and its documents filtered here; one added afterwards is not seen. No
    // match means no batch and a success.
    const docdb::Result<docdb::QuerySnapshot> snapshot = co_await query.get();
    if (!snapshot.ok())
        co_return snapshot.error();
    std::vector<docdb::DocumentSnapshot> taken;
    for (const docdb::DocumentSnapshot& doc : snapshot->documents())
        if (!take || take(doc))
            taken.push_back(doc);
    // At most as many writes go in one batch as the database takes. A refused
    // batch is done again document by document, so exactly the documents
    // before the first refused one go, as deleting each on its own does.
    constexpr size_t kMaxBatchWrites = 500;
    docdb::Database* db = query.database();
    const std::vector<docdb::DocumentSnapshot>& documents = taken;
    // 1200 documents go as batches of 500, 500 and 200.
    for (size_t start = 0; start < documents.size(); start += kMaxBatchWrites) {
        const size_t end = std::min(documents.size(), start + kMaxBatchWrites);
        docdb::WriteBatch batch(db);
        for (size_t i = start; i < end; ++i)
            batch.deleteDocument(docdb::DocumentReference(db, documents[i].path()));
        const docdb::Status batched = co_await batch.commit();
        if (!batched)
            continue;
        for (size_t i = start; i < end; ++i) {
            docdb::DocumentReference document(db, documents[i].path());
            // If the batch of documents 500 to 999 is refused and number 700 is refused again on
            // its own, 500 to 699 are gone, and 700 and all after it stay, later batches included.
            const docdb::Status status = co_await document.deleteDocument();
            if (status)
                co_return status;
        }
    }
    co_return docdb::Status{};
}

// Reads who the members are, empties the contents, deletes the member records, then the other
// members' references and the shared record last. A failed step is recorded and the next one still
// runs; any recorded step turns the result into an error.
QCoro::Task<std::optional<StoreError>> ProjectDeletion::deleteOwnedSharedProject(Project project, QString currentUserId)
{
    // The run only reads the database handle and the log, both of which
    // outlive the store.
    docdb::Database* db = &m_context.db;
    DiagnosticLog* log = &m_context.log;
    const StorePaths paths = m_context.paths;
    const QString pid = project.id;

    QStringList failedSteps;
    std::optional<docdb::Error> lastError;
    // Ids are gathered from the project, the shared record and the member documents; the set keeps
    // each once, so no reference is deleted twice.
    std::set<QString> memberIds;
    // A step that fails for several documents is added once for each, and only the latest error is
    // kept.
    auto record = [&](const QString& step, const docdb::Error& error) {
        failedSteps.append(step);
        lastError = error;
        log->add(DiagnosticLog::Level::Warn, QStringLiteral("persist"),
                 QStringLiteral("deleteOwnedSharedProject ") + step +
                     QStringLiteral(" failed (attempting remaining steps)"),
                 loggedError(error));
    };
    // Ids come from documents other members can write; only a plain path
    // segment may name a user's tree.
    auto addMember = [&](const QString& id) {
        if (id.isEmpty())
            return;
        if (!StorePaths::isValidSegment(id)) {
            log->add(DiagnosticLog::Level::Warn, QStringLiteral("persist"),
                     QStringLiteral("deleteOwnedSharedProject skipped a member id that is not a path segment"));
            return;
        }
        memberIds.insert(id);
    };

    const docdb::CollectionReference membersCollection = paths.sharedProjectCollection(pid, QStringLiteral("members"));
    std::vector<docdb::DocumentSnapshot> memberDocuments;
    // Must be read before the member records are deleted below. A failed read counts as a failed
    // step, since members known only from this list would be missed.
    if (auto read = co_await membersCollection.get(); read.ok())
        memberDocuments = read->documents();
    else
        record(QStringLiteral("member list read"), read.error());

    // Failing to read this one is logged but not recorded, so it does not by itself make the
    // deletion incomplete; the other two sources still supply ids.
    std::optional<docdb::DocumentSnapshot> info;
    if (auto read = co_await paths.sharedProjectMetaDocument(pid).get(); read.ok())
        info = *read;
    else
        log->add(DiagnosticLog::Level::Warn, QStringLiteral("persist"),
                 QStringLiteral("deleteOwnedSharedProject metaDoc read failed; proceeding"), loggedError(read.error()));

    // Each pair is the collection's name and the step name used in the log and the message.
    const std::pair<const char*, const char*> contents[] = {
        {"tasks", "shared tasks delete"},
        {"notes", "shared notes delete"},
        {"templates", "shared templates delete"},
        {"activity", "shared activity delete"},
    };
    for (const auto& [collection, step] : contents)
        if (docdb::Status status = co_await deleteDocuments(
                paths.sharedProjectCollection(pid, QString::fromLatin1(collection))))
            record(QString::fromLatin1(step), *status);

    for (const QString& id : project.memberIds.value_or(QStringList{}))
        addMember(id);
    if (info && info->exists())
        for (const QString& id : doc::stringList(info->value(QStringLiteral("memberIds"))).value_or(QStringList{}))
            addMember(id);

    for (const docdb::DocumentSnapshot& document : memberDocuments) {
        QString id;
        if (const docdb::Value* v = document.value(QStringLiteral("userId")))
            if (const QString* s = v->asString())
                id = s->trimmed();
        // A userId of " u1 " gives "u1"; a missing or blank one falls back to the document's own
        // id. The record is deleted by its path either way, even when addMember skips the id.
        if (id.isEmpty())
            id = document.id().trimmed();
        addMember(id);
        if (docdb::Status status = co_await docdb::DocumentReference(db, document.path()).deleteDocument())
            record(QStringLiteral("member record delete"), *status);
    }

    for (const QString& memberId : memberIds) {
        // The current user's project document is left to deleteProject, which deletes it only
        // after this teardown has succeeded, so the owner can try again.
        if (memberId == currentUserId)
            continue;
        const docdb::DocumentReference reference(db, DataPaths::memberProjectReference(memberId, pid));
        if (docdb::Status status = co_await reference.deleteDocument())
            record(QStringLiteral("member project reference delete"), *status);
    }

    if (docdb::Status status = co_await deleteDocuments(paths.sharedProjectCollection(pid, QStringLiteral("meta"))))
        record(QStringLiteral("shared project record delete"), *status);

    if (failedSteps.isEmpty())
        co_return std::nullopt;
    // The set removes repeats and sorts: three failed member records are named once, and the names
    // come in alphabetical order, not in the order of the steps.
    const std::set<QString> unique(failedSteps.begin(), failedSteps.end());
    const QStringList distinct(unique.begin(), unique.end());
    const QString steps = distinct.join(QStringLiteral(", "));
    // lastError is set whenever failedSteps is not empty, as record fills both.
    log->add(DiagnosticLog::Level::Error, QStringLiteral("persist"),
             QStringLiteral("deleteOwnedSharedProject incomplete: ") + steps, loggedError(*lastError));
    co_return StoreError::deleteProject(5, QStringLiteral("The shared project couldn't be fully deleted (") + steps +
                                               QStringLiteral("). Other members may still see it. Please try again."));
}

} // namespace mk
