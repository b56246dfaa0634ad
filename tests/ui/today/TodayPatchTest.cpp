// The Today screen takes the store's changes once per turn of the event
// loop, and where they only replaced some own tasks it patches its lists at
// those tasks: what it shows must be what a fresh computation shows.
#include "TodayTestKit.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "support/ParamNames.h"

#include <QRandomGenerator>
#include <functional>

using namespace mk;
using namespace mk::test;

namespace {

struct PatchCase {
    const char* name;
    const char* sort;
    const char* priority;
    const char* project;
    bool upcoming = false;
};

MK_PRINT_ROW_AS(PatchCase, name)

class TodayPatchTest : public TodayTest, public testing::WithParamInterface<PatchCase> {};

QStringList ids(const QList<TodayEntry>& entries)
{
    QStringList out;
    for (const TodayEntry& e : entries)
        out.append(e.id());
    return out;
}

// The store's copy of a task as it stands now.
MKTask heldTask(FirestoreService& store, const QString& id)
{
    for (const MKTask& t : store.tasks())
        if (t.id == id)
            return t;
    ADD_FAILURE() << id.toStdString();
    return MKTask();
}

// The screen as it stands is the one computed afresh: its entries and its
// Today list.
bool sameAsFresh(const TodayModel& m, const TodayModel& fresh)
{
    if (m.entries().size() != fresh.entries().size())
        return false;
    for (qsizetype i = 0; i < m.entries().size(); ++i)
        if (!(m.entries()[i] == fresh.entries()[i]))
            return false;
    return m.todayList() == fresh.todayList();
}

} // namespace

// Edits, completions and reopenings of single tasks, one or several per turn:
// after each turn the lists, the entries, what the entries hold, the Inbox
// count and the change the view was told of agree with a model computing
// everything afresh.
TEST_P(TodayPatchTest, SingleTaskChangesLeaveWhatAFreshComputationShows)
{
    const PatchCase& c = GetParam();
    Project inbox = makeProject("pi", "Inbox", 0, now());
    inbox.isPersonalInbox = true;
    putProject(inbox);
    Project hidden = makeProject("hidden", "Hidden", 1, now());
    hidden.hideFromToday = true;
    hidden.hideFromInbox = true;
    putProject(hidden);
    putProject(makeProject("work", "Work", 2, now()));
    const QStringList projects{"", "pi", "hidden", "work"};
    const QStringList times{"", "08:00", "08:00", "17:30"};
    QRandomGenerator random(35);
    QList<MKTask> tasks;
    for (int i = 0; i < 40; ++i) {
        MKTask t = task(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')),
                        i % 9 == 0 ? std::nullopt : std::optional<int>(int(random.bounded(-4, 4))),
                        QStringLiteral("Task %1").arg(random.bounded(12)));
        if (const QString p = projects[random.bounded(projects.size())]; !p.isEmpty())
            t.projectId = p;
        if (const QString time = times[random.bounded(times.size())]; !time.isEmpty())
            t.dueTime = time;
        if (random.bounded(3) == 0)
            t.priority = TaskPriority(random.bounded(3));
        t.sortOrder = random.bounded(4); // ties, broken by the store's order
        tasks.append(t);
    }
    putOwn(tasks);

    ann().settings->set(todayKeys::sortMode, QString::fromLatin1(c.sort));
    ann().settings->set(todayKeys::priorityFilter, QString::fromLatin1(c.priority));
    ann().settings->set(todayKeys::projectFilter, QString::fromLatin1(c.project));
    ann().settings->set(todayKeys::includeUpcoming, c.upcoming);
    ann().settings->set(todayKeys::upcomingDays, 3);
    TodayModel& m = makeModel();
    const quint64 recomputesBefore = m.fullRecomputes();
    // What the view showed: the entries with copies of their tasks, as the
    // model's lists move on.
    std::vector<std::unique_ptr<MKTask>> kept;
    QList<TodayEntry> shown;
    const auto keepShown = [&] {
        shown.clear();
        kept.clear();
        for (const TodayEntry& e : m.entries()) {
            TodayEntry copy = e;
            if (e.task) {
                kept.push_back(std::make_unique<MKTask>(*e.task));
                copy.task = kept.back().get();
            }
            shown.append(copy);
        }
    };
    keepShown();
    QList<TodayEntriesDiff> told;
    QObject::connect(&m, &TodayModel::entriesChanged, [&](const TodayEntriesDiff& d) { told.append(d); });
    FirestoreService& store = *ann().store;
    const auto held = [&](const QString& id) { return heldTask(store, id); };

    for (int round = 0; round < 30; ++round) {
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            MKTask t = held(tasks[random.bounded(tasks.size())].id);
            switch (random.bounded(5)) {
            case 0:
                if (t.isCompleted)
                    store.uncompleteTask(t);
                else
                    store.parts().completion.completeTask(t);
                continue;
            case 1: t.title = QStringLiteral("Task %1").arg(random.bounded(12)); break;
            case 2:
                t.dueDate = random.bounded(5) == 0 ? std::nullopt
                                                   : std::optional(berlin(2026, 1, 14 + int(random.bounded(-3, 6))));
                break;
            case 3:
                t.priority = random.bounded(2) ? std::optional(TaskPriority(random.bounded(3))) : std::nullopt;
                t.dueTime = times[random.bounded(times.size())].isEmpty()
                                ? std::nullopt
                                : std::optional(times[random.bounded(times.size())]);
                break;
            default:
                if (const QString p = projects[random.bounded(projects.size())]; p.isEmpty())
                    t.projectId.reset();
                else
                    t.projectId = p;
                break;
            }
            store.updateTask(t, false);
        }
        const qsizetype toldBefore = told.size();
        settle();
        const std::string where = "round " + std::to_string(round);
        ASSERT_LE(told.size() - toldBefore, 1) << where << ": one change per turn at most";

        TodayModel fresh(modelServices());
        ASSERT_EQ(ids(m.entries()), ids(fresh.entries())) << where;
        ASSERT_TRUE(m.todayList() == fresh.todayList()) << where;
        ASSERT_TRUE(m.upcomingList() == fresh.upcomingList()) << where;
        for (qsizetype i = 0; i < m.entries().size(); ++i)
            ASSERT_TRUE(m.entries()[i] == fresh.entries()[i]) << where << " entry " << i;
        ASSERT_EQ(m.inboxCount(), fresh.inboxCount()) << where;

        // What the view was told is the step from what it showed.
        const TodayEntriesDiff expected = TodayEntriesDiff::between(shown, fresh.entries());
        if (told.size() > toldBefore) {
            const TodayEntriesDiff& diff = told.last();
            EXPECT_EQ(diff.added, expected.added) << where;
            EXPECT_EQ(diff.removed, expected.removed) << where;
            EXPECT_EQ(diff.changed, expected.changed) << where;
            EXPECT_EQ(diff.reordered, expected.reordered) << where;
        } else {
            EXPECT_TRUE(expected.isEmpty()) << where;
        }
        keepShown();
    }
    EXPECT_EQ(m.fullRecomputes(), recomputesBefore) << "every turn was patched";
}

