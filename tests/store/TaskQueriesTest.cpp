#include "Records.h"
#include "StoreTest.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// Berlin; now is Tuesday 10 March 2026, 10:00 local (UTC+1).
class TaskQueriesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        cloud->clock().set(utc(2026, 3, 10, 9));
    }

    // Due at noon local, `dayOffset` days from today.
    MKTask due(const QString& id, int dayOffset, std::optional<QString> dueTime = std::nullopt, qint64 sortOrder = 0)
    {
        MKTask t = makeTask(id, id, now());
        t.dueDate = utc(2026, 3, 10, 11).addSeconds(qint64(dayOffset) * 86400);
        t.dueTime = std::move(dueTime);
        t.sortOrder = sortOrder;
        return t;
    }

    // Makes an edit, lets it arrive and checks the badge against a count.
    static void badgeAfter(Session& s, const char* what, const std::function<void()>& edit, const std::function<int()>& counted)
    {
        SCOPED_TRACE(what);
        edit();
        settle();
        s.store->updateBadgeCount();
        EXPECT_EQ(s.center->badgeCount(), counted());
    }

    void putTask(const QString& uid, const MKTask& t) { put("mk_users/" + uid + "/tasks/" + t.id, t.toFirestoreData()); }
    void putShared(const QString& pid, const MKTask& t) { put("mk_shared_projects/" + pid + "/tasks/" + t.id, t.toFirestoreData()); }
};

} // namespace

TEST_F(TaskQueriesTest, TodayHoldsOpenTasksDueTodayOrEarlierInTimeOrder)
{
    Project hidden = makeProject("hidden", "Hidden", 0, now());
    hidden.hideFromToday = true;
    put("mk_users/ann/projects/hidden", hidden.toFirestoreData());

    MKTask done = due("done", 0, QStringLiteral("08:00"));
    done.isCompleted = true;
    MKTask hiddenTask = due("hiddenTask", 0, QStringLiteral("07:00"));
    hiddenTask.projectId = "hidden";
    for (const MKTask& t : {due("untimed3", 0, std::nullopt, 3), due("yesterday18", -1, QStringLiteral("18:00")),
                            due("today09", 0, QStringLiteral("09:00")), due("untimed1", -3, std::nullopt, 1),
                            due("sameTimeA", 0, QStringLiteral("12:00")), due("sameTimeB", -2, QStringLiteral("12:00")),
                            due("tomorrow", 1, QStringLiteral("06:00")), makeTask("undated", "undated", now()), done,
                            hiddenTask})
        putTask("ann", t);

    Session& ann = listening("ann");
    EXPECT_EQ(idsOf(ann.store->todayTasks()),
              QStringList({"today09", "sameTimeA", "sameTimeB", "yesterday18", "untimed1", "untimed3"}));
}

TEST_F(TaskQueriesTest, UpcomingCoversTheDaysAfterTodayInDayThenTimeOrder)
{
    Project hidden = makeProject("hidden", "Hidden", 0, now());
    hidden.hideFromToday = true;
    put("mk_users/ann/projects/hidden", hidden.toFirestoreData());
    MKTask hiddenTask = due("hiddenTask", 3);
    hiddenTask.projectId = "hidden";
    MKTask done = due("done", 2);
    done.isCompleted = true;
    for (const MKTask& t : {due("day14", 14), due("day15", 15), due("today", 0), due("dayAfter08", 2, QStringLiteral("08:00")),
                            due("tomorrowUntimed", 1, std::nullopt, 5), due("tomorrow2200", 1, QStringLiteral("22:00")),
                            due("tomorrowUntimedFirst", 1, std::nullopt, 1), hiddenTask, done})
        putTask("ann", t);

    Session& ann = listening("ann");
    EXPECT_EQ(idsOf(ann.store->upcomingTasks(14)),
              QStringList({"tomorrow2200", "tomorrowUntimedFirst", "tomorrowUntimed", "dayAfter08", "day14"}));
    EXPECT_TRUE(ann.store->upcomingTasks(0).isEmpty());
    EXPECT_TRUE(ann.store->upcomingTasks(-3).isEmpty());
    EXPECT_EQ(idsOf(ann.store->upcomingTasks(1)), QStringList({"tomorrow2200", "tomorrowUntimedFirst", "tomorrowUntimed"}));
}

