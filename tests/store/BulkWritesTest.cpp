// Bulk actions write their tasks together, while each task is still checked,
// refused and reported as it would be alone.
#include "WriteTest.h"
#include "testkit/cloud/docdb/FaultInjector.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;

namespace {

class BulkWritesTest : public WriteTest {
protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        faults = std::make_shared<docdb::FaultInjector>();
        cloud->engine()->setFaultHooks(faults);
        shareProject("view", {{"ann", SharingPermissions::viewOnly()}});
        shareProject("team", {{"ann", SharingPermissions::all()}});
        for (const char* id : {"a", "b", "c"})
            putTask(QString("mk_users/ann/tasks/") + id, makeTask(id, id, now()));
        MKTask watched = makeTask("v", "Watched", now());
        watched.projectId = QString("view");
        putTask("mk_shared_projects/view/tasks/v", watched);
    }

    QList<MKTask> mixed(Session& s)
    {
        return {*find(s.store->tasks(), "a"), *find(s.store->sharedProjectTasks().value("view"), "v"),
                *find(s.store->tasks(), "b"), *find(s.store->tasks(), "c")};
    }

    std::shared_ptr<docdb::FaultInjector> faults;
};

} // namespace

TEST_F(BulkWritesTest, EachTaskIsRefusedAsAloneAndTheRestAreWrittenAsOneBatch)
{
    Session& ann = listening("ann");
    ASSERT_EQ(ann.store->sharedProjectTasks().value("view").size(), 1);

    // A failure armed on one task's document fails every write of one batch
    // and none of a write made on its own.
    faults->failNextCommit("mk_users/ann/tasks/b", docdb::Error::unavailable("offline"));
    QSignalSpy published(ann.store.get(), &FirestoreService::tasksChanged);
    const QList<bool> completed = ann.store->completeTasks(mixed(ann));
    EXPECT_EQ(completed, QList<bool>({true, false, true, true}));
    EXPECT_EQ(published.count(), 1) << "announced once";
    EXPECT_EQ(ann.store->tasksChange(), (ListChange{{}, {"a", "b", "c"}, {}}));
    EXPECT_EQ(ann.store->permissionError(), QString("You don't have permission to complete tasks in this project."));
    settle();
    for (const char* id : {"a", "b", "c"})
        EXPECT_FALSE(storedTask(QString("mk_users/ann/tasks/") + id)->isCompleted)
            << id << ": one batch, all or nothing";

    ann.store->setPermissionError(std::nullopt);
    EXPECT_EQ(ann.store->moveTasks(mixed(ann), QString("team")), QList<bool>({true, false, true, true}));
    EXPECT_EQ(ann.store->permissionError(), QString("You don't have permission to edit tasks in this project."));
    settle();
    EXPECT_TRUE(ann.store->tasks().isEmpty());
    EXPECT_EQ(ann.store->sharedProjectTasks().value("team").size(), 3);
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_FALSE(stored(QString("mk_users/ann/tasks/") + id)) << id;
        EXPECT_TRUE(stored(QString("mk_shared_projects/team/tasks/") + id)) << id;
    }
    EXPECT_TRUE(stored("mk_shared_projects/view/tasks/v")) << "the refused move leaves the task where it was";
}