// A tick or an edit that moves no task in the store's lists points only
// its own row at the store again, not every row of a long Today: the rows
// of untouched tasks still point at them. A change that moves the lists'
// places (a new task) walks them all once, and both leave what a fresh
// computation shows.
TEST_F(TodayTest, AChangeThatMovesNoTaskRepointsOnlyItsOwnRow)
{
    QList<MKTask> tasks;
    for (int i = 0; i < 300; ++i)
        tasks.append(task(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), 0, QStringLiteral("Task %1").arg(i)));
    putOwn(tasks);
    TodayModel& m = makeModel();
    FirestoreService& store = *ann().store;
    const auto held = [&](const QString& id) { return heldTask(store, id); };
    const auto matchesFresh = [&] { return sameAsFresh(m, TodayModel(modelServices())); };
    const quint64 recomputes = m.fullRecomputes();
    const quint64 walks = m.rowWalks();

    store.parts().completion.completeTask(held(QStringLiteral("t150")));
    settle();
    MKTask renamed = held(QStringLiteral("t151"));
    renamed.title = QStringLiteral("Renamed");
    store.updateTask(renamed, false);
    settle();
    EXPECT_EQ(m.rowWalks(), walks) << "a tick and a rename in place walk no other row";
    EXPECT_EQ(m.fullRecomputes(), recomputes);
    EXPECT_TRUE(matchesFresh());

    putOwn(task(QStringLiteral("t000a"), 0, QStringLiteral("New")));
    settle();
    EXPECT_GT(m.rowWalks() + m.rowSteps() + m.fullRecomputes(), walks + recomputes) << "a new task moves the places";
    EXPECT_TRUE(matchesFresh());

    // A deletion and a new task in one turn leave the list as long as it
    // was, its tasks moved by a place between them.
    for (int round = 0; round < 6; ++round) {
        store.deleteTask(held(QStringLiteral("t%1").arg(20 + round * 40, 3, 10, QLatin1Char('0'))));
        putOwn(task(QStringLiteral("t%1b").arg(200 - round * 30, 3, 10, QLatin1Char('0')), 0, QStringLiteral("Added")));
        settle();
        EXPECT_TRUE(matchesFresh()) << "round " << round;
    }
}