TEST_F(TaskQueriesTest, UpcomingWindowEndsAtLocalMidnightAcrossTheClockChange)
{
    // Clocks go forward in Berlin on Sunday 29 March: the window of two days
    // from Friday covers Saturday and Sunday, not the first hour of Monday.
    cloud->clock().set(utc(2026, 3, 27, 9));
    MKTask sundayLate = makeTask("sundayLate", "s", now());
    sundayLate.dueDate = utc(2026, 3, 29, 21, 50); // 23:50 CEST
    MKTask mondayEarly = makeTask("mondayEarly", "m", now());
    mondayEarly.dueDate = utc(2026, 3, 29, 22, 10); // 00:10 CEST Monday
    putTask("ann", mondayEarly);
    putTask("ann", sundayLate);
    Session& ann = listening("ann");
    EXPECT_EQ(idsOf(ann.store->upcomingTasks(2)), QStringList({"sundayLate"}));
    EXPECT_EQ(idsOf(ann.store->upcomingTasks(3)), QStringList({"sundayLate", "mondayEarly"}));
}

TEST_F(TaskQueriesTest, ProjectListsTheInboxAndSharedRights)
{
    shareProjectWith("sp", "olga", "ann", SharingPermissions{true, false, false, false});
    shareProjectWith("secret", "olga", "ann", SharingPermissions{false, false, false, false});
    MKTask inboxDone = makeTask("inboxDone", "x", now());
    inboxDone.isCompleted = true;
    MKTask personal = makeTask("personal", "x", now());
    personal.projectId = "p1";
    MKTask inSharedInbox = makeTask("sharedNoProject", "x", now());
    putTask("ann", makeTask("inbox", "x", now()));
    putTask("ann", inboxDone);
    putTask("ann", personal);
    putShared("sp", inSharedInbox);
    putShared("sp", makeTask("sharedTask", "x", now()));
    putShared("secret", makeTask("hiddenTask", "x", now()));

    Session& ann = listening("ann");
    EXPECT_EQ(idsOf(ann.store->tasksForProject(std::nullopt)), QStringList({"inbox", "inboxDone"}));
    EXPECT_EQ(ann.store->taskCount(std::nullopt), 1);
    EXPECT_EQ(idsOf(ann.store->tasksForProject(QStringLiteral("p1"))), QStringList({"personal"}));
    EXPECT_EQ(idsOf(ann.store->tasksForProject(QStringLiteral("sp"))), QStringList({"sharedNoProject", "sharedTask"}));
    EXPECT_TRUE(ann.store->tasksForProject(QStringLiteral("secret")).isEmpty());
    EXPECT_TRUE(ann.store->tasksForProject(QStringLiteral("nowhere")).isEmpty());
}

TEST_F(TaskQueriesTest, AUnionCarriesEachIdOnceAndSearchLooksAtTitleAndNotes)
{
    shareProjectWith("sp", "olga", "ann", SharingPermissions::all());
    MKTask mine = makeTask("dup", "Quarterly report", now());
    mine.projectId = "sp";
    MKTask theirs = mine;
    theirs.updatedAt = now().addSeconds(5);
    theirs.title = "Quarterly report v2";
    MKTask withNotes = makeTask("notes", "Groceries", now());
    withNotes.notes = "remember the invoice";
    withNotes.isCompleted = true;
    putTask("ann", mine);
    putTask("ann", withNotes);
    putShared("sp", theirs);

    Session& ann = listening("ann");
    const QList<MKTask> all = ann.store->allTasksIncludingShared();
    ASSERT_EQ(idsOf(all), QStringList({"dup", "notes"}));
    EXPECT_EQ(all[0].title, QStringLiteral("Quarterly report v2"));
    EXPECT_EQ(idsOf(ann.store->searchTasks(QStringLiteral("INVOICE"))), QStringList({"notes"}));
    EXPECT_EQ(idsOf(ann.store->searchTasks(QStringLiteral("report V2"))), QStringList({"dup"}));
    EXPECT_TRUE(ann.store->searchTasks(QStringLiteral("missing")).isEmpty());
}

TEST_F(TaskQueriesTest, BadgeCountsOpenTasksDueTodayOrEarlierAfterEachDelivery)
{
    Project hidden = makeProject("hidden", "Hidden", 0, now());
    hidden.hideFromToday = true;
    put("mk_users/ann/projects/hidden", hidden.toFirestoreData());
    MKTask hiddenOverdue = due("hiddenOverdue", -2);
    hiddenOverdue.projectId = "hidden";
    MKTask done = due("done", 0);
    done.isCompleted = true;
    for (const MKTask& t : {due("overdue", -1), hiddenOverdue, due("today", 0), due("tomorrow", 1), done})
        putTask("ann", t);

    Session& ann = listening("ann");
    EXPECT_EQ(ann.center->badgeCount(), 3);

    putTask("ann", due("later", 0, QStringLiteral("23:00")));
    settle();
    EXPECT_EQ(ann.center->badgeCount(), 4);
}

