/*
 * Checks what cleanupOldItems() removes: tasks completed, and tasks, projects and templates
 * deleted, more than a calendar week ago. The fixture fixes the clock and the matching cutoff, the
 * tests store records just before, on and after it, let a session listen, run the cleanup and
 * settle. They then compare the stored documents and, in most tests, the cleanup lines in the log.
 * Sharing rights and a clock set wrong are covered as well.
 */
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
        // Noon on 24 March is still winter time and noon on 31 March is summer time, so the two
        // are 604,800 - 3,600 = 601,200 seconds apart.
        cutoff = berlin(2026, 3, 24, 12);
    }

    MKTask completedAt(const QString& id, std::optional<Timestamp> at)
    {
        // Made at now() whatever the completion time, so the stored records carry the current
        // time. The purge counts from the newest stored time when the clock is later, and so it
        // arrives at the fixture's cutoff.
        MKTask t = makeTask(id, id, now());
        t.isCompleted = true;
        t.completedAt = at;
        return t;
    }

    QStringList cleanupLines()
    {
        QStringList out;
        // Asks for the whole ring, so that other log entries cannot push a cleanup line out of the
        // result. The order of the snapshot is kept, and the tests compare it.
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
    // Exactly on the cutoff is not yet old, while one second earlier is.
    putTask("mk_users/ann/tasks/at", completedAt("at", cutoff));
    putTask("mk_users/ann/tasks/before", completedAt("before", cutoff.addSeconds(-1)));
    // 601,200 + 1,800 = 603,000 seconds old. A purge that subtracted a fixed 604,800 seconds would
    // keep this task.
    putTask("mk_users/ann/tasks/dst", completedAt("dst", cutoff.addSeconds(-1800)));
    // Completed without a date: its age is unknown, so it must stay.
    putTask("mk_users/ann/tasks/nodate", completedAt("nodate", std::nullopt));
    // Months old but never completed: the age of an open task does not count.
    MKTask open = makeTask("open", "open", berlin(2026, 1, 1));
    putTask("mk_users/ann/tasks/open", open);
    // Not completed, so it can go only by its deletion time. The copy "trash2" below was deleted
    // exactly on the cutoff and stays.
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
    // The 2 are "before" and "dst", the 1 is "trash1".
    EXPECT_EQ(cleanupLines(), QStringList({"cleanup: 2 completed personal tasks older than 7d",
                                           "cleanup: 1 soft-deleted tasks older than 7d"}));
}

// With nothing to remove, no line is logged at all, not even one with a count of zero.
TEST_F(PurgeTest, NothingOldLogsNothing)
{
    putTask("mk_users/ann/tasks/at", completedAt("at", cutoff));
    Session& ann = listening("ann");
    ann.store->cleanupOldItems();
    settle();
    EXPECT_TRUE(cleanupLines().isEmpty());
}

// Ann may do everything in the project, yet her cleanup leaves its old task alone. The same
// document then goes when olga, the owner, runs hers.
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
    // Ann lacks the third of the four rights, and the refusal checked below follows from it.
    shareProject("sp", {{"ann", SharingPermissions{true, true, false, true}}});
    TaskTemplate shared = mine;
    shared.id = "t2";
    // The template lies in ann's own collection but belongs to the shared project, so that
    // project's rights decide whether it may be deleted.
    shared.projectId = QString("sp");
    put("mk_users/ann/templates/t2", shared.toFirestoreData());
    Session& ann = listening("ann");

    ann.store->cleanupOldItems();
    settle();
    EXPECT_FALSE(stored("mk_users/ann/projects/p1"));
    EXPECT_FALSE(stored("mk_users/ann/templates/t1"));
    EXPECT_TRUE(stored("mk_users/ann/templates/t2"));
    EXPECT_EQ(ann.store->permissionError(), QString("You don't have permission to delete this shared template."));
    // The line counts the templates found to be old, so it says 2 although t2 was refused and
    // stays.
    EXPECT_EQ(cleanupLines(), QStringList({"cleanup: 3 completed personal tasks older than 7d",
                                           "cleanup: 1 soft-deleted projects older than 7d",
                                           "cleanup: 2 soft-deleted templates older than 7d"}));
}

