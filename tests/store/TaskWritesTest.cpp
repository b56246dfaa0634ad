/*
 * Drives a store through task adds, edits, moves and deletions and checks the places where the
 * outcome shows: the store's own lists, the permission message, and the documents in the test
 * database. Seeding comes before listening, so that ann's session starts with the projects and
 * tasks in place. What is read right after a call is the store's local change; after settle the
 * database has answered and the listeners have caught up, so many tests look once on either side
 * of it. A refused call returns false, sets a message and leaves lists and documents as they were.
 */
#include "WriteTest.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"

using namespace mk;
using namespace mk::test;

namespace {

// A move reuses these texts: entering a project without the add right gives the add message,
// leaving one without the edit right gives the edit message.
const QString kAddRefused = "You don't have permission to add tasks to this project.";
const QString kEditRefused = "You don't have permission to edit tasks in this project.";
const QString kDeleteRefused = "You don't have permission to delete tasks in this project.";

// The flags stand for view, add, edit and complete, in that order. Each constant grants view plus
// one right, so a test shows which single right a step depends on.
constexpr SharingPermissions kCompleteOnly{true, false, false, true};
constexpr SharingPermissions kEditOnly{true, false, true, false};
constexpr SharingPermissions kAddOnly{true, true, false, false};

class TaskWritesTest : public WriteTest {};

} // namespace

TEST_F(TaskWritesTest, AddWritesPersonalTasksPlainAndSharedTasksStamped)
{
    shareProject("sp", {{"ann", SharingPermissions::all()}});
    Session& ann = listening("ann");

    // ann has no project called nowhere, so the task is filed with her personal ones and its
    // createdBy is left alone. In a project she shares, a missing createdBy is filled with her id
    // (t2), while one already set stays (t3).
    MKTask stray = makeTask("t1", "Unknown project", now());
    stray.projectId = QString("nowhere");
    stray.createdBy = QString("someone");
    EXPECT_TRUE(ann.store->addTask(stray, false));

    MKTask fresh = makeTask("t2", "Fresh", now());
    fresh.projectId = QString("sp");
    EXPECT_TRUE(ann.store->addTask(fresh, false));

    MKTask authored = makeTask("t3", "Authored", now());
    authored.projectId = QString("sp");
    authored.createdBy = QString("olga");
    authored.createdByName = QString("Olga");
    EXPECT_TRUE(ann.store->addTask(authored, true));
    settle();

    const auto personal = storedTask("mk_users/ann/tasks/t1");
    ASSERT_TRUE(personal);
    EXPECT_EQ(personal->createdBy, QString("someone")) << "a personal task is written as handed in";
    const auto stamped = storedTask("mk_shared_projects/sp/tasks/t2");
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->createdBy, QString("ann"));
    const auto kept = storedTask("mk_shared_projects/sp/tasks/t3");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->createdBy, QString("olga"));
    EXPECT_EQ(kept->createdByName, QString("Olga"));
    EXPECT_FALSE(ann.store->permissionError());
}

TEST_F(TaskWritesTest, AddIntoASharedProjectWithoutAddRightIsRefused)
{
    // The edit right does not include adding. The refusal has to come before the write and before
    // the reminder, hence the checks for no document and no notification request.
    shareProject("sp", {{"ann", kEditOnly}});
    Session& ann = listening("ann");
    MKTask t = makeTask("t1", "Nope", now());
    t.projectId = QString("sp");
    EXPECT_FALSE(ann.store->addTask(t, false));
    settle();
    EXPECT_EQ(ann.store->permissionError(), kAddRefused);
    EXPECT_FALSE(stored("mk_shared_projects/sp/tasks/t1"));
    EXPECT_TRUE(ann.center->addedRequests().isEmpty());
}

TEST_F(TaskWritesTest, AddWithoutAUserIsRefusedAndLogged)
{
    // A listening session has a user, so this store is put together by hand with an identity that
    // has none. The services hold plain pointers to these locals; declared ahead of the store,
    // they are destroyed after it.
    DataIdentity identity(nullptr, log.get());
    FakeNotificationCenter center;
    Settings settings;
    NotificationService notifications(center, settings, cloud->clock());
    FirestoreService::Services services;
    services.db = &cloud->admin();
    services.identity = &identity;
    services.settings = &settings;
    services.clock = &cloud->clock();
    services.log = log.get();
    services.notifications = &notifications;
    FirestoreService store(services);

    EXPECT_FALSE(store.addTask(makeTask("t1", "Lost", now()), false));
    // The event name is long enough for the log's redaction to mask it.
    bool errorLogged = false;
    for (const DiagnosticLogEntry& e : log->ringSnapshotNewest(DiagnosticLog::kRingCapacity))
        errorLogged = errorLogged || (e.level == "error" && e.category == "sync");
    EXPECT_TRUE(errorLogged);
    store.permanentlyDeleteTask(makeTask("t1", "Lost", now()));
    settle();
}

