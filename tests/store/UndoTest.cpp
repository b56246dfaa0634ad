/*
 * Exercises undo through a whole store: actions on tasks, projects and templates push entries, and
 * undoing them has to show both in the published lists and in the stored documents. Most tests
 * first swap the session's dismissal timers for manual ones, so entries expire when the test
 * advances the clock and not while it runs. The entry list changes at once, whereas stored
 * documents are checked after settle(), which lets the writes finish.
 */
#include "WriteTest.h"
#include "store/UndoStack.h"

using namespace mk;
using namespace mk::test;
using namespace std::chrono_literals;

namespace {

class UndoTest : public WriteTest {
protected:
    // A store whose dismissal timers run on virtual time.
    Session& withVirtualTimers(Session& s)
    {
        // The store becomes the owner of the timers; the raw pointer is taken before the move and
        // is good for as long as the store keeps them.
        auto timers = std::make_unique<ManualUndoDismissalTimers>();
        clock = timers.get();
        s.store->setUndoDismissalTimers(std::move(timers));
        return s;
    }

    QStringList messages(const Session& s)
    {
        QStringList out;
        for (const UndoAction& a : s.store->undoActions())
            out.append(a.message());
        return out;
    }

    ManualUndoDismissalTimers* clock = nullptr;
};

} // namespace

TEST_F(UndoTest, EachEntryLeavesFiveSecondsAfterItsOwnPush)
{
    for (const char* id : {"a", "b", "c"})
        putTask(QString("mk_users/ann/tasks/") + id, makeTask(id, id, now()));
    Session& ann = withVirtualTimers(listening("ann"));

    // "a" is pushed at 0 s, "b" at 2 s and "c" at 4 s, so their dismissals fall due at 5 s, 7 s
    // and 9 s.
    ann.store->deleteTaskWithUndo(*find(ann.store->tasks(), "a"));
    clock->advance(2s);
    ann.store->completeTaskWithUndo(*find(ann.store->tasks(), "b"));
    clock->advance(2s);
    ann.store->deleteTaskWithUndo(*find(ann.store->tasks(), "c"));
    EXPECT_EQ(messages(ann), QStringList({"Task deleted", "Task completed", "Task deleted"}));
    EXPECT_EQ(ann.store->parts().undo.pendingDismissals().size(), 3);

    // Takes back the newest entry, "c", together with its pending dismissal; the timers of "a" and
    // "b" run on unchanged.
    ann.store->undoLastAction();
    EXPECT_EQ(ann.store->undoActions().size(), 2);
    EXPECT_EQ(ann.store->parts().undo.pendingDismissals().size(), 2);

    // From 4 s this goes to 4.999 s, one step short of the end of "a"; the next millisecond
    // removes it, and 2 s later, at 7 s, "b" goes too.
    clock->advance(999ms);
    EXPECT_EQ(ann.store->undoActions().size(), 2);
    clock->advance(1ms);
    EXPECT_EQ(messages(ann), QStringList({"Task completed"}));
    clock->advance(2s);
    EXPECT_TRUE(ann.store->undoActions().isEmpty());
    EXPECT_TRUE(ann.store->parts().undo.pendingDismissals().isEmpty());
    EXPECT_EQ(clock->pendingCount(), 0u);
    settle();
    EXPECT_TRUE(storedTask("mk_users/ann/tasks/a")->isDeleted) << "dismissal does not undo";
    EXPECT_FALSE(storedTask("mk_users/ann/tasks/c")->isDeleted) << "undo restored the last one";
}

TEST_F(UndoTest, UndoWithAnEmptyQueueDoesNothing)
{
    Session& ann = withVirtualTimers(listening("ann"));
    ann.store->undoLastAction();
    ann.store->undoAllActions();
    EXPECT_TRUE(ann.store->undoActions().isEmpty());
}

TEST_F(UndoTest, UndoAllRestoresAndReopensInPushOrder)
{
    cloud->clock().set(berlin(2026, 3, 10, 12));
    putTask("mk_users/ann/tasks/d", makeTask("d", "Deleted", now()));
    // Completing a recurring task creates a follow-up, so undoing has to reopen this one and also
    // take the follow-up away; that is the one deleted task left at the end.
    MKTask daily = makeTask("r", "Daily", now());
    daily.dueDate = berlin(2026, 3, 10, 9);
    daily.recurringRule = RecurringRule{};
    putTask("mk_users/ann/tasks/r", daily);
    Session& ann = withVirtualTimers(listening("ann"));

    ann.store->deleteTaskWithUndo(*find(ann.store->tasks(), "d"));
    ann.store->completeTaskWithUndo(*find(ann.store->tasks(), "r"));
    // Both actions are written out before they are undone, so the undo works against stored
    // results.
    settle();
    ann.store->undoAllActions();
    EXPECT_TRUE(ann.store->undoActions().isEmpty());
    EXPECT_TRUE(ann.store->parts().undo.pendingDismissals().isEmpty());
    EXPECT_EQ(clock->pendingCount(), 0u);
    settle();
    EXPECT_FALSE(storedTask("mk_users/ann/tasks/d")->isDeleted);
    EXPECT_FALSE(storedTask("mk_users/ann/tasks/r")->isCompleted);
    EXPECT_EQ(ann.store->deletedTasks().size(), 1) << "only the follow-up of the undone completion";
}

