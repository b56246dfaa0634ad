/*
 * Checks what completing and reopening a task does to the task, its recurring follow-up, the
 * counters and the streak, for personal and shared projects. The tests put documents straight into
 * the database under a set clock, open a listening session, and then complete or reopen through
 * its store. What the store shows at once is read before settle(); what reached the database, and
 * follow-ups delivered back, are read after it. The clock has to be set before tasks are built or
 * sessions opened, because due dates and stamps are judged against it.
 */
#include "WriteTest.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"

using namespace mk;
using namespace mk::test;

namespace {

class CompletionTest : public WriteTest {
protected:
    RecurringRule rule(RecurringFrequency frequency, qint64 interval = 1)
    {
        RecurringRule r;
        r.frequency = frequency;
        r.interval = interval;
        return r;
    }

    // The fixed title matters: followUps() finds copies by it, so a task built with another title
    // would not be found.
    MKTask recurring(const QString& id, Timestamp due, RecurringRule r)
    {
        MKTask t = makeTask(id, "Water plants", now());
        t.dueDate = due;
        t.recurringRule = r;
        return t;
    }

    // Matches by title and open state alone, not by project or rule. Look-alikes stored by a test
    // are therefore returned too, and the caller has to filter them out.
    QList<MKTask> followUps(const Session& s, const QString& originalId)
    {
        QList<MKTask> out;
        for (const MKTask& t : s.store->tasks())
            if (t.id != originalId && t.title == "Water plants" && !t.isCompleted)
                out.append(t);
        return out;
    }
};

} // namespace

