#include "WriteTest.h"

using namespace mk;
using namespace mk::test;

namespace {

class PurgeTest : public WriteTest {
protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        // A week after the spring DST change: seven calendar days back is
        // one hour less than 604,800 seconds.
        cloud->clock().set(berlin(2026, 3, 31, 12));
        cutoff = berlin(2026, 3, 24, 12);
    }

    MKTask completedAt(const QString& id, std::optional<Timestamp> at)
    {
        MKTask t = makeTask(id, id, now());
        t.isCompleted = true;
        t.completedAt = at;
        return t;
    }

    QStringList cleanupLines()
    {
        QStringList out;
        for (const DiagnosticLogEntry& e : log->ringSnapshotNewest(DiagnosticLog::kRingCapacity))
            if (e.msg.startsWith("cleanup: "))
                out.append(e.msg);
        return out;
    }

    Timestamp cutoff;
};

} // namespace

TEST_F(PurgeTest, CompletedTasksGoStrictlyBeforeTheCalendarCutoff)
{
    putTask("mk_users/ann/tasks/at", completedAt("at", cutoff));
    putTask("mk_users/ann/tasks/before", completedAt("before", cutoff.addSeconds(-1)));
    putTask("mk_users/ann/tasks/dst", completedAt("dst", cutoff.addSeconds(-1800)));
    putTask("mk_users/ann/tasks/nodate", completedAt("nodate", std::nullopt));
    MKTask open = makeTask("open", "open", berlin(2026, 1, 1));
    putTask("mk_users/ann/tasks/open", open);
    MKTask trashedOpen = makeTask("trash1", "t", now());
    trashedOpen.isDeleted = true;
    trashedOpen.deletedAt = cutoff.addSeconds(-1);
    putTask("mk_users/ann/tasks/trash1", trashedOpen);
    MKTask trashedRecent = trashedOpen;
    trashedRecent.id = "trash2";
    trashedRecent.deletedAt = cutoff;
    putTask("mk_users/ann/tasks/trash2", trashedRecent);
    Session& ann = listening("ann");

    ann.store->cleanupOldItems();
    settle();
    EXPECT_TRUE(stored("mk_users/ann/tasks/at"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/before"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/dst")) << "within 604,800 s but before the calendar cutoff";
    EXPECT_TRUE(stored("mk_users/ann/tasks/nodate"));
    EXPECT_TRUE(stored("mk_users/ann/tasks/open"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/trash1"));
    EXPECT_TRUE(stored("mk_users/ann/tasks/trash2"));
    EXPECT_EQ(cleanupLines(), QStringList({"cleanup: 2 completed personal tasks older than 7d",
                                           "cleanup: 1 soft-deleted tasks older than 7d"}));
}

TEST_F(PurgeTest, NothingOldLogsNothing)
{
    putTask("mk_users/ann/tasks/at", completedAt("at", cutoff));
    Session& ann = listening("ann");
    ann.store->cleanupOldItems();
    settle();
    EXPECT_TRUE(cleanupLines().isEmpty());
}

TEST_F(PurgeTest, OnlyTheOwnerPurgesASharedProjectsCompletedTasks)
{
    shareProject("sp", {{"ann", SharingPermissions::all()}});
    MKTask old = completedAt("s1", cutoff.addSeconds(-1));
    old.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/s1", old);
    Session& ann = listening("ann");
    ann.store->cleanupOldItems();
    settle();
    EXPECT_TRUE(stored("mk_shared_projects/sp/tasks/s1"));

    Session& olga = listening("olga");
    olga.store->cleanupOldItems();
    settle();
    EXPECT_FALSE(stored("mk_shared_projects/sp/tasks/s1"));
    EXPECT_TRUE(cleanupLines().contains("cleanup: 1 completed shared tasks in project <redacted>"));
}

TEST_F(PurgeTest, OldProjectsAndTemplatesLeaveRecentlyDeleted)
{
    for (int i = 0; i < 3; ++i)
        putTask(QString("mk_users/ann/tasks/c%1").arg(i), completedAt(QString("c%1").arg(i), cutoff.addSeconds(-60)));
    Project p = makeProject("p1", "Old", 0, now());
    p.isDeleted = true;
    p.deletedAt = cutoff.addSeconds(-1);
    put("mk_users/ann/projects/p1", p.toFirestoreData());
    TaskTemplate mine = makeTemplate("t1", "Mine", 0, now());
    mine.isDeleted = true;
    mine.deletedAt = cutoff.addSeconds(-1);
    put("mk_users/ann/templates/t1", mine.toFirestoreData());
    shareProject("sp", {{"ann", SharingPermissions{true, true, false, true}}});
    TaskTemplate shared = mine;
    shared.id = "t2";
    shared.projectId = QString("sp");
    put("mk_users/ann/templates/t2", shared.toFirestoreData());
    Session& ann = listening("ann");

    ann.store->cleanupOldItems();
    settle();
    EXPECT_FALSE(stored("mk_users/ann/projects/p1"));
    EXPECT_FALSE(stored("mk_users/ann/templates/t1"));
    EXPECT_TRUE(stored("mk_users/ann/templates/t2"));
    EXPECT_EQ(ann.store->permissionError(), QString("You don't have permission to delete this shared template."));
    EXPECT_EQ(cleanupLines(), QStringList({"cleanup: 3 completed personal tasks older than 7d",
                                           "cleanup: 1 soft-deleted projects older than 7d",
                                           "cleanup: 2 soft-deleted templates older than 7d"}));
}
