// Writes of other clients, new and removed tasks and the tasks of shared
// projects reach the Today screen as patches of its list at the tasks they
// name: what it shows must be what a fresh computation shows, and what it
// tells the view must be the step from what the view showed.
#include "TodayTestKit.h"
#include "support/ParamNames.h"

#include <QRandomGenerator>

using namespace mk;
using namespace mk::test;

namespace {

// Apart from the name, the fields are written to the Today settings as they stand. An empty
// project is a value of its own, different from "__none__".
struct DeliveryCase {
    const char* name;
    const char* sort;
    const char* priority;
    const char* project;
    bool separateUndated;
};

MK_PRINT_ROW_AS(DeliveryCase, name)

class TodayDeliveryPatchTest : public TodayTest, public testing::WithParamInterface<DeliveryCase> {};

// Keeps the order, so comparing two of these lists also compares positions, and a failure prints
// ids that can be read.
QStringList entryIds(const QList<TodayEntry>& entries)
{
    QStringList out;
    for (const TodayEntry& e : entries)
        out.append(e.id());
    return out;
}

} // namespace

TEST_P(TodayDeliveryPatchTest, DeliveriesAndSharedTasksArePatchedToWhatAFreshComputationShows)
{
    const DeliveryCase& c = GetParam();
    // Projects come first, so each project id a random task may carry already exists when the task
    // is written.
    shareProject("team", {{"ann", SharingPermissions::all()}});
    shareProject("desk", {{"ann", SharingPermissions::all()}});
    Project inbox = makeProject("pi", "Inbox", 0, now());
    inbox.isPersonalInbox = true;
    putProject(inbox);
    Project hidden = makeProject("hidden", "Hidden", 1, now());
    hidden.hideFromToday = true;
    hidden.hideFromInbox = true;
    putProject(hidden);
    putProject(makeProject("work", "Work", 2, now()));
    // A doubled value is drawn twice as often: no project comes up in 2 of 7 draws, and 08:00 in
    // half of the times, which gives tasks that tie on their due time.
    const QStringList projects{"", "", "pi", "hidden", "work", "team", "desk"};
    const QStringList times{"", "08:00", "08:00", "17:30"};
    // A fixed seed makes a failure repeat. The lambdas below share the generator, so one draw more
    // or less changes all the data that follows.
    QRandomGenerator random(4242);

    // Most tasks due by today, so the list never runs empty.
    const auto randomTask = [&](const QString& id) {
        // Of ten values, 0 gives no due date, 1 to 7 give today or one or two days back, and 8 and
        // 9 give two days ahead. Titles come from only 12 numbers, so sorting by title meets ties
        // as well.
        const int pick = int(random.bounded(10));
        MKTask t = task(id, pick == 0 ? std::nullopt : std::optional<int>(pick < 8 ? -int(random.bounded(3)) : 2),
                        QStringLiteral("Task %1").arg(random.bounded(12)));
        if (const QString p = projects[random.bounded(projects.size())]; !p.isEmpty())
            t.projectId = p;
        if (const QString time = times[random.bounded(times.size())]; !time.isEmpty())
            t.dueTime = time;
        if (random.bounded(3) == 0)
            t.priority = TaskPriority(random.bounded(3));
        t.sortOrder = random.bounded(4); // ties, broken by the store's order
        // About one task in eight is completed from the start.
        t.isCompleted = random.bounded(8) == 0;
        return t;
    };
    // Where a task's documents live: the own tree, a shared project's, or
    // both (the same id in two trees: one copy wins).
    const auto write = [&](const MKTask& t, int where) {
        // 0 writes to the own tree only, 1 to a shared project only, 2 to both. The tree is chosen
        // apart from the task's projectId, so the two may disagree. An earlier copy in another
        // tree is left where it is.
        if (where != 1)
            putOwn(t);
        if (where != 0)
            putTask("mk_shared_projects/" + QString(random.bounded(2) ? "team" : "desk") + "/tasks/" + t.id, t);
    };
    QStringList ids;
    for (int i = 0; i < 40; ++i) {
        ids.append(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')));
        // bounded(5) % 3 turns 0, 1, 2, 3, 4 into 0, 1, 2, 0, 1: two in five go to the own tree,
        // two in five to a shared one and one in five to both.
        write(randomTask(ids.last()), int(random.bounded(5)) % 3);
    }
    settle();

    // The settings are in place before the model is made, so its first list is already sorted and
    // filtered by them.
    ann().settings->set(todayKeys::sortMode, QString::fromLatin1(c.sort));
    ann().settings->set(todayKeys::priorityFilter, QString::fromLatin1(c.priority));
    ann().settings->set(todayKeys::projectFilter, QString::fromLatin1(c.project));
    ann().settings->set(todayKeys::showNoDueDateInInbox, c.separateUndated);
    TodayModel& m = makeModel();
    // Stands in for the view: it holds the entries as they were after the last signal, the
    // starting point of the next step.
    ShownEntries shown;
    shown.take(m.entries());
    const auto hasRows = [](const QList<TodayEntry>& entries) {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [](const TodayEntry& e) { return e.kind == TodayEntry::Kind::row; });
    };
    int patched = 0;
    QObject::connect(&m, &TodayModel::entriesChanged, [&](const TodayEntriesDiff& diff) {
        // Only the zero screen coming or going is computed afresh.
        if (hasRows(shown.entries) && hasRows(m.entries())) {
            EXPECT_TRUE(diff.onlyNamedMoved) << "computed afresh";
        }
        // The flag adds one for each patched step.
        patched += diff.onlyNamedMoved;
        // The expected step is worked out from the two whole lists, without using what the model
        // knew about the change.
        const TodayEntriesDiff expected = TodayEntriesDiff::between(shown.entries, m.entries());
        EXPECT_EQ(diff.added, expected.added);
        EXPECT_EQ(diff.removed, expected.removed);
        EXPECT_EQ(diff.changed, expected.changed);
        EXPECT_EQ(diff.reordered, expected.reordered);
        // Has to come last. Taken earlier, the old list would be lost and each comparison would
        // find no difference.
        shown.take(m.entries());
    });
    FirestoreService& store = *ann().store;

    for (int round = 0; round < 40; ++round) {
        // One to three writes go out before a single settle, so the model also meets changes that
        // arrive close together.
        const int writes = 1 + int(random.bounded(3));
        for (int w = 0; w < writes; ++w) {
            // 0, 1 and 2 have one chance in six each, and edits take the other half.
            switch (random.bounded(6)) {
            case 0: // a new task from another client
                // ids only grows, so its size gives a name not yet used: the first new task is
                // n40, after t00 to t39.
                ids.append(QStringLiteral("n%1").arg(ids.size()));
                write(randomTask(ids.last()), int(random.bounded(3)));
                break;
            case 1: { // another client removes a task's document
                const QString id = ids[random.bounded(ids.size())];
                // Only the own document goes. A copy in a shared project stays and may now be the
                // one that shows, and the id may also have no own document left.
                remove("mk_users/ann/tasks/" + id);
                break;
            }
            case 2: // deleted here
                for (const MKTask& t : store.tasks())
                    if (t.id == ids[random.bounded(ids.size())]) {
                        store.deleteTask(t);
                        // The walk ends with the delete, as the list may no longer be the one the
                        // loop started on.
                        break;
                    }
                break;
            default: { // another client's edit, in either tree
                // Only the id is kept. Date, project, title, priority and the rest are drawn
                // again, so one edit can move a task between sections or take it off the screen.
                MKTask t = randomTask(ids[random.bounded(ids.size())]);
                write(t, int(random.bounded(3)));
                break;
            }
            }
        }
        settle();
        const std::string where = "round " + std::to_string(round);

        // Built after settling from the same store and settings, this model has no patches behind
        // it, so a difference comes from the patching in `m`.
        TodayModel fresh(modelServices());
        // From coarse to fine: ids first, for a readable failure, then the list, then each entry's
        // content. With the ids equal the lengths are equal too, so the loop can index both lists.
        ASSERT_EQ(entryIds(m.entries()), entryIds(fresh.entries())) << where;
        ASSERT_TRUE(m.todayList() == fresh.todayList()) << where;
        for (qsizetype i = 0; i < m.entries().size(); ++i)
            ASSERT_TRUE(m.entries()[i] == fresh.entries()[i]) << where << " entry " << i;
        ASSERT_EQ(m.inboxCount(), fresh.inboxCount()) << where;
    }
    // Guards the checks in the slot above, which would prove little if no step had been patched.
    EXPECT_GT(patched, 0);
}

// Each row starts from the same seed, so the rows differ in sort, filters and the undated setting
// rather than in the tasks drawn.
INSTANTIATE_TEST_SUITE_P(SortsAndFilters, TodayDeliveryPatchTest,
                         testing::Values(DeliveryCase{"Default", "Default", "", "__none__", true},
                                         DeliveryCase{"DueTimeOneInboxList", "Due Time", "", "__none__", false},
                                         DeliveryCase{"Priority", "Priority", "", "__none__", true},
                                         DeliveryCase{"TitleInInbox", "Title", "", "", true},
                                         DeliveryCase{"HighInTeam", "Default", "high", "team", true},
                                         DeliveryCase{"Team", "Due Date", "", "team", true}),
                         [](const testing::TestParamInfo<DeliveryCase>& row) {
                             return paramName(row.index, QString::fromLatin1(row.param.name));
                         });
