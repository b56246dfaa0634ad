// While the Inbox shows, one task's change moves that task's row alone: no
// recompute, no comparison of the column, and what the view is told is
// exactly the step from what it showed to what a screen made afresh shows,
// in each order, with and without undated work apart, over lists long and
// short.
#include "TodayTestKit.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"

using namespace mk;
using namespace mk::test;

namespace {

// Applies one store edit while a model shows the Inbox, then compares that model with a second one
// made afterwards from the same store. Each case joins a sort order, the setting for undated work
// and one kind of edit, and runs over 40 and then 600 tasks. The work counters and the shown
// entries are taken before the edit: the counters must not move, and the shown entries are the
// starting point of the expected diff. The second model supplies the expected lists and the end
// point of that diff.
enum class Edit { addUndated, addDated, rename, complete, giveDate, intoProject, intoProjectDated };

struct InboxCase {
    const char* name;
    const char* sort;
    // Stored as showNoDueDateInInbox. When true, undated tasks get their own section and those
    // already in a project are listed too; when false, undated tasks without a project join the
    // dated ones.
    bool separate;
    Edit edit;
};

void PrintTo(const InboxCase& c, std::ostream* os)
{
    *os << c.name << ", " << c.sort << (c.separate ? ", undated apart" : "");
}

class TodayInboxPatchTest : public TodayTest, public testing::WithParamInterface<InboxCase> {};

// Comparing ids next to the whole lists makes a failure name the tasks, where the equality check
// on tasks only reports false.
QStringList idsIn(const QList<MKTask>& list)
{
    QStringList out;
    for (const MKTask& t : list)
        out.append(t.id);
    return out;
}

// Starts the edit from the copy the store holds. The id must belong to one of the user's own
// tasks, because the index is used unchecked.
MKTask heldTask(FirestoreService& store, const QString& id)
{
    return store.tasks().at(store.parts().taskLists.ownIndex(id));
}

} // namespace