TEST_F(UndoTest, BulkDeleteIsOneEntryAndUndoWritesEveryTaskBackWithoutCounting)
{
    for (const char* id : {"a", "b", "c"})
        putTask(QString("mk_users/ann/tasks/") + id, makeTask(id, id, now()));
    Session& ann = withVirtualTimers(listening("ann"));
    ann.store->bulkDeleteWithUndo(ann.store->tasks());
    ASSERT_EQ(ann.store->undoActions().size(), 1);
    // A copy, because the entry is still examined after the list it came from may change. The
    // first task of the bulk sits in `task` and the others in `extraTasks`.
    const UndoAction entry = ann.store->undoActions()[0];
    EXPECT_EQ(entry.message(), QString("3 tasks deleted"));
    EXPECT_EQ(entry.task->id, QString("a"));
    EXPECT_EQ(idsOf(entry.extraTasks), QStringList({"b", "c"}));
    settle();
    EXPECT_EQ(ann.store->deletedTasks().size(), 3);

    ann.store->undoLastAction();
    settle();
    EXPECT_EQ(idsOf(ann.store->tasks()), QStringList({"a", "b", "c"}));
    const auto stats = stored("mk_users/ann/profile/stats");
    // A missing document, a missing counter and a zero all pass; a restore that counted its tasks
    // as newly created would not.
    EXPECT_TRUE(!stats || !stats->contains("totalTasksCreated") || *stats->value("totalTasksCreated")->asInt() == 0);

    // The earlier undo emptied the list, so an entry here could come from nothing but this call. A
    // bulk of one then reads like a plain delete.
    ann.store->bulkDeleteWithUndo({});
    EXPECT_TRUE(ann.store->undoActions().isEmpty());
    ann.store->bulkDeleteWithUndo({*find(ann.store->tasks(), "a")});
    EXPECT_EQ(messages(ann), QStringList({"Task deleted"}));
}

TEST_F(UndoTest, ARefusedActionPushesNoEntry)
{
    shareProject("sp", {{"ann", SharingPermissions::viewOnly()}});
    MKTask t = makeTask("t1", "Shared", now());
    t.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/t1", t);
    Session& ann = withVirtualTimers(listening("ann"));

    // The task is passed in directly and not looked up in the store, so each call reaches the
    // permission check of a view-only member with a complete record.
    ann.store->completeTaskWithUndo(t);
    ann.store->deleteTaskWithUndo(t);
    ann.store->bulkDeleteWithUndo({t});
    EXPECT_TRUE(ann.store->undoActions().isEmpty());
    EXPECT_EQ(clock->pendingCount(), 0u);
    MKTask done = t;
    done.isCompleted = true;
    ann.store->completeTaskWithUndo(done);
    EXPECT_TRUE(ann.store->undoActions().isEmpty()) << "completing a completed task is not an action";
}

TEST_F(UndoTest, ProjectAndTemplateSoftDeletesUndoByWritingTheOldRecordBack)
{
    Project p = makeProject("p1", "Garden", 0, now());
    put("mk_users/ann/projects/p1", p.toFirestoreData());
    TaskTemplate t = makeTemplate("t1", "Trip", 0, now());
    put("mk_users/ann/templates/t1", t.toFirestoreData());
    Session& ann = withVirtualTimers(listening("ann"));

    ann.store->softDeleteProjectWithUndo(ann.store->projects()[0]);
    ann.store->softDeleteTemplateWithUndo(ann.store->templates()[0]);
    EXPECT_EQ(messages(ann), QStringList({"Project deleted", "Template deleted"}));
    settle();
    EXPECT_EQ(idsOf(ann.store->deletedProjects()), QStringList({"p1"}));
    EXPECT_EQ(idsOf(ann.store->deletedTemplates()), QStringList({"t1"}));

    ann.store->undoAllActions();
    settle();
    EXPECT_EQ(idsOf(ann.store->projects()), QStringList({"p1"}));
    EXPECT_EQ(idsOf(ann.store->templates()), QStringList({"t1"}));
    // The old record had no `deletedAt`, so the field must be gone again and not merely hold null.
    EXPECT_FALSE(stored("mk_users/ann/projects/p1")->contains("deletedAt"));
}

TEST_F(UndoTest, ReplacingTheTimersDropsPendingDismissals)
{
    putTask("mk_users/ann/tasks/a", makeTask("a", "a", now()));
    // This session keeps its default timers, so the replacement below has a real pending dismissal
    // to drop.
    Session& ann = listening("ann");
    ann.store->deleteTaskWithUndo(*find(ann.store->tasks(), "a"));
    EXPECT_EQ(ann.store->parts().undo.pendingDismissals().size(), 1);
    // Dropping the store's timers cancels what they had pending.
    ann.store->setUndoDismissalTimers(std::make_unique<ManualUndoDismissalTimers>());
    EXPECT_TRUE(ann.store->parts().undo.pendingDismissals().isEmpty());
    settle();
    // The entry outlives its dismissal: losing the timer neither removes nor undoes it.
    EXPECT_EQ(ann.store->undoActions().size(), 1);
}