TEST_F(TaskWritesTest, EditInPlaceNeedsEditOrCompleteRight)
{
    struct Case {
        const char* name;
        SharingPermissions rights;
        bool allowed;
    };
    for (const Case& c : {Case{"complete only", kCompleteOnly, true}, Case{"edit only", kEditOnly, true},
                          Case{"view only", SharingPermissions::viewOnly(), false}}) {
        SCOPED_TRACE(c.name);
        // Each round shares the same project and task afresh. The last round's session goes first,
        // and the task is written again so that it starts without a kanban column.
        sessions.clear();
        shareProject("sp", {{"ann", c.rights}});
        MKTask t = makeTask("t1", "Shared", now());
        t.projectId = QString("sp");
        putTask("mk_shared_projects/sp/tasks/t1", t);
        Session& ann = listening("ann");
        ASSERT_TRUE(find(ann.store->sharedProjectTasks().value("sp"), "t1"));

        MKTask edited = t;
        edited.kanbanColumn = QString("doing");
        EXPECT_EQ(ann.store->updateTask(edited, false), c.allowed);
        EXPECT_EQ(ann.store->permissionError(), c.allowed ? std::nullopt : std::optional(kEditRefused));
        EXPECT_EQ(find(ann.store->sharedProjectTasks().value("sp"), "t1")->kanbanColumn,
                  c.allowed ? std::optional<QString>("doing") : std::nullopt);
        settle();
    }
}

TEST_F(TaskWritesTest, CompletionUpdatesSkipThePermissionStep)
{
    shareProject("sp", {{"ann", SharingPermissions::viewOnly()}});
    MKTask t = makeTask("t1", "Shared", now());
    t.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/t1", t);
    Session& ann = listening("ann");
    MKTask done = t;
    done.isCompleted = true;
    // The second argument true marks a completion: a viewer's edit with false is refused in the
    // test above, but here the store accepts the change and sets no message.
    EXPECT_TRUE(ann.store->updateTask(done, true));
    EXPECT_FALSE(ann.store->permissionError());
    EXPECT_TRUE(find(ann.store->sharedProjectTasks().value("sp"), "t1")->isCompleted);
    settle();
    // The database still judges the write.
    EXPECT_TRUE(logged("firestore_write_failed"));
    EXPECT_FALSE(storedTask("mk_shared_projects/sp/tasks/t1")->isCompleted);
}

TEST_F(TaskWritesTest, MovingIntoASharedProjectNeedsAddThereAndCarriesEmptyFieldsOver)
{
    shareProject("sp", {{"ann", kEditOnly}});
    shareProject("open", {{"ann", kAddOnly}});
    MKTask t = makeTask("t1", "Mine", now());
    t.notes = QString("keep me");
    t.dueDate = now().addSeconds(86400);
    t.priority = TaskPriority::high;
    putTask("mk_users/ann/tasks/t1", t);
    Session& ann = listening("ann");

    // Notes and due date are dropped before the move. They must come back from the original task,
    // because a move from the personal list into a shared project fills empty fields from there.
    MKTask moved = t;
    moved.notes.reset();
    moved.dueDate.reset();
    moved.projectId = QString("sp");
    EXPECT_FALSE(ann.store->updateTask(moved, false)) << "edit right alone does not let a task in";
    EXPECT_EQ(ann.store->permissionError(), kAddRefused);
    EXPECT_TRUE(find(ann.store->tasks(), "t1"));

    ann.store->setPermissionError(std::nullopt);
    moved.projectId = QString("open");
    EXPECT_TRUE(ann.store->updateTask(moved, false));
    // Both lists change before the database answers: the task leaves the personal one and appears
    // under the project, already stamped with ann as its creator.
    EXPECT_FALSE(find(ann.store->tasks(), "t1"));
    const auto held = find(ann.store->sharedProjectTasks().value("open"), "t1");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->createdBy, QString("ann"));
    settle();
    EXPECT_FALSE(stored("mk_users/ann/tasks/t1"));
    const auto doc = storedTask("mk_shared_projects/open/tasks/t1");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->notes, QString("keep me"));
    EXPECT_EQ(doc->dueDate, t.dueDate);
    EXPECT_EQ(doc->priority, TaskPriority::high);
    EXPECT_EQ(doc->createdBy, QString("ann"));
}