// A change that moves the own list's places (a task that comes or goes,
// ahead of the database or from it) points the rows that stayed at their
// tasks by the steps the list moved in, not by a walk of every row against
// the query's members, and leaves what a fresh computation shows: at the
// list's head, middle and end, by the store and by the database, one turn
// or several before the screen reads again.
TEST_F(TodayTest, AChangeThatMovesTheOwnListFollowsItsSteps)
{
    QList<MKTask> tasks;
    for (int i = 0; i < 300; ++i)
        tasks.append(task(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), 0, QStringLiteral("Task %1").arg(i)));
    putOwn(tasks);
    TodayModel& m = makeModel();
    FirestoreService& store = *ann().store;
    const auto matchesFresh = [&] { return sameAsFresh(m, TodayModel(modelServices())); };
    struct Shape {
        const char* name;
        std::function<void()> change;
    };
    const auto added = [&](const char* id) { return task(QString::fromLatin1(id), 0, QStringLiteral("Added")); };
    const std::vector<Shape> shapes{
        {"from the database, ahead of every task", [&] { putOwn(added("t000a")); }},
        {"from the database, in the middle", [&] { putOwn(added("t150a")); }},
        {"from the database, after every task", [&] { putOwn(added("t999")); }},
        {"through the store, then its delivery", [&] { store.addTask(added("t100a"), false); }},
        {"a deletion and a new task in one turn",
         [&] {
             store.deleteTask(heldTask(store, QStringLiteral("t040")));
             putOwn(added("t200b"));
         }},
        {"two turns before the screen reads",
         [&] {
             putOwn(added("t010a"));
             QCoreApplication::processEvents();
             store.deleteTask(heldTask(store, QStringLiteral("t250")));
         }},
    };
    for (const Shape& shape : shapes) {
        const quint64 walks = m.rowWalks();
        const quint64 steps = m.rowSteps();
        const quint64 recomputes = m.fullRecomputes();
        shape.change();
        settle();
        EXPECT_TRUE(matchesFresh()) << shape.name;
        EXPECT_EQ(m.rowWalks(), walks) << shape.name;
        EXPECT_GT(m.rowSteps(), steps) << shape.name;
        EXPECT_EQ(m.fullRecomputes(), recomputes) << shape.name;
    }
}

INSTANTIATE_TEST_SUITE_P(SortsAndFilters, TodayPatchTest,
                         testing::Values(PatchCase{"Default", "Default", "", "__none__"},
                                         PatchCase{"DueTime", "Due Time", "", "__none__"},
                                         PatchCase{"Priority", "Priority", "", "__none__"},
                                         PatchCase{"TitleInInbox", "Title", "", ""},
                                         PatchCase{"HighInWork", "Default", "high", "work"},
                                         PatchCase{"UpcomingDefault", "Default", "", "__none__", true},
                                         PatchCase{"UpcomingDueTime", "Due Time", "", "__none__", true},
                                         PatchCase{"UpcomingTitle", "Title", "", "__none__", true},
                                         PatchCase{"UpcomingPriorityInWork", "Priority", "", "work", true}),
                         [](const testing::TestParamInfo<PatchCase>& row) {
                             return paramName(row.index, QString::fromLatin1(row.param.name));
                         });

// Several changes of the store in one turn are taken together: the view is
// told once.
TEST_F(TodayTest, SeveralStoreChangesInOneTurnAreTakenOnce)
{
    putOwn({task("a", 0), task("b", 0), task("c", 0)});
    TodayModel& m = makeModel();
    int told = 0;
    QObject::connect(&m, &TodayModel::entriesChanged, [&] { ++told; });
    FirestoreService& store = *ann().store;
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        for (const MKTask& t : store.tasks())
            if (t.id == id) {
                MKTask renamed = t;
                renamed.title += QStringLiteral(" renamed");
                store.updateTask(renamed, false);
                break;
            }
    }
    settle();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(m.todayList().value(0).title, "a renamed");
    EXPECT_EQ(m.todayList().value(2).title, "c renamed");
}
