// Project writes, the soft delete with undo and the deletion of a project
// with its tasks, notes and reminders.
#include "store/FirestoreService.h"

#include "cloud/docdb/CollectionReference.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "platform/Clock.h"
#include "platform/Uuid.h"

#include <QPointer>

namespace mk {

namespace {

// The deletion's own failures count against the sync like failed writes do.
void noteFailure(const StoreError& error)
{
    // noteSync takes a database error, so the description is wrapped in one with the code unknown;
    // the domain of the store error is not carried over.
    FirestoreService::noteSync(docdb::Error{docdb::ErrorCode::unknown, error.description});
}

// A free coroutine that holds the store through a guarded pointer, since the deletion may finish
// after the store is gone. The log is passed separately so that a failure can still be recorded
// then; the message for the user needs the store and is skipped without it.
QCoro::Task<> runPermanentDeletion(QPointer<FirestoreService> store, DiagnosticLog* log, Project project)
{
    const std::optional<StoreError> error = co_await store->deleteProject(std::move(project));
    if (!error)
        co_return;
    log->add(DiagnosticLog::Level::Error, QStringLiteral("sync"), QStringLiteral("permanentlyDeleteProject failed"),
             LoggedError{error->domain, error->description});
    if (store)
        store->setPermissionError(error->description);
}

} // namespace

// Builds the callback for a project write. It captures the log and not the store, because the
// write may complete after the store is destroyed, and noteSync is static and needs no instance.
docdb::WriteCallback FirestoreService::projectWriteCompletion(const QString& failureMessage)
{
    DiagnosticLog* log = &m_log;
    return [log, failureMessage](const docdb::Status& status) {
        // A status that holds something is a failure and an empty one is success. Both go on to
        // noteSync, so a write that succeeds is reported there too.
        if (status)
            log->add(DiagnosticLog::Level::Error, QStringLiteral("sync"), failureMessage,
                     LoggedError{QStringLiteral("mk::docdb::Error"), status->toString()});
        noteSync(status);
    };
}

void FirestoreService::addProject(const Project& project)
{
    const auto collection = m_paths.projectsCollection();
    if (!collection)
        return;
    // The caller's project stays unchanged; the owner is filled in on the copy, and just when none
    // is set.
    Project copy = project;
    if (!copy.ownerId)
        copy.ownerId = effectiveUid();
    collection->document(copy.id).set(copy.toFirestoreData(), projectWriteCompletion(QStringLiteral("project_write_failed")));
}

void FirestoreService::updateProject(const Project& project)
{
    Project copy = project;
    // Replaces whatever updatedAt the caller passed in, so callers need not stamp it themselves.
    copy.updatedAt = m_clock.now();
    if (const auto collection = m_paths.projectsCollection())
        collection->document(copy.id).set(copy.toFirestoreData(),
                                          projectWriteCompletion(QStringLiteral("firestore_write_failed")));
}

// Marks the project as deleted and leaves its document in place. The undo entry keeps the project
// as it was before the mark, and deletedAt is the time cleanupOldItems later compares with its
// seven-day cutoff.
void FirestoreService::softDeleteProjectWithUndo(const Project& project)
{
    UndoAction entry;
    entry.type = UndoAction::UndoType::projectDeleted;
    entry.id = Uuid::randomString();
    entry.project = project;
    pushUndo(entry);
    Project deleted = project;
    deleted.isDeleted = true;
    deleted.deletedAt = m_clock.now();
    deleted.updatedAt = m_clock.now();
    updateProject(deleted);
    // Refers to the entry by the random id it was pushed with, so the dismissal concerns this
    // deletion and not another one on the undo stack.
    scheduleUndoDismissal(entry.id);
}

// Returns at once; the outcome shows up later in the log and, on failure, as the permission error.
void FirestoreService::permanentlyDeleteProject(const Project& project)
{
    runPermanentDeletion(QPointer<FirestoreService>(this), &m_log, project);
}

// Removes the reminders first, then the contents and the project document last, so a failure on
// the way leaves the project in place for another attempt. No value means success, but it is also
// returned when the store goes away midway, as nobody is left to tell.
QCoro::Task<std::optional<StoreError>> FirestoreService::deleteProject(Project project)
{
    QPointer<FirestoreService> self(this);
    const auto uid = effectiveUid();
    if (!uid)
        co_return StoreError::deleteProject(1, QStringLiteral("You must be signed in to delete a project."));
    const auto projects = m_paths.projectsCollection();
    if (!projects)
        co_return StoreError::deleteProject(2, QStringLiteral("Project storage is unavailable right now."));
    // Counts the failure against the sync and passes the error through. The two checks above
    // return without it, since nothing has been attempted at that point.
    auto failed = [](StoreError error) {
        noteFailure(error);
        return error;
    };

    if (project.isShared) {
        // A shared project without an owner id is refused as well, not taken to belong to the
        // current user.
        if (!project.ownerId || *project.ownerId != *uid)
            co_return failed(StoreError::deleteProject(
                3, QStringLiteral("Shared members should leave the project instead of deleting it.")));
        // This has to come before removeSharedListeners, which drops the list that names the
        // tasks.
        for (const MKTask& t : m_sharedProjectTasks.value(project.id))
            removeReminder(t.id);
        const std::optional<StoreError> teardown = co_await deleteOwnedSharedProject(project, *uid);
        if (teardown)
            co_return failed(*teardown);
        if (!self)
            co_return std::nullopt;
        // Reached after a complete teardown. After a failed one the listeners stay, and the
        // project goes on being shown.
        removeSharedListeners(project.id);
    } else {
        const auto tasks = m_paths.tasksCollection();
        const auto notes = m_paths.notesCollection();
        if (!tasks || !notes)
            co_return failed(StoreError::deleteProject(4, QStringLiteral("Task storage is unavailable right now.")));
        for (const MKTask& t : m_tasks)
            if (t.projectId == project.id)
                removeReminder(t.id);
        // The first failure ends the deletion here, unlike the shared teardown, which carries on.
        // Tasks removed by then stay removed, and a new attempt queries what is left.
        if (const docdb::Status status = co_await deleteDocuments(tasks->whereEqualTo(QStringLiteral("projectId"), project.id)))
            co_return failed(StoreError::database(*status));
        if (const docdb::Status status = co_await deleteDocuments(notes->whereEqualTo(QStringLiteral("projectId"), project.id)))
            co_return failed(StoreError::database(*status));
        if (!self)
            co_return std::nullopt;
        // The local lists are trimmed after both remote deletions succeeded, so they do not lose
        // records the database still has.
        QList<MKTask> keptTasks = m_tasks;
        keptTasks.removeIf([&](const MKTask& t) { return t.projectId == project.id; });
        setTasks(std::move(keptTasks));
        QList<MKNote> keptNotes = m_notes;
        keptNotes.removeIf([&](const MKNote& n) { return n.projectId == project.id; });
        setNotes(std::move(keptNotes));
    }

    // For a shared project this removes the owner's own entry, which the teardown skips when it
    // clears the members' references.
    if (const docdb::Status status = co_await projects->document(project.id).deleteDocument())
        co_return failed(StoreError::database(*status));
    if (self) {
        QList<Project> kept = m_projects;
        kept.removeIf([&](const Project& p) { return p.id == project.id; });
        setProjects(std::move(kept));
    }
    noteSync(std::nullopt);
    co_return std::nullopt;
}

// Deletes the query's documents one at a time and stops at the first failure, returning its
// status. A query without results counts as success.
QCoro::Task<docdb::Status> FirestoreService::deleteDocuments(docdb::Query query)
{
    const docdb::Result<docdb::QuerySnapshot> snapshot = co_await query.get();
    if (!snapshot.ok())
        co_return snapshot.error();
    for (const docdb::DocumentSnapshot& document : *snapshot)
        if (docdb::Status status = co_await docdb::DocumentReference(query.database(), document.path()).deleteDocument())
            co_return status;
    co_return docdb::Status{};
}

} // namespace mk
