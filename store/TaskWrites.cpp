// Adding, editing, moving, soft-deleting and deleting one task, with the
// member rights of shared projects checked before anything changes.
#include "store/TaskWrites.h"

#include "access/DataPaths.h"
#include "store/TaskRights.h"

#include "cloud/docdb/CollectionReference.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/LoggedError.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Uuid.h"
#include "store/FriendRequestMerging.h"
#include "store/NotificationService.h"
#include "store/ProjectStore.h"
#include "store/StoreContext.h"
#include "store/StreaksAndCounters.h"
#include "store/TaskLists.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <iterator>
#include <memory>

namespace mk {

namespace {

// These are references rather than copies: a copy made at start-up could read the strings of
// another source file before they are constructed.
const QString& kAddRefused = TaskRights::addRefused;
const QString& kEditRefused = TaskRights::editRefused;
const QString& kDeleteRefused = TaskRights::deleteRefused;

// A move between the personal and a shared place must not lose what the
// editor left empty only because it never loaded it.
void carryOver(MKTask& updated, const MKTask* held)
{
    if (!held)
        return;
    // Only an empty field is filled from the held copy, so a value the editor did set stays. A
    // null held copy leaves the update as it came.
    if (!updated.dueDate)
        updated.dueDate = held->dueDate;
    if (!updated.dueTime)
        updated.dueTime = held->dueTime;
    if (!updated.priority)
        updated.priority = held->priority;
    if (!updated.notes)
        updated.notes = held->notes;
    if (!updated.subtasks)
        updated.subtasks = held->subtasks;
}

// Asks TaskRights instead of reading the flags here, so an edit in place is refused by the same
// rule that the screens read.
bool mayEditOrComplete(const std::optional<SharingPermissions>& p)
{
    return TaskRights::from(p).edit;
}

} // namespace

TaskWrites::TaskWrites(StoreContext& context, TaskLists& lists, const ProjectStore& projects,
                       StreaksAndCounters& counters)
    : m_context(context), m_lists(lists), m_projects(projects), m_counters(counters)
{
}

// Names the document after the task id, which suits a task written to a new place. For a task
// already held, heldDocuments() finds the documents it was read from, whose ids can differ.
docdb::DocumentReference TaskWrites::sharedTaskDocument(const QString& projectId, const QString& taskId) const
{
    return m_context.paths.sharedProjectCollection(projectId, QStringLiteral("tasks")).document(taskId);
}

// Fills in the author only where there is none, so a task moved from one shared project to another
// keeps its first author. A move to the personal tree clears both fields, so sharing the task
// again later stamps whoever does it then.
void TaskWrites::stampAuthor(MKTask& task) const
{
    if (task.createdBy)
        return;
    task.createdBy = m_context.effectiveUid();
    task.createdByName = m_context.signedInDisplayName();
}

void TaskWrites::scheduleReminder(const MKTask& task)
{
    m_context.notifications.scheduleNotification(task);
}

void TaskWrites::removeReminder(const QString& taskId)
{
    m_context.notifications.center().removePending({taskId});
}

// Words the notice for a change that the database may fail to keep. It compares the task with the
// copy the lists hold, so it must run before the lists take the update.
StoreContext::Unkept TaskWrites::changeOf(const MKTask& task, bool isCompletion) const
{
    const QString name = StoreContext::quoted(task.title);
    const std::optional<MKTask> held = m_lists.heldTask(task.id);
    // A deletion is the step from not deleted to deleted. Editing a task that is held as deleted
    // already counts as an ordinary change.
    const bool deleted = task.isDeleted && (!held || !held->isDeleted);
    StoreContext::Unkept unkept;
    unkept.undoneTaskId = task.id;
    if (isCompletion && task.isCompleted) {
        unkept.what = QStringLiteral("The completion of the task ") + name;
        unkept.undone = StoreContext::Undone::completion;
    } else if (isCompletion) {
        unkept.what = QStringLiteral("The reopening of the task ") + name;
    } else if (deleted) {
        unkept.what = QStringLiteral("The deletion of the task ") + name;
        unkept.undone = StoreContext::Undone::deletion;
    } else {
        unkept.what = QStringLiteral("Your change to the task ") + name;
    }
    return unkept;
}

// Builds the callback that runs when the database answers. The kind picks the log message and the
// notice; change is used for common writes only, and taskId for the two kinds of add.
docdb::WriteCallback TaskWrites::writeCompletion(WriteKind kind, const QString& taskId, StoreContext::Unkept change)
{
    // The answer can come after the store objects are gone, so they are held through QPointer,
    // which turns null when they are destroyed. The log is a plain pointer and has to outlive each
    // callback.
    QPointer<StoreContext> context(&m_context);
    QPointer<TaskLists> lists(&m_lists);
    DiagnosticLog* log = &m_context.log;
    return [context, lists, log, kind, taskId, change = std::move(change)](const docdb::Status& status) {
        // A status that tests true carries an error; an empty one means the write succeeded.
        if (status) {
            const QString message = kind == WriteKind::sharedAdd     ? QStringLiteral("shared_project_write_failed")
                                    : kind == WriteKind::personalAdd ? QStringLiteral("task_write_failed")
                                                                     : QStringLiteral("firestore_write_failed");
            log->add(DiagnosticLog::Level::Error, QStringLiteral("sync"), message,
                     LoggedError{QStringLiteral("mk::docdb::Error"), status->toString()});
        }
        StoreContext::noteSync(status);
        // A refusal is recognised by its code or by its message text, and is kept apart from other
        // failures, because only those others lead to a "not stored" notice below.
        const bool refused = status && (status->code == docdb::ErrorCode::permissionDenied ||
                                        FriendRequestMerging::isPermissionDeniedError(status->message));
        if (status && !refused) {
            // Not kept, whatever the screen showed: the user must hear it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [context, lists, error = *status, kind, taskId, change] {
                    // An edit, a tick, a move or a deletion was shown ahead
                    // of the database: the lists go back to what it holds.
                    if (lists && kind == WriteKind::common)
                        lists->reloadStored();
                    if (!context)
                        return;
                    if (kind == WriteKind::common)
                        context->notStored(error, change);
                    else
                        context->notStored(error, true, taskId);
                },
                Qt::QueuedConnection);
        }
        // A refused add to a shared project gets the same words as a refusal made before writing.
        // The local rights allowed it, yet the database has the last word.
        if (status && kind == WriteKind::sharedAdd && refused) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [context] {
                    if (context)
                        context->refuse(kAddRefused);
                },
                Qt::QueuedConnection);
        }
    };
}