TEST_P(TodayInboxPatchTest, OneTasksChangeMovesItsRowAlone)
{
    const InboxCase& c = GetParam();
    putProject(makeProject("work", "Work", 1, now()));
    for (const int count : {40, 600}) {
        SCOPED_TRACE(testing::Message() << count << " tasks");
        // The count is part of every id, so the second round's tasks cannot overwrite those of the
        // first, which share the same fixture.
        const QString prefix = QStringLiteral("n%1-").arg(count);
        QList<MKTask> tasks;
        // Since 7 shares no factor with half the count, each title comes up exactly twice: with 40
        // tasks, i = 3 gives 21 % 20 and i = 23 gives 161 % 20, both "Task 1".
        for (int i = 0; i < count; ++i) {
            // Dated and undated, some undated in a project, titles out of
            // the list's order and tied in pairs.
            MKTask t = task(prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')),
                            i % 3 == 0 ? std::nullopt : std::optional<int>(1 + i % 5),
                            QStringLiteral("Task %1").arg((i * 7) % (count / 2)));
            // Every fifth task is filed, and those with i divisible by 15 are undated as well: 0,
            // 15 and 30 of the first 40.
            if (i % 5 == 0)
                t.projectId = QString("work");
            t.sortOrder = i % 4;
            tasks.append(t);
        }
        putOwn(tasks);
        ann().settings->set(todayKeys::sortMode, QString::fromLatin1(c.sort));
        ann().settings->set(todayKeys::showNoDueDateInInbox, c.separate);
        TodayModel& m = makeModel();
        m.setViewMode(QStringLiteral("inbox"));
        // Guards against passing on a nearly empty list. With undated work apart, the round of 40
        // still has 21 tasks that are dated and without a project, well above the bound of 10.
        ASSERT_GT(m.inboxNeedsFiling().size(), count / 4);
        ShownEntries shown;
        shown.take(m.entries());
        QList<TodayEntriesDiff> told;
        QObject::connect(&m, &TodayModel::entriesChanged, [&](const TodayEntriesDiff& d) { told.append(d); });
        // Read after entries(), so the work of opening the Inbox is not counted against the edit.
        const quint64 recomputes = m.fullRecomputes();
        const quint64 compared = m.entriesCompared();

        FirestoreService& store = *ann().store;
        // An Inbox task from the middle of the list, undated or dated as
        // the edit needs.
        const auto middle = [&](bool dated) {
            // Searches from the midpoint to the end, so the edited row has neighbours before it
            // and an insertion or removal shifts only part of the list.
            const QList<MKTask>& inbox = m.allInboxTasks();
            for (qsizetype i = inbox.size() / 2; i < inbox.size(); ++i)
                if (inbox[i].dueDate.has_value() == dated)
                    return heldTask(store, inbox[i].id);
            ADD_FAILURE() << "no such Inbox task";
            return MKTask();
        };
        // Only giveDate and intoProject start from an undated task. The two add cases make their
        // own task and leave t unused.
        MKTask t = middle(c.edit != Edit::giveDate && c.edit != Edit::intoProject);
        switch (c.edit) {
        // "Task 3" is already the title of two tasks of this round, so under Title the new row has
        // to be placed among ties.
        case Edit::addUndated: store.addTask(task(prefix + "new", std::nullopt, "Task 3"), false); break;
        case Edit::addDated: store.addTask(task(prefix + "new", 2, "Task 3"), false); break;
        case Edit::rename:
            // "Task 0" is the lowest title in the round, so under Title the row has to travel from
            // the middle towards the front.
            t.title = QStringLiteral("Task 0");
            store.updateTask(t, false);
            break;
        case Edit::complete: store.parts().completion.completeTask(t); break;
        case Edit::giveDate:
            t.dueDate = berlin(2026, 1, 16);
            store.updateTask(t, false);
            break;
        case Edit::intoProject:
            // With undated work apart the row stays and only changes, since filed undated tasks
            // are still listed; otherwise it leaves the Inbox.
            t.projectId = QString("work");
            store.updateTask(t, false);
            break;
        case Edit::intoProjectDated:
            // A dated task that gains a project is no longer Inbox work under either setting, so
            // this row is removed.
            t.projectId = QString("work");
            store.updateTask(t, false);
            break;
        }
        settle();

        EXPECT_EQ(m.fullRecomputes(), recomputes) << "patched, not taken afresh";
        EXPECT_EQ(m.entriesCompared(), compared) << "the column was not compared";
        TodayModel fresh(modelServices());
        fresh.setViewMode(QStringLiteral("inbox"));
        EXPECT_EQ(idsIn(m.inboxNeedsFiling()), idsIn(fresh.inboxNeedsFiling()));
        EXPECT_EQ(idsIn(m.inboxNoDueDate()), idsIn(fresh.inboxNoDueDate()));
        EXPECT_TRUE(m.inboxNeedsFiling() == fresh.inboxNeedsFiling());
        EXPECT_TRUE(m.inboxNoDueDate() == fresh.inboxNoDueDate());
        EXPECT_TRUE(m.allInboxTasks() == fresh.allInboxTasks());
        EXPECT_EQ(m.inboxCount(), fresh.inboxCount());
        // Has to hold before the loop, which reads both lists at the same positions.
        ASSERT_EQ(idsOfEntries(m.entries()), idsOfEntries(fresh.entries()));
        for (qsizetype i = 0; i < m.entries().size(); ++i)
            ASSERT_TRUE(m.entries()[i] == fresh.entries()[i]) << "entry " << i;
        const TodayEntriesDiff step = TodayEntriesDiff::between(shown.entries, fresh.entries());
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].added, step.added);
        EXPECT_EQ(told[0].removed, step.removed);
        EXPECT_EQ(told[0].changed, step.changed);
        EXPECT_EQ(told[0].reordered, step.reordered);
        // reordered is compared above but not counted here, so a renamed row that also moves still
        // sums to one.
        EXPECT_EQ(step.added.size() + step.removed.size() + step.changed.size(), 1) << "one row moved";
        // The connected lambda refers to told, which ends with this round, so the model that could
        // call it has to go first.
        model.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, TodayInboxPatchTest,
                         testing::Values(InboxCase{"an undated task added", "Default", false, Edit::addUndated},
                                         InboxCase{"an undated task added", "Title", true, Edit::addUndated},
                                         InboxCase{"a dated task added", "Due Date", true, Edit::addDated},
                                         InboxCase{"a row renamed", "Title", false, Edit::rename},
                                         InboxCase{"a row renamed", "Title", true, Edit::rename},
                                         InboxCase{"a row completed", "Priority", true, Edit::complete},
                                         InboxCase{"a row completed", "Default", false, Edit::complete},
                                         InboxCase{"an undated row given a date", "Due Date", true, Edit::giveDate},
                                         InboxCase{"an undated row given a date", "Due Time", false, Edit::giveDate},
                                         InboxCase{"an undated row filed", "Default", true, Edit::intoProject},
                                         InboxCase{"an undated row filed", "Title", false, Edit::intoProject},
                                         InboxCase{"a dated row filed", "Due Date", true, Edit::intoProjectDated}),
                         [](const testing::TestParamInfo<InboxCase>& row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique. The index separates rows with equal
                             // texts: the second row becomes
                             // "an_undated_task_added_Title_apart_1".
                             std::string name = std::string(row.param.name) + "_" + row.param.sort +
                                                (row.param.separate ? "_apart" : "");
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name + "_" + std::to_string(row.index);
                         });