TEST_F(TaskWritesTest, MovingOutOfASharedProjectNeedsEditThere)
{
    shareProject("sp", {{"ann", kCompleteOnly}});
    shareProject("free", {{"ann", SharingPermissions::all()}});
    for (const char* pid : {"sp", "free"}) {
        MKTask t = makeTask(QString("t-") + pid, "Shared", now());
        t.projectId = QString(pid);
        t.createdBy = QString("olga");
        t.createdByName = QString("Olga");
        t.completedBy = QString("olga");
        putTask(QString("mk_shared_projects/%1/tasks/t-%1").arg(pid), t);
    }
    Session& ann = listening("ann");

    MKTask out = *find(ann.store->sharedProjectTasks().value("sp"), "t-sp");
    out.projectId.reset();
    EXPECT_FALSE(ann.store->updateTask(out, false)) << "complete right does not let a task out";
    EXPECT_EQ(ann.store->permissionError(), kEditRefused);
    EXPECT_TRUE(find(ann.store->sharedProjectTasks().value("sp"), "t-sp"));

    // ann has full rights in free, so this refusal can come only from the missing edit right in
    // sp.
    MKTask elsewhere = out;
    elsewhere.projectId = QString("free");
    EXPECT_FALSE(ann.store->updateTask(elsewhere, false)) << "nor into another shared project";

    MKTask freed = *find(ann.store->sharedProjectTasks().value("free"), "t-free");
    freed.projectId.reset();
    EXPECT_TRUE(ann.store->updateTask(freed, false));
    const auto mine = find(ann.store->tasks(), "t-free");
    ASSERT_TRUE(mine);
    // Creator fields belong to shared tasks. On the way out they are dropped, and the keys are
    // absent from the document instead of stored empty; completedBy is kept.
    EXPECT_FALSE(mine->createdBy);
    EXPECT_FALSE(find(ann.store->sharedProjectTasks().value("free"), "t-free"));
    settle();
    EXPECT_FALSE(stored("mk_shared_projects/free/tasks/t-free"));
    const auto doc = stored("mk_users/ann/tasks/t-free");
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->contains("createdBy"));
    EXPECT_FALSE(doc->contains("createdByName"));
    EXPECT_EQ(*doc->value("completedBy")->asString(), QString("olga"));
}

TEST_F(TaskWritesTest, MovingBetweenSharedProjectsNeedsEditAtTheSourceAndAddAtTheDestination)
{
    shareProject("a", {{"ann", SharingPermissions::all()}});
    shareProject("b", {{"ann", kAddOnly}});
    MKTask t = makeTask("t1", "Travels", now());
    t.projectId = QString("a");
    t.notes = QString("dropped on purpose");
    putTask("mk_shared_projects/a/tasks/t1", t);
    Session& ann = listening("ann");

    MKTask moved = t;
    moved.projectId = QString("b");
    // Clearing the notes together with the move is the point: between two shared projects an empty
    // field is taken as meant. Compare the move out of the personal list, which restores it.
    moved.notes.reset();
    EXPECT_TRUE(ann.store->updateTask(moved, false));
    EXPECT_FALSE(find(ann.store->sharedProjectTasks().value("a"), "t1"));
    EXPECT_TRUE(find(ann.store->sharedProjectTasks().value("b"), "t1"));
    settle();
    EXPECT_FALSE(stored("mk_shared_projects/a/tasks/t1"));
    const auto doc = storedTask("mk_shared_projects/b/tasks/t1");
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->notes) << "only moves across the personal boundary carry fields over";
    EXPECT_EQ(doc->createdBy, QString("ann"));
}

TEST_F(TaskWritesTest, AnInPlaceEditClearsFieldsAndATaskHeldNowhereIsWrittenNotInserted)
{
    MKTask t = makeTask("t1", "Mine", now());
    t.notes = QString("old");
    putTask("mk_users/ann/tasks/t1", t);
    Session& ann = listening("ann");
    // Unlike a move into a shared project, an edit in place takes an empty field at its word and
    // the stored notes go away.
    MKTask cleared = t;
    cleared.notes.reset();
    EXPECT_TRUE(ann.store->updateTask(cleared, false));
    // The ghost is in no list and has no document. The update still reports success and creates
    // the document, but the local list is left to the listener, so it must not show up before
    // settle.
    MKTask ghost = makeTask("ghost", "Ghost", now());
    EXPECT_TRUE(ann.store->updateTask(ghost, false));
    EXPECT_FALSE(find(ann.store->tasks(), "ghost")) << "only the listener inserts";
    settle();
    EXPECT_FALSE(storedTask("mk_users/ann/tasks/t1")->notes);
    EXPECT_TRUE(stored("mk_users/ann/tasks/ghost"));
}