// Handles a refused write for which only the error and the mutations are left, with no callback to
// tell what the user did. Each failure is logged and noted for sync, but only a permission error
// goes on to a notice.
void TaskWrites::reportRefusedKeptWrite(const docdb::Error& error, const std::vector<docdb::Mutation>& writes)
{
    m_context.log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"), QStringLiteral("firestore_write_failed"),
                      LoggedError{QStringLiteral("mk::docdb::Error"), error.toString()});
    StoreContext::noteSync(error);
    if (error.code != docdb::ErrorCode::permissionDenied &&
        !FriendRequestMerging::isPermissionDeniedError(error.message))
        return;
    // Which operation made it is not known any more; what it did to a shared
    // project's task tells which right it lacked.
    for (const docdb::Mutation& m : writes) {
        // Writes outside a shared project's tasks are passed over. The first one that matches
        // decides the words and ends the loop, so a batch of several writes gives at most one
        // notice.
        const auto item = DataPaths::sharedProjectItem(m.path);
        if (!item || (*item)[1] != QLatin1String("tasks"))
            continue;
        m_context.refuse(m.kind == docdb::Mutation::Kind::remove            ? kDeleteRefused
                         : m.kind == docdb::Mutation::Kind::set && !m.merge ? kAddRefused
                                                                            : kEditRefused);
        return;
    }
}

