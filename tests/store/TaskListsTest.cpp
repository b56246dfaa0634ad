/*
 * Tests the task lists without the rest of the store, by two routes: documents written to the test
 * cloud arrive as deliveries once attach() has run, and edit calls change the held lists directly.
 * Signal spies count how often a list is published, and their counts add up over a test, so each
 * expected number builds on the steps before it.
 */
#include "PartTest.h"
#include "store/TaskLists.h"

using namespace mk;
using namespace mk::test;

namespace {

class TaskListsTest : public PartTest {};

} // namespace

TEST_F(TaskListsTest, ASnapshotThatChangesNothingPublishesNothing)
{
    putTask("mk_users/ann/tasks/a", makeTask("a", "A", now()));
    MKTask gone = makeTask("g", "Gone", now());
    gone.isDeleted = true;
    putTask("mk_users/ann/tasks/g", gone);
    Session& ann = open("ann");
    TaskLists lists(contextFor(ann));
    // The spies are connected before attach(), so the first publication is part of the counts.
    QSignalSpy tasks(&lists, &TaskLists::tasksChanged);
    QSignalSpy deleted(&lists, &TaskLists::deletedTasksChanged);
    QSignalSpy delivered(&lists, &TaskLists::tasksDelivered);
    lists.attach();
    settle();
    ASSERT_EQ(idsOf(lists.tasks()), QStringList{"a"});
    EXPECT_EQ(idsOf(lists.deletedTasks()), QStringList{"g"});
    EXPECT_TRUE(lists.hasLoadedInitialData());
    EXPECT_EQ(tasks.count(), 1);
    EXPECT_EQ(deleted.count(), 1);

    // The same document written again: a new snapshot, the same tasks.
    putTask("mk_users/ann/tasks/a", makeTask("a", "A", now()));
    settle();
    EXPECT_GE(delivered.count(), 2) << "the badge still hears of every delivery";
    EXPECT_EQ(tasks.count(), 1);
    EXPECT_EQ(deleted.count(), 1);

    putTask("mk_users/ann/tasks/b", makeTask("b", "B", now()));
    settle();
    EXPECT_EQ(idsOf(lists.tasks()), QStringList({"a", "b"}));
    EXPECT_EQ(tasks.count(), 2);
    EXPECT_EQ(deleted.count(), 1) << "the deleted list did not change";

    // Detaching empties the held tasks and also resets the loaded flag, so an empty list after it
    // does not pass for one that was loaded and found empty.
    lists.detach();
    EXPECT_TRUE(lists.tasks().isEmpty());
    EXPECT_FALSE(lists.hasLoadedInitialData());
}

TEST_F(TaskListsTest, EditsPublishOnceAndOnlyWhatTheyChange)
{
    Session& ann = open("ann");
    TaskLists lists(contextFor(ann));
    QSignalSpy own(&lists, &TaskLists::tasksChanged);
    QSignalSpy shared(&lists, &TaskLists::sharedProjectTasksChanged);

    MKTask a = makeTask("a", "A", now());
    // attach() is not called in this test, so the counts come from these edits alone: the insert
    // makes 1, the equal copy leaves it at 1 and the new title makes 2.
    lists.upsertOwn(a);
    lists.replaceInPlace(a);
    EXPECT_EQ(own.count(), 1) << "replacing a task with an equal copy is no change";
    a.title = QStringLiteral("A2");
    lists.replaceInPlace(a);
    EXPECT_EQ(own.count(), 2);
    EXPECT_EQ(lists.ownTask("a")->title, "A2");

    MKTask s = makeTask("s", "S", now());
    s.projectId = QStringLiteral("p1");
    lists.upsertShared("p1", s);
    EXPECT_EQ(lists.sharedProjectHolding("s"), QString("p1"));
    s.projectId = QStringLiteral("p2");
    lists.moveShared("p1", "p2", s);
    EXPECT_EQ(shared.count(), 2) << "a move between projects is one publication";
    EXPECT_EQ(lists.sharedProjectHolding("s"), QString("p2"));
    // value() yields an empty list for a missing key too, so this holds whether the move drops the
    // p1 entry or leaves it empty.
    EXPECT_TRUE(lists.sharedProjectTasks().value("p1").isEmpty());

    lists.removeShared("p2", "s");
    lists.dropSharedProject("p3");
    EXPECT_EQ(shared.count(), 3) << "dropping a project never listed changes nothing";
    // heldTask() finds own and shared tasks alike: "s" was held only under a project and is gone
    // with it, while "a" is still found among the own tasks.
    EXPECT_FALSE(lists.heldTask("s"));
    EXPECT_EQ(lists.heldTask("a")->title, "A2");
    EXPECT_EQ(own.count(), 2);
}