TEST_F(TaskWritesTest, SoftDeleteNeedsEditRightAndWithdrawsTheReminder)
{
    shareProject("sp", {{"ann", kCompleteOnly}});
    MKTask shared = makeTask("s1", "Shared", now());
    shared.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/s1", shared);
    MKTask mine = makeTask("m1", "Mine", now());
    putTask("mk_users/ann/tasks/m1", mine);
    Session& ann = listening("ann");

    EXPECT_FALSE(ann.store->deleteTask(shared));
    EXPECT_EQ(ann.store->permissionError(), kDeleteRefused);
    EXPECT_TRUE(ann.center->removeCalls().isEmpty());

    // Moving the clock sets the time of deletion apart from the time the task was made, so the
    // check of deletedAt cannot pass by accident.
    cloud->clock().advanceSeconds(60);
    EXPECT_TRUE(ann.store->deleteTask(mine));
    const auto held = find(ann.store->tasks(), "m1");
    ASSERT_TRUE(held) << "stays until the listener moves it";
    EXPECT_TRUE(held->isDeleted);
    EXPECT_TRUE(ann.center->removeCalls().contains(QStringList{"m1"}));
    settle();
    const auto doc = storedTask("mk_users/ann/tasks/m1");
    EXPECT_TRUE(doc->isDeleted);
    EXPECT_EQ(doc->deletedAt, now());
    EXPECT_TRUE(find(ann.store->deletedTasks(), "m1"));
}