// Writes a new task to the shared project's tree if its project is a known shared one, and to the
// personal tree otherwise. True means the write was handed over, not that it was stored; a later
// failure arrives through writeCompletion(). The lists are not touched here, which is why a failed
// add has nothing to roll back.
bool TaskWrites::addTask(const MKTask& task, bool skipStatsIncrement)
{
    if (const auto shared = m_projects.sharedProjectNamed(task.projectId)) {
        if (!m_projects.permits(shared, &SharingPermissions::canAdd, kAddRefused))
            return false;
        MKTask stamped = task;
        stampAuthor(stamped);
        setDocument(sharedTaskDocument(shared->id, stamped.id), stamped.toFirestoreData(),
                    writeCompletion(WriteKind::sharedAdd, stamped.id));
        scheduleReminder(stamped);
        if (!skipStatsIncrement)
            m_counters.incrementTaskCreated();
        return true;
    }

    // There is no personal collection without a user id, so the add stops before any reminder or
    // count.
    const auto collection = m_context.paths.tasksCollection();
    if (!collection) {
        m_context.logErrorMessage(QStringLiteral("addTask_failed_no_userId"));
        return false;
    }
    setDocument(collection->document(task.id), task.toFirestoreData(),
                writeCompletion(WriteKind::personalAdd, task.id));
    scheduleReminder(task);
    if (!skipStatsIncrement)
        m_counters.incrementTaskCreated();
    return true;
}

