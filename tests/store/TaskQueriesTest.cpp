#include "Records.h"
#include "StoreTest.h"
#include "support/TestTime.h"

#include "cloud/docdb/WriteBatch.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "store/TaskQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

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
    static void badgeAfter(Session& s, const char* what, const std::function<void()>& edit,
                           const std::function<int()>& counted)
    {
        SCOPED_TRACE(what);
        edit();
        settle();
        s.store->updateBadgeCount();
        EXPECT_EQ(s.center->badgeCount(), counted());
    }

    void putTask(const QString& uid, const MKTask& t)
    {
        put("mk_users/" + uid + "/tasks/" + t.id, t.toFirestoreData());
    }
    // Another client's writes of several documents, which arrive as one
    // delivery: the tasks written, and the tasks whose documents go.
    void putBatch(const QString& uid, const QList<MKTask>& written, const QList<MKTask>& gone)
    {
        docdb::WriteBatch batch = cloud->admin().batch();
        for (const MKTask& t : written)
            batch.set(cloud->admin().document("mk_users/" + uid + "/tasks/" + t.id), t.toFirestoreData());
        for (const MKTask& t : gone)
            batch.deleteDocument(cloud->admin().document("mk_users/" + uid + "/tasks/" + t.id));
        const auto status = QCoro::waitFor(batch.commit());
        ASSERT_FALSE(status) << status->toString().toStdString();
    }
    // One random edit of Ann's tasks: made here ahead of the database or
    // written by another client, a task at a time or a batch of them.
    template <class Pick, class Fresh, class Vary>
    void editAtRandom(Session& ann, Pick& pick, Fresh& fresh, Vary& randomTask, int& created)
    {
        const QList<MKTask> own = ann.store->tasks();
        const MKTask some = own.isEmpty() ? fresh() : own[pick(own.size())];
        switch (pick(8)) {
        case 0: ann.store->addTask(fresh(), true); break;
        case 1: ann.store->deleteTask(some); break;
        case 2: putTask("ann", pick(2) ? randomTask(some) : fresh()); break;
        case 3: remove("mk_users/ann/tasks/" + some.id); break;
        case 4: {
            // Enough new tasks that the lists take them in one merging pass.
            QList<MKTask> written;
            QList<MKTask> gone;
            for (int k = 9 + pick(4); k > 0; --k)
                written << fresh();
            for (int k = pick(3); k > 0 && !own.isEmpty(); --k) {
                written << randomTask(own[pick(own.size())]);
                gone << own[pick(own.size())];
            }
            putBatch("ann", written, gone);
            break;
        }
        case 5:
            putCopy("ann", QStringLiteral("%1copy%2").arg(QChar(u'a' + pick(26))).arg(created++), randomTask(some));
            break;
        default: ann.store->updateTask(randomTask(some), false); break;
        }
    }
    // A second document that makes the task, under an id of its own.
    void putCopy(const QString& uid, const QString& docId, const MKTask& t)
    {
        put("mk_users/" + uid + "/tasks/" + docId, t.toFirestoreData());
    }
    void putShared(const QString& pid, const MKTask& t)
    {
        put("mk_shared_projects/" + pid + "/tasks/" + t.id, t.toFirestoreData());
    }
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
    for (const MKTask& t :
         {due("untimed3", 0, std::nullopt, 3), due("yesterday18", -1, QStringLiteral("18:00")),
          due("today09", 0, QStringLiteral("09:00")), due("untimed1", -3, std::nullopt, 1),
          due("sameTimeA", 0, QStringLiteral("12:00")), due("sameTimeB", -2, QStringLiteral("12:00")),
          due("tomorrow", 1, QStringLiteral("06:00")), makeTask("undated", "undated", now()), done, hiddenTask})
        putTask("ann", t);

    Session& ann = listening("ann");
    EXPECT_EQ(idsOf(ann.store->parts().queries.todayTasks()),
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
    for (const MKTask& t :
         {due("day14", 14), due("day15", 15), due("today", 0), due("dayAfter08", 2, QStringLiteral("08:00")),
          due("tomorrowUntimed", 1, std::nullopt, 5), due("tomorrow2200", 1, QStringLiteral("22:00")),
          due("tomorrowUntimedFirst", 1, std::nullopt, 1), hiddenTask, done})
        putTask("ann", t);

    Session& ann = listening("ann");
    EXPECT_EQ(idsOf(ann.store->parts().queries.upcomingTasks(14)),
              QStringList({"tomorrow2200", "tomorrowUntimedFirst", "tomorrowUntimed", "dayAfter08", "day14"}));
    EXPECT_TRUE(ann.store->parts().queries.upcomingTasks(0).isEmpty());
    EXPECT_TRUE(ann.store->parts().queries.upcomingTasks(-3).isEmpty());
    EXPECT_EQ(idsOf(ann.store->parts().queries.upcomingTasks(1)),
              QStringList({"tomorrow2200", "tomorrowUntimedFirst", "tomorrowUntimed"}));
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
    EXPECT_EQ(idsOf(ann.store->parts().queries.upcomingTasks(2)), QStringList({"sundayLate"}));
    EXPECT_EQ(idsOf(ann.store->parts().queries.upcomingTasks(3)), QStringList({"sundayLate", "mondayEarly"}));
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
    EXPECT_EQ(idsOf(ann.store->parts().queries.searchTasks(QStringLiteral("INVOICE"))), QStringList({"notes"}));
    EXPECT_EQ(idsOf(ann.store->parts().queries.searchTasks(QStringLiteral("report V2"))), QStringList({"dup"}));
    EXPECT_TRUE(ann.store->parts().queries.searchTasks(QStringLiteral("missing")).isEmpty());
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

    const auto step = [&](const char* what, const std::function<void()>& edit) {
        badgeAfter(ann, what, edit, counted);
    };
    step("complete", [&] { ann.store->parts().completion.completeTask(taskOf("t0")); });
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
    step("bulk complete", [&] { ann.store->completeTasks({taskOf("t8"), taskOf("t9")}); });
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

    const auto step = [&](const char* what, const std::function<void()>& edit) {
        badgeAfter(ann, what, edit, counted);
    };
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
                ann.store->parts().completion.completeTask(t);
    });
}