// A launch with the clock set wrong: the week is counted from the newest
// time the records carry when the clock is later, so a clock days or a year
// ahead removes nothing deleted or completed within a week of the last use,
// and putting it right afterwards finds it all still there. Which record
// carries that newest time does not matter; a clock set back removes
// nothing recent either.
TEST_F(PurgeTest, AClockSetWrongNeverPurgesWhatIsLessThanAWeekOld)
{
    // Taken before the clock is moved. Every time in the rounds is reckoned from it, so a wrong
    // clock cannot leak into the records.
    const Timestamp used = now();
    struct Case {
        const char* name;
        // Days added to the time of last use; negative sets the clock back.
        qint64 clockDays;
        // Where the newest time lives: "task", "deletedTask", "project" or "template".
        const char* newest;
    };
    const Case cases[] = {
        {"8 days ahead, newest a task", 8, "task"},
        {"30 days ahead, newest a deleted task", 30, "deletedTask"},
        {"a year ahead, newest a project", 365, "project"},
        {"8 days ahead, newest a template", 8, "template"},
        {"30 days back", -30, "task"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one cloud, so each gets its own user, u0 to u4, and sees none of the
        // others' records.
        const QString u = QStringLiteral("u%1").arg(round++);
        const QString root = "mk_users/" + u;
        const Timestamp older = used.addSeconds(-86'400 * 6);
        // Everything but the newest record is from a day or more before it.
        const Timestamp stamp = used.addSeconds(-86'400);
        const auto trashed = [&](const QString& id, Timestamp at) {
            MKTask t = makeTask(id, id, stamp);
            // Set explicitly, so that for "fresh" the deletion time is the one newest time the
            // record carries.
            t.updatedAt = stamp;
            t.isDeleted = true;
            t.deletedAt = at;
            putTask(root + "/tasks/" + id, t);
        };
        trashed("recent", stamp);
        trashed("sixDays", older);
        trashed("eightDays", used.addSeconds(-86'400 * 8));
        MKTask done = makeTask("done", "done", stamp);
        done.updatedAt = stamp;
        done.isCompleted = true;
        done.completedAt = used.addSeconds(-86'400 * 3);
        putTask(root + "/tasks/done", done);
        Project p = makeProject("p", "P", 0, stamp);
        p.updatedAt = stamp;
        p.isDeleted = true;
        p.deletedAt = older;
        TaskTemplate tpl = makeTemplate("t", "T", 0, stamp);
        tpl.updatedAt = stamp;
        tpl.isDeleted = true;
        tpl.deletedAt = older;
        const QString newest = QString::fromLatin1(c.newest);
        if (newest == "task") {
            MKTask t = makeTask("fresh", "fresh", used);
            t.updatedAt = used;
            putTask(root + "/tasks/fresh", t);
        } else if (newest == "deletedTask") {
            trashed("fresh", used);
        } else if (newest == "project") {
            p.updatedAt = used;
        } else {
            tpl.updatedAt = used;
        }
        put(root + "/projects/p", p.toFirestoreData());
        put(root + "/templates/t", tpl.toFirestoreData());

        // With the clock 8 days ahead, a week counted from the clock would end one day after the
        // last use and take everything deleted here. Counted from the newest record it ends 7 days
        // before that use: "sixDays" stays and "eightDays" goes.
        cloud->clock().set(used.addSeconds(86'400 * c.clockDays));
        Session& s = listening(u);
        s.store->cleanupOldItems();
        settle();
        EXPECT_TRUE(stored(root + "/tasks/recent"));
        EXPECT_TRUE(stored(root + "/tasks/sixDays"));
        EXPECT_TRUE(stored(root + "/tasks/done"));
        EXPECT_TRUE(stored(root + "/projects/p"));
        EXPECT_TRUE(stored(root + "/templates/t"));
        // With the clock 30 days back the week ends 37 days before the last use, so "eightDays" is
        // not old yet and nothing is asked of it.
        if (c.clockDays > 0) {
            EXPECT_FALSE(stored(root + "/tasks/eightDays")) << "a week before the newest time is still old";
        }

        // The clock put right: what stayed is still there, as it should be.
        cloud->clock().set(used);
        s.store->cleanupOldItems();
        settle();
        EXPECT_TRUE(stored(root + "/tasks/sixDays"));
        EXPECT_TRUE(stored(root + "/projects/p"));
        EXPECT_TRUE(stored(root + "/templates/t"));
    }
}