// Works out where the task is held and where its project id puts it, checks the rights for that
// move, then changes the lists and the documents together. The lists change at once, ahead of the
// database. False means that a right was missing and nothing was changed.
bool TaskWrites::updateTask(MKTask task, bool isCompletion)
{
    const bool inOwnList = m_lists.holdsOwn(task.id);
    const std::optional<QString> source = m_lists.sharedProjectHolding(task.id);
    const auto destination = m_projects.sharedProjectNamed(task.projectId);
    const auto sourceProject = m_projects.sharedProjectNamed(source);

    enum class Move { inPlace, personalToShared, sharedToShared, sharedToPersonal };
    Move move = Move::inPlace;
    // The shared project whose tree holds the task after the update; none
    // for the personal tree.
    std::optional<QString> sharedHome;
    // The task's own project id gives the destination, the lists give the source. A task held in
    // shared project A whose id now names shared project B is sharedToShared; one that names A
    // again stays inPlace; one that names no known shared project is sharedToPersonal.
    if (destination) {
        sharedHome = destination->id;
        if (inOwnList)
            move = Move::personalToShared;
        else if (source && *source != destination->id)
            move = Move::sharedToShared;
    } else if (source) {
        if (sourceProject) {
            move = Move::sharedToPersonal;
        } else if (task.projectId == source) {
            // The project has not arrived in `projects` yet (or is on its
            // way out): the task stays where it is and the database judges
            // the write.
            sharedHome = source;
        } else {
            // Whether the user may take the task out of a project the store
            // does not know cannot be told; it stays where it is.
            m_context.refuse(kEditRefused);
            return false;
        }
    }
    // The rights check below dereferences the source project, and taking a task out needs rights
    // that cannot be read without it. So a move out of an unknown project ends here, for
    // completions too.
    if (move == Move::sharedToShared && !sourceProject) {
        m_context.refuse(kEditRefused);
        return false;
    }

    // A completion passes without this check, so its caller has to settle the right to complete
    // beforehand.
    if (!isCompletion) {
        switch (move) {
        case Move::inPlace:
            // Without a known destination there are no member rights to read: the task is the
            // user's own, or its shared project is not in the list and the database judges.
            if (destination && !mayEditOrComplete(m_projects.permissions(*destination))) {
                m_context.refuse(kEditRefused);
                return false;
            }
            break;
        case Move::personalToShared:
        case Move::sharedToShared: {
            // A move into a shared project needs canAdd there, and leaving one needs canEdit
            // there. Both are checked before any list changes, so a refusal leaves the task where
            // it was.
            const auto into = m_projects.permissions(*destination);
            if (!into || !into->canAdd) {
                m_context.refuse(kAddRefused);
                return false;
            }
            if (move == Move::sharedToShared) {
                const auto from = m_projects.permissions(*sourceProject);
                if (!from || !from->canEdit) {
                    m_context.refuse(kEditRefused);
                    return false;
                }
            }
            break;
        }
        case Move::sharedToPersonal: {
            const auto from = m_projects.permissions(*sourceProject);
            if (!from || !from->canEdit) {
                m_context.refuse(kEditRefused);
                return false;
            }
            break;
        }
        }
    }

    MKTask updated = task;
    // The fresh update time also makes this copy win in TaskMerging::shouldPreferTask() over
    // copies of the same id that were updated earlier.
    updated.updatedAt = m_context.clock.now();
    const auto personal = m_context.paths.tasksCollection();
    // Taken before the switch below changes the lists; afterwards the held copy would already be
    // the updated one, and a deletion would look like an ordinary change.
    StoreContext::Unkept change = changeOf(updated, isCompletion);

    // Every write goes to the documents the task was read from, and a move
    // deletes and writes as one commit: refused or cut short, the task stays
    // where it was rather than vanish from both places.
    std::vector<Write> writes;
    // Queues a deletion for each document the task was read from. It looks them up in the lists,
    // so it must be called before the task is taken out of its list.
    const auto removeHeld = [&](const std::optional<QString>& projectId) {
        for (docdb::DocumentReference& document : heldDocuments(projectId, updated.id))
            writes.push_back({std::move(document), std::nullopt});
    };
    switch (move) {
    case Move::inPlace: {
        m_lists.replaceInPlace(updated);
        const docdb::Map data = updated.toFirestoreData();
        // The same data goes to each document that holds this id. Were one left with the old data,
        // it could come back as a second, differing copy.
        for (docdb::DocumentReference& document : heldDocuments(sharedHome, updated.id))
            writes.push_back({std::move(document), data});
        break;
    }
    case Move::personalToShared: {
        // The held copy is read from the own list, so the empty fields are filled before
        // removeOwn() takes it away.
        carryOver(updated, m_lists.ownTask(updated.id));
        removeHeld(std::nullopt);
        m_lists.removeOwn(updated.id);
        // Stamped before the list and the document are written, so that both carry the same
        // author.
        stampAuthor(updated);
        m_lists.upsertShared(*sharedHome, updated);
        writes.push_back({sharedTaskDocument(*sharedHome, updated.id), updated.toFirestoreData()});
        break;
    }
    case Move::sharedToShared: {
        removeHeld(source);
        stampAuthor(updated);
        m_lists.moveShared(*source, *sharedHome, updated);
        writes.push_back({sharedTaskDocument(*sharedHome, updated.id), updated.toFirestoreData()});
        break;
    }
    case Move::sharedToPersonal: {
        carryOver(updated, m_lists.sharedTask(*source, updated.id));
        removeHeld(source);
        m_lists.removeShared(*source, updated.id);
        // Author fields belong to shared tasks; they are cleared before the own list and the
        // document take the task.
        updated.createdBy.reset();
        updated.createdByName.reset();
        m_lists.upsertOwn(updated);
        if (personal)
            writes.push_back({personal->document(updated.id), updated.toFirestoreData()});
        break;
    }
    }
    // One unit means one completion for the whole change, even if it touches several documents.
    // When the lists know no document for the task, there is nothing to commit.
    if (!writes.empty())
        writeTogether(std::move(writes), writeCompletion(WriteKind::common, {}, std::move(change)));

    if (!updated.isCompleted)
        scheduleReminder(updated);
    return true;
}

// A soft delete is an update that sets the deleted mark. canEdit is asked for here because the
// in-place check in updateTask() would also accept a member who has canComplete alone.
bool TaskWrites::deleteTask(MKTask task)
{
    if (!m_projects.permits(m_projects.sharedProjectNamed(task.projectId), &SharingPermissions::canEdit,
                            kDeleteRefused))
        return false;
    MKTask deleted = task;
    deleted.isDeleted = true;
    deleted.deletedAt = m_context.clock.now();
    deleted.updatedAt = m_context.clock.now();
    if (!updateTask(deleted, false))
        return false;
    // This comes after the update on purpose: updateTask() schedules a reminder for a task that is
    // not completed, so an earlier removal could be undone by it.
    removeReminder(task.id);
    return true;
}