TEST_F(BulkWritesTest, ABatchTheDatabaseRefusesIsWrittenTaskByTask)
{
    Session& ann = listening("ann");
    // The database refuses the batch, and then the lone write of "b" too.
    faults->failNextCommit("mk_users/ann/tasks/b", docdb::Error::permissionDenied());
    faults->failNextCommit("mk_users/ann/tasks/b", docdb::Error::permissionDenied());
    ann.store->bulkDeleteWithUndo(mixed(ann));
    ASSERT_EQ(ann.store->undoActions().size(), 1);
    EXPECT_EQ(ann.store->undoActions()[0].message(), QString("3 tasks deleted")) << "the view-only task is refused";
    settle();
    EXPECT_TRUE(storedTask("mk_users/ann/tasks/a")->isDeleted);
    EXPECT_FALSE(storedTask("mk_users/ann/tasks/b")->isDeleted) << "refused on its own";
    EXPECT_TRUE(storedTask("mk_users/ann/tasks/c")->isDeleted);
    EXPECT_FALSE(storedTask("mk_shared_projects/view/tasks/v")->isDeleted);
    EXPECT_EQ(idsOf(ann.store->tasks()), QStringList({"b"})) << "the delivery sets the refused task back";

    ann.store->undoLastAction();
    settle();
    EXPECT_EQ(idsOf(ann.store->tasks()), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(ann.store->deletedTasks().isEmpty());
}

TEST_F(BulkWritesTest, ThePurgeRemovesOldTasksInOneBatch)
{
    for (const char* id : {"a", "b"}) {
        MKTask done = makeTask(id, id, now());
        done.isCompleted = true;
        done.completedAt = now();
        putTask(QString("mk_users/ann/tasks/") + id, done);
    }
    Session& ann = listening("ann");
    // A week and a day of use later: the purge counts its week back from
    // the newest stored time.
    cloud->clock().advanceSeconds(8 * 86'400);
    putTask("mk_users/ann/tasks/later", makeTask("later", "later", now()));
    settle();

    faults->failNextCommit("mk_users/ann/tasks/b", docdb::Error::unavailable("offline"));
    ann.store->cleanupOldItems();
    settle();
    EXPECT_TRUE(stored("mk_users/ann/tasks/a")) << "one batch, all or nothing";
    EXPECT_TRUE(stored("mk_users/ann/tasks/b"));

    ann.store->cleanupOldItems();
    settle();
    EXPECT_FALSE(stored("mk_users/ann/tasks/a"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/b"));
}

// The streak and the statistics counters move once per bulk action, by the
// number of tasks it completed: a failure armed on each document fails one
// write only, so a second write per task would show up in the stored state.
TEST_F(BulkWritesTest, ABulkCompletionMovesStreakAndCountersOnce)
{
    Session& ann = listening("ann");
    faults->failNextCommit("mk_users/ann/profile/stats", docdb::Error::unavailable("offline"));
    faults->failNextCommit("mk_users/ann/profile/streaks", docdb::Error::unavailable("offline"));
    QSignalSpy statsPublished(ann.store.get(), &FirestoreService::statsDataChanged);
    EXPECT_EQ(ann.store->completeTasks(mixed(ann)), QList<bool>({true, false, true, true}));
    EXPECT_EQ(statsPublished.count(), 1);
    ASSERT_TRUE(ann.store->statsData());
    EXPECT_EQ(ann.store->statsData()->totalTasksCompleted, 3) << "the refused task does not count";
    settle();
    EXPECT_FALSE(stored("mk_users/ann/profile/stats")) << "one write, and it failed";
    EXPECT_FALSE(ann.store->statsData()) << "the count the database did not keep is taken back";
    EXPECT_FALSE(stored("mk_users/ann/profile/streaks")) << "one transaction, and it failed";

    // Reopened one by one, then completed together again: one write of three.
    for (const char* id : {"a", "b", "c"})
        ann.store->uncompleteTask(*find(ann.store->tasks(), id));
    settle();
    QList<MKTask> again;
    for (const char* id : {"a", "b", "c"})
        again << *find(ann.store->tasks(), id);
    EXPECT_EQ(ann.store->completeTasks(again), QList<bool>({true, true, true}));
    settle();
    ASSERT_TRUE(stored("mk_users/ann/profile/stats"));
    EXPECT_EQ(*stored("mk_users/ann/profile/stats")->value("totalTasksCompleted"), docdb::Value(3));
    ASSERT_TRUE(stored("mk_users/ann/profile/streaks"));
    EXPECT_EQ(*stored("mk_users/ann/profile/streaks")->value("currentStreak"), docdb::Value(1));
}