TEST_F(CompletionTest, TheFollowUpIsDueOnTheFirstOccurrenceNotBeforeToday)
{
    // An expected value of nullopt means that completing the task must create no follow-up.
    struct Case {
        const char* name;
        Timestamp now;
        Timestamp due;
        RecurringRule rule;
        std::optional<Timestamp> expected;
    };
    RecurringRule mondayWednesday = rule(RecurringFrequency::weekly);
    // 9 March 2026 is a Monday, so with days 1 and 3 a task due that day moves on to Wednesday the
    // 11th.
    mondayWednesday.daysOfWeek = QList<qint64>{1, 3};
    RecurringRule ended = rule(RecurringFrequency::daily);
    ended.endDate = berlin(2026, 3, 9, 9);
    // The comparison is by day, not by hour: due 7 March 09:00 and completed 10 March 12:00 gives
    // 10 March 09:00, although that hour has passed. With an interval of 2, due 9 March steps to
    // the 11th. A monthly task from 31 January lands on the 28th of February, and across the DST
    // change the local hour stays 09:00 though only 23 hours pass. The 1950 case lies more than
    // 27,000 daily steps back.
    const Case cases[] = {
        {"daily, three days late", berlin(2026, 3, 10, 12), berlin(2026, 3, 7, 9), rule(RecurringFrequency::daily),
         berlin(2026, 3, 10, 9)},
        {"every other day, one day late", berlin(2026, 3, 10, 12), berlin(2026, 3, 9, 9),
         rule(RecurringFrequency::daily, 2), berlin(2026, 3, 11, 9)},
        {"weekly on Monday and Wednesday", berlin(2026, 3, 9, 12), berlin(2026, 3, 9, 8), mondayWednesday,
         berlin(2026, 3, 11, 8)},
        {"monthly from the 31st", berlin(2026, 1, 31, 12), berlin(2026, 1, 31, 10), rule(RecurringFrequency::monthly),
         berlin(2026, 2, 28, 10)},
        {"daily across the spring DST change", berlin(2026, 3, 29, 12), berlin(2026, 3, 28, 9),
         rule(RecurringFrequency::daily), berlin(2026, 3, 29, 9)},
        {"rule past its end date", berlin(2026, 3, 10, 12), berlin(2026, 3, 9, 9), ended, std::nullopt},
        {"decades behind", berlin(2026, 3, 10, 12), berlin(1950, 3, 1, 9), rule(RecurringFrequency::daily),
         berlin(2026, 3, 10, 9)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock also jumps backwards between cases, for instance from 10 March to 31 January,
        // so the sessions of the previous case are dropped before it is set.
        sessions.clear();
        cloud->clock().set(c.now);
        const QString id = QString("t%1").arg(++n);
        putTask("mk_users/ann/tasks/" + id, recurring(id, c.due, c.rule));
        Session& ann = listening("ann");
        EXPECT_TRUE(ann.store->parts().completion.completeTask(*find(ann.store->tasks(), id)));
        settle();
        const QList<MKTask> next = followUps(ann, id);
        // This must stop the test on a mismatch, since next[0] is read below only on the strength
        // of this size.
        ASSERT_EQ(next.size(), c.expected ? 1 : 0);
        if (c.expected) {
            EXPECT_EQ(next[0].dueDate, c.expected);
        }
        // A follow-up left behind is open and has the shared title, so the next case would count
        // it as its own.
        remove("mk_users/ann/tasks/" + id);
        for (const MKTask& t : next)
            remove("mk_users/ann/tasks/" + t.id);
    }
}

TEST_F(CompletionTest, TheFollowUpIsAFreshOpenCopyAndTheTaskGoesToDone)
{
    cloud->clock().set(berlin(2026, 3, 10, 12));
    MKTask t = recurring("t1", berlin(2026, 3, 10, 9), rule(RecurringFrequency::daily));
    t.notes = QString("the ferns too");
    t.dueTime = QString("09:00");
    t.priority = TaskPriority::low;
    t.reminderMinutes = 15;
    t.kanbanColumn = QString("doing");
    t.completedBy = QString("earlier");
    t.assigneeIds = QStringList{"ann"};
    // One subtask is ticked and one is not, so the check on the follow-up can tell a reset from a
    // plain copy.
    t.subtasks = QList<SubTask>{SubTask{"s1", "Kitchen", true}, SubTask{"s2", "Hall", false}};
    putTask("mk_users/ann/tasks/t1", t);
    Session& ann = listening("ann");
    // Moves the clock off the time the task was built with, so completedAt and the follow-up's
    // createdAt match now() only if they are stamped at completion.
    cloud->clock().advanceSeconds(5);

    ASSERT_TRUE(ann.store->parts().completion.completeTask(t));
    // Read before settle(): the completed state has to show in the store's list without waiting
    // for the database.
    const MKTask done = *find(ann.store->tasks(), "t1");
    EXPECT_TRUE(done.isCompleted);
    EXPECT_EQ(done.completedAt, now());
    EXPECT_EQ(done.kanbanColumn, QString("done"));
    EXPECT_EQ(done.completedBy, QString("earlier")) << "a personal task keeps its completer";
    EXPECT_TRUE(ann.center->removeCalls().contains(QStringList{"t1"}));
    settle();

    const QList<MKTask> next = followUps(ann, "t1");
    ASSERT_EQ(next.size(), 1);
    const MKTask& f = next[0];
    EXPECT_EQ(f.dueDate, berlin(2026, 3, 11, 9));
    EXPECT_EQ(f.createdAt, now());
    EXPECT_FALSE(f.completedAt);
    EXPECT_EQ(f.kanbanColumn, QString("todo"));
    EXPECT_EQ(f.notes, t.notes);
    EXPECT_EQ(f.dueTime, t.dueTime);
    EXPECT_EQ(f.priority, t.priority);
    EXPECT_EQ(f.reminderMinutes, 15);
    EXPECT_EQ(f.assigneeIds, t.assigneeIds);
    EXPECT_EQ(f.recurringRule, t.recurringRule);
    EXPECT_EQ(f.subtasks, (QList<SubTask>{SubTask{"s1", "Kitchen", false}, SubTask{"s2", "Hall", false}}));
}

TEST_F(CompletionTest, CompletingACompletedTaskDoesNothing)
{
    cloud->clock().set(berlin(2026, 3, 10, 12));
    MKTask t = recurring("t1", berlin(2026, 3, 10, 9), rule(RecurringFrequency::daily));
    putTask("mk_users/ann/tasks/t1", t);
    Session& ann = listening("ann");

    // The local t is never updated and still says open on the second call. That call can only be
    // refused by looking at the task the store holds, while the third is refused with a copy that
    // is itself marked completed.
    EXPECT_TRUE(ann.store->parts().completion.completeTask(t));
    EXPECT_FALSE(ann.store->parts().completion.completeTask(t)) << "a stale open copy of a completed task";
    MKTask completed = t;
    completed.isCompleted = true;
    EXPECT_FALSE(ann.store->parts().completion.completeTask(completed));
    settle();
    EXPECT_EQ(followUps(ann, "t1").size(), 1);
    const auto stats = stored("mk_users/ann/profile/stats");
    ASSERT_TRUE(stats);
    EXPECT_EQ(*stats->value("totalTasksCompleted")->asInt(), 1) << "counted once";
    // The original was put directly into the database and so never counted as created; only the
    // follow-up made by the store raises this number.
    EXPECT_EQ(*stats->value("totalTasksCreated")->asInt(), 1) << "the one follow-up task";
    const auto streak = stored("mk_users/ann/profile/streaks");
    ASSERT_TRUE(streak);
    EXPECT_EQ(*streak->value("currentStreak")->asInt(), 1);

    // A copy taken while the task is completed. The first reopening lowers the counter from 1 to
    // 0, and the second, with the same copy, must not lower it again.
    const MKTask held = *find(ann.store->tasks(), "t1");
    EXPECT_TRUE(ann.store->uncompleteTask(held));
    EXPECT_FALSE(ann.store->uncompleteTask(held)) << "a stale completed copy of a reopened task";
    settle();
    EXPECT_EQ(*stored("mk_users/ann/profile/stats")->value("totalTasksCompleted")->asInt(), 0) << "lowered once";
}

TEST_F(CompletionTest, ReopeningRemovesOnlyTheFollowUpOfTheSameTitleProjectAndRule)
{
    cloud->clock().set(berlin(2026, 3, 10, 12));
    // The follow-up will fall on 11 March at 09:00, the same day as both look-alikes, so the day
    // cannot tell them apart; project and rule must.
    MKTask t = recurring("t5", berlin(2026, 3, 10, 9), rule(RecurringFrequency::daily));
    t.projectId = QString("garden");
    t.kanbanColumn = QString("doing");
    putTask("mk_users/ann/tasks/t5", t);
    // Look-alikes listed before the real follow-up: another project, another rule.
    MKTask otherProject = recurring("a1", berlin(2026, 3, 11, 18), rule(RecurringFrequency::daily));
    otherProject.projectId = QString("house");
    putTask("mk_users/ann/tasks/a1", otherProject);
    MKTask otherRule = recurring("a2", berlin(2026, 3, 11, 18), rule(RecurringFrequency::weekly));
    otherRule.projectId = QString("garden");
    putTask("mk_users/ann/tasks/a2", otherRule);
    Session& ann = listening("ann");

    ASSERT_TRUE(ann.store->parts().completion.completeTask(t));
    settle();
    MKTask completed = *find(ann.store->tasks(), "t5");
    // The follow-up's id is not known beforehand, so it is found by excluding the two look-alikes
    // from the open tasks of that title.
    QString followUpId;
    for (const MKTask& f : followUps(ann, "t5"))
        if (f.id != "a1" && f.id != "a2")
            followUpId = f.id;
    ASSERT_FALSE(followUpId.isEmpty());

    EXPECT_TRUE(ann.store->uncompleteTask(completed));
    const MKTask reopened = *find(ann.store->tasks(), "t5");
    EXPECT_FALSE(reopened.isCompleted);
    EXPECT_FALSE(reopened.completedAt);
    EXPECT_EQ(reopened.kanbanColumn, QString("todo"));
    settle();
    // The follow-up is only marked deleted: its document stays and can still be read here.
    EXPECT_TRUE(storedTask("mk_users/ann/tasks/" + followUpId)->isDeleted);
    EXPECT_FALSE(storedTask("mk_users/ann/tasks/a1")->isDeleted);
    EXPECT_FALSE(storedTask("mk_users/ann/tasks/a2")->isDeleted);
}

TEST_F(CompletionTest, ReopeningLeavesACustomColumnAndSearchesNothingWithoutARule)
{
    MKTask t = makeTask("t1", "Plain", now());
    t.isCompleted = true;
    t.completedAt = now();
    t.kanbanColumn = QString("review");
    putTask("mk_users/ann/tasks/t1", t);
    Session& ann = listening("ann");
    EXPECT_TRUE(ann.store->uncompleteTask(t));
    EXPECT_EQ(find(ann.store->tasks(), "t1")->kanbanColumn, QString("review"));
    settle();
    EXPECT_TRUE(ann.store->deletedTasks().isEmpty());
}

TEST_F(CompletionTest, SharedCompletionNeedsTheCompleteRightAndStampsTheCompleter)
{
    shareProject("sp",
                 {{"ann", SharingPermissions{true, false, false, true}}, {"bob", SharingPermissions::viewOnly()}});
    MKTask t = makeTask("t1", "Shared", now());
    t.projectId = QString("sp");
    // An earlier completer is stored so that the stamp must replace both fields. Since ann has no
    // display name, the old name has to be cleared, or it would stand beside her id.
    t.completedBy = QString("olga");
    t.completedByName = QString("Olga");
    putTask("mk_shared_projects/sp/tasks/t1", t);
    MKTask done = makeTask("t2", "Shared and done", now());
    done.projectId = QString("sp");
    done.isCompleted = true;
    done.completedAt = now();
    putTask("mk_shared_projects/sp/tasks/t2", done);
    Session& bob = listening("bob");
    // Completing and reopening are refused with different messages, so the second check cannot
    // pass on the error left by the first. The refusal leaves t1 open for ann to complete below.
    EXPECT_FALSE(bob.store->parts().completion.completeTask(t));
    EXPECT_EQ(bob.store->permissionError(), QString("You don't have permission to complete tasks in this project."));
    EXPECT_FALSE(bob.store->uncompleteTask(done));
    EXPECT_EQ(bob.store->permissionError(),
              QString("You don't have permission to modify task completion in this project."));

    Session& ann = listening("ann");
    EXPECT_TRUE(ann.store->parts().completion.completeTask(t));
    settle();
    const auto doc = storedTask("mk_shared_projects/sp/tasks/t1");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isCompleted);
    EXPECT_EQ(doc->completedBy, QString("ann"));
    EXPECT_FALSE(doc->completedByName) << "ann has no display name";
}