// The badge is kept from change sets between deliveries: after every kind of
// edit, local or from another client, it must equal a count over the list.
TEST_F(TaskQueriesTest, TheKeptBadgeMatchesACountOverTheListAfterEveryEdit)
{
    for (int i = 0; i < 12; ++i)
        putTask("ann", due(QStringLiteral("t%1").arg(i), i % 4 - 2));
    Session& ann = listening("ann");
    Timestamp tomorrow = utc(2026, 3, 10, 23); // local midnight, UTC+1
    const auto counted = [&] {
        int n = 0;
        for (const MKTask& t : ann.store->tasks())
            n += !t.isCompleted && t.dueDate && *t.dueDate < tomorrow;
        return n;
    };
    ASSERT_EQ(ann.center->badgeCount(), counted());
    const auto taskOf = [&](const char* id) {
        for (const MKTask& t : ann.store->tasks())
            if (t.id == QLatin1String(id))
                return t;
        ADD_FAILURE() << id << " is not listed";
        return MKTask{};
    };

    const auto step = [&](const char* what, const std::function<void()>& edit) { badgeAfter(ann, what, edit, counted); };
    step("complete", [&] { ann.store->completeTask(taskOf("t0")); });
    step("reopen", [&] { ann.store->uncompleteTask(taskOf("t0")); });
    step("move a due date out", [&] {
        MKTask t = taskOf("t1");
        t.dueDate = utc(2026, 3, 20, 11);
        ann.store->updateTask(t, false);
    });
    step("move a due date in", [&] {
        MKTask t = taskOf("t3");
        t.dueDate = utc(2026, 3, 9, 11);
        ann.store->updateTask(t, false);
    });
    step("soft delete", [&] { ann.store->deleteTask(taskOf("t4")); });
    step("other client adds", [&] { putTask("ann", due("new", -5)); });
    step("other client completes", [&] {
        MKTask t = due("t5", 5 % 4 - 2);
        t.isCompleted = true;
        putTask("ann", t);
    });
    step("other client removes", [&] { remove("mk_users/ann/tasks/t6"); });
    step("bulk complete", [&] {
        ann.store->completeTasks({taskOf("t8"), taskOf("t9")});
    });
    step("a new day", [&] {
        cloud->clock().set(utc(2026, 3, 11, 9));
        tomorrow = utc(2026, 3, 11, 23);
    });
}

// With shared projects holding tasks the badge counts the merged tasks: each
// id once, as the preferred copy, whoever holds it.
TEST_F(TaskQueriesTest, TheBadgeCountsSharedTasksOnceAsTheMergeDoes)
{
    shareProjectWith("sp", "olga", "ann", SharingPermissions::all());
    shareProjectWith("sp2", "olga", "ann", SharingPermissions::all());
    for (int i = 0; i < 6; ++i)
        putTask("ann", due(QStringLiteral("own%1").arg(i), i % 3 - 1));
    MKTask mine = due("both", 3);
    mine.projectId = "sp";
    putTask("ann", mine);
    MKTask newer = due("both", -1); // the shared copy wins and is overdue
    newer.projectId = "sp";
    newer.updatedAt = now().addSeconds(5);
    putShared("sp", newer);
    putShared("sp", due("theirs", 0));
    MKTask older = due("theirs", 5); // same id in another project, older
    older.updatedAt = now().addSeconds(-5);
    putShared("sp2", older);
    Session& ann = listening("ann");
    const Timestamp tomorrow = utc(2026, 3, 10, 23);
    const auto counted = [&] {
        int n = 0;
        for (const MKTask& t : ann.store->allTasksIncludingShared())
            n += !t.isCompleted && t.dueDate && *t.dueDate < tomorrow;
        return n;
    };
    ASSERT_EQ(counted(), 6); // four own, "both" overdue, "theirs" today
    EXPECT_EQ(ann.center->badgeCount(), counted());

    const auto step = [&](const char* what, const std::function<void()>& edit) { badgeAfter(ann, what, edit, counted); };
    step("the shared copy completed", [&] {
        MKTask t = newer;
        t.isCompleted = true;
        t.updatedAt = now().addSeconds(10);
        putShared("sp", t);
    });
    step("the own copy newer again", [&] {
        MKTask t = mine;
        t.dueDate = utc(2026, 3, 10, 8);
        t.updatedAt = now().addSeconds(20);
        putTask("ann", t);
    });
    step("a newer copy in the second project", [&] {
        MKTask t = due("theirs", 7);
        t.updatedAt = now().addSeconds(30);
        putShared("sp2", t);
    });
    step("a shared task gone", [&] { remove("mk_shared_projects/sp/tasks/theirs"); });
    step("an own task completed", [&] {
        for (const MKTask& t : ann.store->tasks())
            if (t.id == QLatin1String("own0"))
                ann.store->completeTask(t);
    });
}