// Deletes the documents themselves instead of marking the task. The place comes from the task's
// project id: a known shared project's tree, or else the personal one. The lists are not changed
// here.
void TaskWrites::permanentlyDeleteTask(const MKTask& task)
{
    const auto shared = m_projects.sharedProjectNamed(task.projectId);
    StoreContext::Unkept unkept;
    unkept.what = QStringLiteral("The deletion of the task ") + StoreContext::quoted(task.title);
    removeTaskDocuments(shared ? std::optional<QString>(shared->id) : std::nullopt, task.id,
                        writeCompletion(WriteKind::common, {}, std::move(unkept)));
}

// Several documents can decode to one task id, so the result can hold more than one reference. A
// task read from two documents gives two, and a caller must write or delete both, or the one left
// behind would still show the task. Without a signed-in user's collection the personal case gives
// an empty result.
std::vector<docdb::DocumentReference> TaskWrites::heldDocuments(const std::optional<QString>& sharedProjectId,
                                                                const QString& taskId) const
{
    std::vector<docdb::DocumentReference> documents;
    if (sharedProjectId) {
        const auto collection = m_context.paths.sharedProjectCollection(*sharedProjectId, QStringLiteral("tasks"));
        for (const QString& id : m_lists.sharedDocumentsOf(*sharedProjectId, taskId))
            documents.push_back(collection.document(id));
    } else if (const auto personal = m_context.paths.tasksCollection()) {
        for (const QString& id : m_lists.ownDocumentsOf(taskId))
            documents.push_back(personal->document(id));
    }
    return documents;
}

void TaskWrites::removeTaskDocuments(const std::optional<QString>& sharedProjectId, const QString& taskId,
                                     docdb::WriteCallback done)
{
    std::vector<Write> writes;
    for (docdb::DocumentReference& document : heldDocuments(sharedProjectId, taskId))
        writes.push_back({std::move(document), std::nullopt});
    // With no document held, nothing is written and the callback is never called.
    if (!writes.empty())
        writeTogether(std::move(writes), std::move(done));
}

bool TaskWrites::applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId)
{
    // The right is the same for every line: asked once, and a refusal is
    // reported once with nothing written. The allowed lines are written
    // together: one commit and one delivery instead of one per line.
    // A template without lines has nothing to refuse.
    if (t.items.isEmpty())
        return true;
    const auto shared = m_projects.sharedProjectNamed(projectId);
    if (!m_projects.permits(shared, &SharingPermissions::canAdd, kAddRefused))
        return false;
    // Left empty for a shared project, so the test below reports a missing user only when the
    // personal tree is needed.
    const auto collection = shared ? std::nullopt : m_context.paths.tasksCollection();
    if (!shared && !collection) {
        m_context.logErrorMessage(QStringLiteral("addTask_failed_no_userId"));
        return false;
    }
    QList<MKTask> written;
    {
        // The inner block ends the group, and so commits the writes, before reminders and counters
        // follow. A template of three lines queues three units, sends them as one batch, then
        // schedules three reminders and raises the count by three.
        Group group(*this);
        // Read once, so all tasks of the template share one creation time; their order comes from
        // sortOrder.
        const Timestamp now = m_context.clock.now();
        for (const TemplateItem& item : t.items) {
            MKTask task;
            task.id = Uuid::randomString();
            task.title = item.title;
            task.projectId = projectId;
            task.sortOrder = item.sortOrder;
            task.createdAt = now;
            task.updatedAt = now;
            if (shared) {
                stampAuthor(task);
                setDocument(sharedTaskDocument(shared->id, task.id), task.toFirestoreData(),
                            writeCompletion(WriteKind::sharedAdd));
            } else {
                setDocument(collection->document(task.id), task.toFirestoreData(),
                            writeCompletion(WriteKind::personalAdd));
            }
            written.append(task);
        }
    }
    for (const MKTask& task : written)
        scheduleReminder(task);
    m_counters.incrementTasksCreated(written.size());
    return true;
}

// While a group lives, writes are queued instead of sent. Groups may nest, since the depth counts
// them; the TaskWrites must outlive each one.
TaskWrites::Group::Group(TaskWrites& writes) : m_writes(writes), m_counting(writes.m_counters)
{
    ++m_writes.m_groupDepth;
}