TEST_F(TaskWritesTest, PermanentDeleteRemovesTheDocumentWhereverItLives)
{
    shareProject("sp", {{"ann", SharingPermissions::all()}});
    MKTask shared = makeTask("s1", "Shared", now());
    shared.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/s1", shared);
    putTask("mk_users/ann/tasks/m1", makeTask("m1", "Mine", now()));
    Session& ann = listening("ann");
    // The task's projectId picks the path: sp leads into the project's tree, none leads to ann's
    // own tasks. For the second call a newly made task with the right id will do.
    ann.store->permanentlyDeleteTask(shared);
    ann.store->permanentlyDeleteTask(makeTask("m1", "Mine", now()));
    settle();
    EXPECT_FALSE(stored("mk_shared_projects/sp/tasks/s1"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/m1"));
}

TEST_F(TaskWritesTest, AFailedWriteKeepsTheLocalChangeAndCountsAsASyncFailure)
{
    shareProject("sp", {{"ann", kCompleteOnly}});
    MKTask t = makeTask("t1", "Shared", now());
    t.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/t1", t);
    Session& ann = listening("ann");
    MKTask renamed = t;
    renamed.title = "Renamed";
    // The client lets a completer edit; the database only lets it complete.
    EXPECT_TRUE(ann.store->updateTask(renamed, false));
    EXPECT_EQ(find(ann.store->sharedProjectTasks().value("sp"), "t1")->title, QString("Renamed"));
    // The refusal may take more than one round to be logged, so this waits for it, but for at most
    // 20 rounds. The settle after the log check lets remaining work finish before the count is
    // read.
    for (int i = 0; i < 20 && !logged("firestore_write_failed"); ++i)
        settle();
    EXPECT_TRUE(logged("firestore_write_failed"));
    settle();
    EXPECT_EQ(SyncFailureTracker::shared().consecutiveFailures(), 1);
}

TEST_F(TaskWritesTest, ATaskOfAProjectNoLongerInProjectsIsNeverMovedOutImplicitly)
{
    shareProject("sp", {{"ann", SharingPermissions::all()}});
    MKTask t = makeTask("t1", "Shared", now());
    t.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/t1", t);
    Session& ann = listening("ann");
    ASSERT_TRUE(find(ann.store->sharedProjectTasks().value("sp"), "t1"));

    // A screen reacting to the project list sees the project gone while its
    // tasks are still held.
    std::optional<bool> edited, movedOut;
    // The handler acts in the gap where projects is already empty and the tasks of sp are still
    // held. Once edited has a value it returns early, so later signals do not repeat the two
    // calls.
    QObject::connect(ann.store.get(), &FirestoreService::projectsChanged, [&] {
        if (edited || ann.store->projects().size() != 0 || !ann.store->sharedProjectTasks().contains("sp"))
            return;
        MKTask renamed = t;
        renamed.title = "Renamed";
        edited = ann.store->updateTask(renamed, false);
        // With projectId cleared this is a request to leave sp. No project entry is left to read
        // an edit right from, so it is refused; the plain rename above still goes to the document
        // under sp.
        MKTask inbox = renamed;
        inbox.projectId.reset();
        movedOut = ann.store->updateTask(inbox, false);
    });
    remove("mk_users/ann/projects/sp");
    settle();
    ASSERT_TRUE(edited);
    EXPECT_TRUE(*edited);
    EXPECT_FALSE(*movedOut);
    EXPECT_EQ(ann.store->permissionError(), kEditRefused);
    EXPECT_FALSE(stored("mk_users/ann/tasks/t1"));
    EXPECT_EQ(storedTask("mk_shared_projects/sp/tasks/t1")->title, QString("Renamed"));
}

TEST_F(TaskWritesTest, RemindersFollowAddsEditsDeletionsAndCompletion)
{
    Session& ann = listening("ann");
    ann.settings->set(NotificationService::kEnabledKey, true);
    MKTask t = makeTask("t1", "Call", now());
    // Three days ahead leaves the reminder in the future. The add schedules it at once, before
    // settle.
    t.dueDate = now().addSeconds(3 * 86400);
    ASSERT_TRUE(ann.store->addTask(t, false));
    EXPECT_TRUE(ann.center->pending("t1"));
    settle();

    MKTask off = *find(ann.store->tasks(), "t1");
    // Here -1 means no reminder, while 0 still gives one, so zero must not be read as off.
    off.reminderMinutes = -1;
    ann.store->updateTask(off, false);
    EXPECT_FALSE(ann.center->pending("t1"));
    MKTask on = off;
    on.reminderMinutes = 0;
    ann.store->updateTask(on, false);
    EXPECT_TRUE(ann.center->pending("t1"));

    ann.store->parts().completion.completeTask(on);
    EXPECT_FALSE(ann.center->pending("t1"));
    // The held copy is looked up again because completing changed it; on still describes the open
    // task.
    ann.store->uncompleteTask(*find(ann.store->tasks(), "t1"));
    EXPECT_TRUE(ann.center->pending("t1")) << "reopening puts the reminder back";
    ann.store->deleteTask(*find(ann.store->tasks(), "t1"));
    EXPECT_FALSE(ann.center->pending("t1"));
}

TEST_F(TaskWritesTest, AWriteAnEarlierRunKeptAndTheServerRefusedIsReportedAsARefusedWrite)
{
    struct Case {
        const char* name;
        docdb::Mutation write;
        docdb::Error error;
        std::optional<QString> alert;
    };
    const auto path = [](const char* p) { return docdb::ResourcePath::parse(QString::fromUtf8(p)); };
    const docdb::Error denied{docdb::ErrorCode::permissionDenied,
                              QStringLiteral("Missing or insufficient permissions.")};
    // The kind of write picks the message: a denied set reads as an add, update as an edit, remove
    // as a deletion. The last case fails because the document is gone, not for lack of rights, so
    // no message is due, though it still counts as a failure.
    const Case cases[] = {
        {"shared add",
         {docdb::Mutation::Kind::set, path("mk_shared_projects/sp/tasks/t1"), {}, false},
         denied,
         kAddRefused},
        {"shared edit",
         {docdb::Mutation::Kind::update, path("mk_shared_projects/sp/tasks/t1"), {}, false},
         denied,
         kEditRefused},
        {"shared delete",
         {docdb::Mutation::Kind::remove, path("mk_shared_projects/sp/tasks/t1"), {}, false},
         denied,
         QString("You don't have permission to delete tasks in this project.")},
        {"own task gone",
         {docdb::Mutation::Kind::update, path("mk_users/ann/tasks/t1"), {}, false},
         docdb::Error{docdb::ErrorCode::notFound, QStringLiteral("No document to update.")},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sessions.clear();
        // The tracker is one object shared by the rounds. Without the reset the second case would
        // read 2 instead of 1; the empty uploader keeps a counted failure from sending anything.
        SyncFailureTracker::shared().setUploader([](QString) -> QCoro::Task<> { co_return; });
        SyncFailureTracker::shared().resetForTesting();
        Session& ann = listening("ann");
        ann.store->reportRefusedKeptWrite(c.error, {c.write});
        settle();
        EXPECT_EQ(ann.store->permissionError(), c.alert);
        EXPECT_EQ(SyncFailureTracker::shared().consecutiveFailures(), 1) << "counted as any failed write";
        SyncFailureTracker::shared().setUploader({});
        SyncFailureTracker::shared().resetForTesting();
    }
}