// Random edits, ahead of the database and from another client, with the
// lists by day asked after some of them (so several edits may land between
// two questions): each answer must equal a fresh pass over the published
// tasks with a plain stable sort. Times include shapes other than "HH:mm"
// and sortOrders at the ends of their range.
TEST_F(TaskQueriesTest, TheListsByDayFollowEveryEditAsAFreshPassDoes)
{
    Project hidden = makeProject("hidden", "Hidden", 0, now());
    hidden.hideFromToday = true;
    put("mk_users/ann/projects/hidden", hidden.toFirestoreData());
    std::mt19937 rng(17);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QStringList times = {"09:00", "09:00", "23:59", "00:00", "12:30", "9:30", "12:00:00"};
    const QList<qint64> orders = {
        0, 1, 1, -5, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), 1'000'000'000'000};
    int created = 0;
    // Odd shapes only in the last steps: one of them sends a whole list down
    // the comparing path.
    bool oddTimes = false;
    const auto randomTask = [&](MKTask t) {
        t.dueDate = pick(8) == 0
                        ? std::nullopt
                        : std::optional(utc(2026, 3, 10, 11).addSeconds(qint64(pick(20) - 4) * 86400 + pick(3) * 3600));
        t.dueTime = pick(3) == 0 ? std::nullopt : std::optional(times[pick(times.size() - (oddTimes ? 0 : 2))]);
        t.sortOrder = orders[pick(orders.size())];
        t.isCompleted = pick(6) == 0;
        t.projectId = pick(5) == 0 ? std::optional<QString>("hidden") : std::nullopt;
        return t;
    };
    const auto fresh = [&] {
        return randomTask(makeTask(QStringLiteral("%1%2").arg(QChar(u'a' + pick(26))).arg(created++), "x", now()));
    };
    // Enough that a delivery of a dozen changes is patched into the lists.
    for (int i = 0; i < 80; ++i)
        putTask("ann", fresh());
    Session& ann = listening("ann");

    const Timestamp tomorrow = utc(2026, 3, 10, 23);
    const auto byTime = [](const MKTask* a, const MKTask* b) {
        if (a->dueTime.has_value() != b->dueTime.has_value())
            return a->dueTime.has_value();
        return a->dueTime ? *a->dueTime < *b->dueTime : a->sortOrder < b->sortOrder;
    };
    const auto expected = [&](bool today) {
        std::vector<const MKTask*> kept;
        for (const MKTask& t : ann.store->tasks())
            if (!t.isDeleted && !t.isCompleted && t.dueDate && t.projectId != "hidden" &&
                (today ? *t.dueDate < tomorrow
                       : !(*t.dueDate < tomorrow) && *t.dueDate < tomorrow.addSeconds(14 * 86400)))
                kept.push_back(&t);
        const auto day = [&](const MKTask* t) {
            return today ? 0 : (t->dueDate->micros - tomorrow.micros) / 86'400'000'000;
        };
        std::stable_sort(kept.begin(), kept.end(), [&](const MKTask* a, const MKTask* b) {
            return day(a) != day(b) ? day(a) < day(b) : byTime(a, b);
        });
        QStringList ids;
        for (const MKTask* t : kept)
            ids << t->id;
        return ids;
    };

    for (int step = 0; step < 150; ++step) {
        oddTimes = step >= 110;
        editAtRandom(ann, pick, fresh, randomTask, created);
        // Asked ahead of the database, and again once the delivery placed
        // the edit; or only once after several edits landed.
        for (const bool settled : {false, true}) {
            if (settled && pick(3))
                settle();
            if (pick(2))
                continue;
            SCOPED_TRACE(QStringLiteral("step %1, %2").arg(step).arg(settled ? "settled" : "ahead").toStdString());
            EXPECT_EQ(idsOf(ann.store->parts().queries.todayTasks()), expected(true));
            // The count the statistics show, which does not order the list.
            EXPECT_EQ(ann.store->parts().queries.todayTaskCount(), expected(true).size());
            EXPECT_EQ(idsOf(ann.store->parts().queries.upcomingTasks(14)), expected(false));
        }
        if (HasFailure())
            break;
    }
}