TaskWrites::Group::~Group()
{
    // Only the outermost group commits: with two nested, the inner one brings the depth from 2 to
    // 1 and sends nothing. The commit runs before m_counting is destroyed, as members go after the
    // destructor's body.
    if (--m_writes.m_groupDepth == 0)
        m_writes.commitGroup();
}

void TaskWrites::setDocument(const docdb::DocumentReference& document, const docdb::Map& data,
                             docdb::WriteCallback done)
{
    writeTogether({{document, data}}, std::move(done));
}

void TaskWrites::removeDocument(const docdb::DocumentReference& document, docdb::WriteCallback done)
{
    writeTogether({{document, std::nullopt}}, std::move(done));
}

// The one way to the database for sets and deletions here. The writes passed together form a unit
// that succeeds or fails as a whole, and the callback answers for all of them.
void TaskWrites::writeTogether(std::vector<Write> writes, docdb::WriteCallback done)
{
    PendingWrite unit{std::move(writes), std::move(done)};
    if (m_groupDepth > 0) {
        m_pending.push_back(std::move(unit));
        return;
    }
    commitNow(m_context.db, unit);
}

// Sends one unit at once: a plain set or delete for a single write, a batch for more. The callback
// is moved out, so a unit can be sent only once. It takes the database as an argument because the
// callback in commitGroup() calls it without holding the TaskWrites.
void TaskWrites::commitNow(docdb::Database& db, PendingWrite& unit)
{
    if (unit.writes.size() == 1) {
        Write& only = unit.writes.front();
        if (only.data)
            only.document.set(*only.data, std::move(unit.done));
        else
            only.document.deleteDocument(std::move(unit.done));
        return;
    }
    docdb::WriteBatch batch = db.batch();
    for (const Write& w : unit.writes) {
        if (w.data)
            batch.set(w.document, *w.data);
        else
            batch.deleteDocument(w.document);
    }
    batch.commit(std::move(unit.done));
}

void TaskWrites::commitGroup()
{
    std::vector<PendingWrite> pending = std::move(m_pending);
    m_pending.clear();
    // A lone unit needs no shared batch, and without one there is no second attempt after a
    // refusal.
    if (pending.size() == 1) {
        commitNow(m_context.db, pending.front());
        return;
    }
    // The hosted database takes at most this many writes in one batch; a
    // unit is never split across two.
    constexpr size_t kMaxBatchWrites = 500;
    for (size_t from = 0; from < pending.size();) {
        size_t to = from;
        size_t count = 0;
        // Takes units while the sum stays within the limit. Units of 300, 150 and 100 writes give
        // a batch of 450 and one of 100, since 550 would be too many. The first unit is taken
        // whatever its size, so the loop always moves on.
        while (to < pending.size() && (to == from || count + pending[to].writes.size() <= kMaxBatchWrites))
            count += pending[to++].writes.size();
        // The units are shared with the callback, which needs their writes and completions after
        // this function has returned.
        auto chunk = std::make_shared<std::vector<PendingWrite>>(
            std::make_move_iterator(pending.begin() + qsizetype(from)),
            std::make_move_iterator(pending.begin() + qsizetype(to)));
        from = to;
        docdb::WriteBatch batch = m_context.db.batch();
        for (const PendingWrite& unit : *chunk)
            for (const Write& w : unit.writes) {
                if (w.data)
                    batch.set(w.document, *w.data);
                else
                    batch.deleteDocument(w.document);
            }
        // A batch is all or nothing; when the database refuses it, each unit
        // is made on its own, so the ones it allows still land and each
        // refused one is reported as it would have been alone. Other failures
        // reach every unit's completion, as they would have alone.
        batch.commit([db = &m_context.db, chunk](const docdb::Status& status) {
            const bool refused = status && (status->code == docdb::ErrorCode::permissionDenied ||
                                            FriendRequestMerging::isPermissionDeniedError(status->message));
            // The units' own callbacks are still unused here, because the batch was sent with this
            // one instead. Each is now called with the batch's status, or passed on with its unit
            // to commitNow().
            for (PendingWrite& unit : *chunk) {
                if (refused)
                    commitNow(*db, unit);
                else if (unit.done)
                    unit.done(status);
            }
        });
    }
}

} // namespace mk