// Two documents hold the same task; when the first goes, the task moves to
// the place of the other, and the lists by day must read it there.
TEST_F(TaskQueriesTest, ATaskThatMovesInTheListIsListedByDayFromItsNewPlace)
{
    const MKTask copy = due("dup", 0, std::nullopt, 5);
    put("mk_users/ann/tasks/k1", copy.toFirestoreData());
    put("mk_users/ann/tasks/z9", copy.toFirestoreData());
    putTask("ann", due("n", 0, QStringLiteral("10:00")));
    for (int i = 0; i < 6; ++i)
        putTask("ann", makeTask(QStringLiteral("r%1").arg(i), "filler", now()));
    Session& ann = listening("ann");
    ASSERT_EQ(idsOf(ann.store->tasks()).mid(0, 2), QStringList({"dup", "n"}));
    EXPECT_EQ(idsOf(ann.store->parts().queries.todayTasks()), QStringList({"n", "dup"}));
    remove("mk_users/ann/tasks/k1");
    settle();
    ASSERT_EQ(idsOf(ann.store->tasks()).mid(0, 1), QStringList({"n"}));
    EXPECT_EQ(idsOf(ann.store->parts().queries.todayTasks()), QStringList({"n", "dup"}));
    EXPECT_EQ(ann.store->parts().queries.todayTaskCount(), 2);
}

// Random edits moving tasks between projects, completing, deleting and
// adding them, ahead of the database and from another client: a project's
// tasks and open count must equal a fresh pass over the published tasks.
TEST_F(TaskQueriesTest, AProjectsTasksAndCountFollowEveryEditAsAFreshPassDoes)
{
    std::mt19937 rng(29);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QList<std::optional<QString>> projects = {std::nullopt, QStringLiteral("p1"), QStringLiteral("p2"),
                                                    QStringLiteral("p3")};
    int created = 0;
    const auto randomTask = [&](MKTask t) {
        t.projectId = projects[pick(projects.size())];
        t.isCompleted = pick(4) == 0;
        return t;
    };
    const auto fresh = [&] {
        return randomTask(makeTask(QStringLiteral("%1%2").arg(QChar(u'a' + pick(26))).arg(created++), "x", now()));
    };
    // Enough that a delivery of a dozen changes is patched into the lists.
    for (int i = 0; i < 80; ++i)
        putTask("ann", fresh());
    Session& ann = listening("ann");

    for (int step = 0; step < 150; ++step) {
        editAtRandom(ann, pick, fresh, randomTask, created);
        for (const bool settled : {false, true}) {
            if (settled && pick(3))
                settle();
            if (pick(2))
                continue;
            SCOPED_TRACE(QStringLiteral("step %1, %2").arg(step).arg(settled ? "settled" : "ahead").toStdString());
            for (const std::optional<QString>& p : projects) {
                QStringList ids;
                int open = 0;
                for (const MKTask& t : ann.store->tasks())
                    if (!t.isDeleted && t.projectId == p) {
                        ids << t.id;
                        open += t.isCompleted ? 0 : 1;
                    }
                EXPECT_EQ(idsOf(ann.store->tasksForProject(p)), ids) << p.value_or("no project").toStdString();
                EXPECT_EQ(ann.store->taskCount(p), open) << p.value_or("no project").toStdString();
            }
        }
        if (HasFailure())
            break;
    }
}
