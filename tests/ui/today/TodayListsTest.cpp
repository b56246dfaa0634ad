// The Today screen's lists: the filters and the sort, the upcoming days and
// their labels, the Inbox sections, and agreement with the store's queries.
#include "TodayTestKit.h"
#include "store/StoreParts.h"
#include "store/TaskQueries.h"
#include "support/ParamNames.h"

#include <QRandomGenerator>

using namespace mk;
using namespace mk::test;

namespace {

// Checks the lists a Today model derives from stored tasks and settings: filtering, sort orders,
// coming days, Inbox sections and the entries shown. Most tests store tasks first, then make the
// model, change settings through it and read the lists straight back as titles or entry ids. The
// sort table instead hands its tasks directly to applySort, so nothing needs storing. The random
// fixture takes its expected lists from the store's own queries passed through applyFilter.
QStringList titles(const QList<MKTask>& list)
{
    QStringList out;
    for (const MKTask& t : list)
        out.append(t.title);
    return out;
}

} // namespace

TEST_F(TodayTest, WithNoStoredSettingsTheScreenOpensUnfilteredOnTodayWithTwoWeeksAhead)
{
    TodayModel& m = makeModel();
    EXPECT_TRUE(m.isTodayMode());
    EXPECT_EQ(m.sortMode(), TodaySortMode::default_);
    EXPECT_FALSE(m.priorityFilter());
    // This text stands for no project filter. The empty text would not do, as it selects tasks
    // without a project.
    EXPECT_EQ(m.projectFilterRaw(), "__none__");
    EXPECT_FALSE(m.includeUpcoming());
    EXPECT_TRUE(m.showNoDueDateInInbox());
    EXPECT_EQ(m.upcomingDays(), 14);
    EXPECT_FALSE(m.hasActiveFilter());
    EXPECT_FALSE(m.showFilterBar());
}

// ---- sort ----

struct SortCase {
    const char* name;
    const char* mode;
    // A function rather than a list, so the tasks and their calendar dates are built when the test
    // runs and not while the static table is set up.
    QList<MKTask> (*tasks)(Timestamp now);
    QStringList expected;
};

// The title doubles as the id, and the day is counted from 14 January 2026: -1 gives the 13th.
// Empty braces for time or priority leave that field unset.
MKTask sortTask(const char* title, int dayOffset, std::optional<QString> time, std::optional<TaskPriority> priority,
                qint64 sortOrder = 0)
{
    MKTask t;
    t.id = QString::fromLatin1(title);
    t.title = QString::fromLatin1(title);
    t.dueDate = *Calendar().date({.year = 2026, .month = 1, .day = 14 + dayOffset, .hour = 0});
    t.dueTime = std::move(time);
    t.priority = priority;
    t.sortOrder = sortOrder;
    return t;
}

// Each row lists its tasks in another order than the expected one, so a sort that leaves its input
// alone fails every row.
const SortCase kSortCases[] = {
    {"yesterday morning before today earlier in Default",
     "Default",
     [](Timestamp) {
         // The day is compared before the time, so 09:00 on the 13th precedes 07:00 on the 14th.
         return QList<MKTask>{sortTask("today", 0, "07:00", {}), sortTask("yesterday", -1, "09:00", {})};
     },
     {"yesterday", "today"}},
    {"today earlier before yesterday morning in Due Time",
     "Due Time",
     [](Timestamp) {
         // The same two tasks swap places here, because the time of day counts first: 07:00
         // precedes 09:00 whatever the day.
         return QList<MKTask>{sortTask("yesterday", -1, "09:00", {}), sortTask("today", 0, "07:00", {})};
     },
     {"today", "yesterday"}},
    {"timed before untimed on one day",
     "Default",
     [](Timestamp) {
         // The sort orders pull the other way, -5 against 9, so the row passes only if having a
         // time outranks them.
         return QList<MKTask>{sortTask("untimed", 0, {}, {}, -5), sortTask("timed", 0, "23:00", {}, 9)};
     },
     {"timed", "untimed"}},
    {"untimed by sort order",
     "Due Date",
     [](Timestamp) {
         return QList<MKTask>{sortTask("second", 0, {}, {}, 2), sortTask("first", 0, {}, {}, 1)};
     },
     {"first", "second"}},
    {"no priority after low",
     "Priority",
     [](Timestamp) {
         // The task without a priority is three days overdue and still comes last, so the day
         // cannot outweigh the priority.
         return QList<MKTask>{sortTask("none", -3, {}, {}), sortTask("low", 0, {}, TaskPriority::low),
                              sortTask("high", 0, {}, TaskPriority::high),
                              sortTask("medium", 0, {}, TaskPriority::medium)};
     },
     {"high", "medium", "low", "none"}},
    {"equal priorities by day then time",
     "Priority",
     [](Timestamp) {
         // All three are low. The 12th comes first although it has no time, then 07:00 precedes
         // 08:00 on the 14th.
         return QList<MKTask>{sortTask("later", 0, "08:00", TaskPriority::low),
                              sortTask("earlier", -2, {}, TaskPriority::low),
                              sortTask("sameDayTimed", 0, "07:00", TaskPriority::low)};
     },
     {"earlier", "sameDayTimed", "later"}},
    {"title ignores case",
     "Title",
     [](Timestamp) {
         // By character code "B" (66) precedes "a" (97), so a comparison that minds case would put
         // Banana first.
         return QList<MKTask>{sortTask("Banana", 0, {}, {}), sortTask("apple", 0, {}, {})};
     },
     {"apple", "Banana"}},
    {"unknown mode sorts as Default",
     "Sideways",
     [](Timestamp) {
         return QList<MKTask>{sortTask("today", 0, {}, {}), sortTask("overdue", -4, {}, {})};
     },
     {"overdue", "today"}},
};

MK_PRINT_ROW_AS(SortCase, name)

class TodaySortTest : public TodayTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(TodaySortTest, OrdersAsTheModeSays)
{
    TodayModel& m = makeModel();
    // The mode goes in as raw text, which lets the "Sideways" row test a value that no sort order
    // has.
    m.setSortModeRaw(QString::fromLatin1(GetParam().mode));
    EXPECT_EQ(titles(m.applySort(GetParam().tasks(now()))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TodaySortTest, ::testing::ValuesIn(kSortCases),
                         [](const ::testing::TestParamInfo<SortCase>& row) {
                             return paramName(row.index, QString::fromLatin1(row.param.name));
                         });

TEST_F(TodayTest, FilterFlagsFollowTheStoredTexts)
{
    TodayModel& m = makeModel();
    struct Row {
        QString sort, priority, project;
        bool active, flat;
    };
    // Only values with a meaning count as active: "Sideways" and "urgent" are unknown and filter
    // nothing. A project filter counts even when no project has that id, as with "p1", and the
    // empty text counts because it selects the Inbox. Due Date is active without being flat, since
    // its order still follows the days.
    const Row rows[] = {
        {"Default", "", "__none__", false, false},
        {"Sideways", "", "__none__", false, false},
        {"Due Date", "", "__none__", true, false},
        {"Priority", "", "__none__", true, true},
        {"Title", "", "__none__", true, true},
        {"Default", "high", "__none__", true, false},
        {"Default", "urgent", "__none__", false, false},
        {"Default", "", "", true, false},
        {"Default", "", "p1", true, false},
    };
    for (const Row& r : rows) {
        m.setSortModeRaw(r.sort);
        m.setPriorityFilterRaw(r.priority);
        m.setProjectFilterRaw(r.project);
        EXPECT_EQ(m.hasActiveFilter(), r.active)
            << r.sort.toStdString() << "/" << r.priority.toStdString() << "/" << r.project.toStdString();
        EXPECT_EQ(m.isFlatSort(), r.flat) << r.sort.toStdString();
    }
    m.clearFilters();
    EXPECT_EQ(m.sortModeRaw(), "Default");
    EXPECT_EQ(m.priorityFilterRaw(), "");
    EXPECT_EQ(m.projectFilterRaw(), "__none__");
}

TEST_F(TodayTest, ProjectFilterOfTheInboxKeepsOnlyTasksWithoutAProject)
{
    Project inbox = makeProject("pi", "Inbox", 0, now());
    inbox.isPersonalInbox = true;
    putProject(inbox);
    MKTask filed = task("filed", 0);
    filed.projectId = QString("pi");
    putOwn({task("loose", 0), filed});
    TodayModel& m = makeModel();
    // The empty filter looks at the task's missing project alone: "filed" sits in the project
    // flagged as personal inbox and is still left out.
    m.setProjectFilterRaw("");
    EXPECT_EQ(titles(m.todayList()), QStringList{"loose"});
    m.setProjectFilterRaw("pi");
    EXPECT_EQ(titles(m.todayList()), QStringList{"filed"});
    // An id that matches nothing gives an empty list and does not fall back to showing everything.
    m.setProjectFilterRaw("nothing-matches");
    EXPECT_TRUE(m.todayList().isEmpty());
}

// ---- upcoming days ----

TEST_F(TodayTest, UpcomingDaysAreGroupedAndLabelledWithinTheWindow)
{
    // Each number is the offset from today. The window is the default 14 days, so d14 is the last
    // task inside and d15 the first outside.
    putOwn({task("d1", 1), task("d3", 3), task("d3b", 3), task("d7", 7), task("d8", 8), task("d10", 10),
            task("d14", 14), task("d15", 15)});
    TodayModel& m = makeModel();
    m.setIncludeUpcoming(true);
    // Offset 1 reads Tomorrow, offsets 3 and 7 the bare weekday, and from 8 on the date is added.
    // Offset 7 is a Wednesday like today and still goes without a date, while offset 8 becomes
    // "Thursday, Jan 22".
    QStringList labels;
    QList<QStringList> groups;
    for (const auto& s : m.upcomingByDay()) {
        labels.append(s.label);
        groups.append(titles(s.tasks));
    }
    // Wednesday 14 January 2026.
    EXPECT_EQ(labels, QStringList({"Tomorrow", "Saturday", "Wednesday", "Thursday, Jan 22", "Saturday, Jan 24",
                                   "Wednesday, Jan 28"}));
    EXPECT_EQ(groups.value(1), QStringList({"d3", "d3b"}));
    EXPECT_FALSE(titles(m.upcomingList()).contains("d15"));
}

TEST_F(TodayTest, DateStringEndsInTheEnglishOrdinal)
{
    TodayModel& m = makeModel();
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21, 22 and 23 follow their
    // last digit. A rule based on the last digit alone would fail on the first three.
    const std::pair<int, const char*> rows[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {11, "th"}, {12, "th"},
                                                {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {31, "st"}};
    for (const auto& [day, suffix] : rows) {
        // The clock moves under one and the same model, so dateString() has to read the time at
        // each call and not keep the day it was made on.
        cloud->clock().set(berlin(2026, 1, day, 12));
        EXPECT_TRUE(m.dateString().endsWith(QString::number(day) + suffix)) << m.dateString().toStdString();
    }
    // The last row left the clock on the 31st, which gives the whole string to compare.
    EXPECT_EQ(m.dateString(), "Saturday, January 31st");
}

// ---- the Inbox ----

TEST_F(TodayTest, InboxSectionsFollowTheNoDueDateSetting)
{
    Project hidden = makeProject("quiet", "Quiet", 0, now());
    hidden.hideFromInbox = true;
    putProject(hidden);
    putProject(makeProject("work", "Work", 1, now()));
    MKTask quiet = task("quietUndated", {});
    quiet.projectId = QString("quiet");
    MKTask work = task("workUndated", {});
    work.projectId = QString("work");
    MKTask workDated = task("workDated", 2);
    workDated.projectId = QString("work");
    MKTask done = task("done", 1);
    done.isCompleted = true;
    // Three of these six stay out of the Inbox: quietUndated because its project hides from it,
    // workDated because it has both a date and a project, and done because it is completed. The
    // count of 3 below is the rest.
    putOwn({task("dated", 2), task("undated", {}), quiet, work, workDated, done});
    TodayModel& m = makeModel();
    m.setViewMode("inbox");

    EXPECT_EQ(titles(m.inboxNeedsFiling()), QStringList{"dated"});
    EXPECT_EQ(titles(m.inboxNoDueDate()), QStringList({"undated", "workUndated"}));
    EXPECT_EQ(m.inboxCount(), 3);
    // Each id starts with the kind of entry: c for a section header, d for a task row and f for
    // the closing entry.
    EXPECT_EQ(idsOfEntries(m.entries()),
              QStringList({"c:Needs Filing", "d:dated", "c:No Due Date", "d:undated", "d:workUndated", "f:end"}));
    EXPECT_FALSE(m.entries()[1].showProjectIndicator);
    EXPECT_FALSE(m.entries()[3].showProjectIndicator) << "no project to show";
    EXPECT_TRUE(m.entries()[4].showProjectIndicator);

    // With the setting off, undated moves in with the dated task, but workUndated leaves the Inbox
    // altogether because it has a project. That takes the count from 3 to 2.
    m.setShowNoDueDateInInbox(false);
    EXPECT_EQ(titles(m.inboxNeedsFiling()), QStringList({"dated", "undated"}));
    EXPECT_TRUE(m.inboxNoDueDate().isEmpty());
    EXPECT_EQ(m.inboxCount(), 2) << "all Inbox tasks, unfiltered";
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"d:dated", "d:undated", "f:end"})) << "no header at all";
}

TEST_F(TodayTest, ATaskInTheOwnListAndASharedInboxIsListedOnce)
{
    shareProject("si", {{"ann", SharingPermissions::all()}});
    Project sharedInbox = makeProject("si", "Shared Inbox", 0, now());
    sharedInbox.isShared = true;
    // This flag lets its tasks count as Inbox work although they have a project and a date; a
    // dated task in an ordinary project is not listed there.
    sharedInbox.isSharedInbox = true;
    sharedInbox.ownerId = QString("olga");
    putProject(sharedInbox);
    MKTask both = task("both", 1);
    both.projectId = QString("si");
    putOwn(both);
    // The same id now exists in the user's own tree and in the shared one, and the Inbox must
    // merge the two. "theirs" exists only in the shared tree, which proves that tree is read at
    // all.
    putTask("mk_shared_projects/si/tasks/both", both);
    putTask("mk_shared_projects/si/tasks/theirs", [&] {
        MKTask t = task("theirs", 2);
        t.projectId = QString("si");
        return t;
    }());
    settle();
    TodayModel& m = makeModel();
    m.setViewMode("inbox");
    EXPECT_EQ(titles(m.allInboxTasks()), QStringList({"both", "theirs"}));
}

TEST_F(TodayTest, AJustDeletedTaskLeavesTheInboxBeforeTheNextSnapshot)
{
    putOwn({task("keep", {}), task("gone", {})});
    TodayModel& m = makeModel();
    m.setViewMode("inbox");
    // Reading the count first makes the model work out its Inbox before the deletion, so the
    // checks below test an update and not a first computation.
    ASSERT_EQ(m.inboxCount(), 2);
    // No settle() follows, so the lists must drop the task on the local deletion alone.
    ann().store->deleteTask(*WriteTest::find(ann().store->tasks(), "gone"));
    EXPECT_EQ(titles(m.inboxNoDueDate()), QStringList{"keep"});
    EXPECT_EQ(m.inboxCount(), 1);
}

// ---- agreement with the store ----

// Every combination of sort, filters and the upcoming switch over a random
// mix of own and shared tasks: the model's single pass gives exactly the
// filtered store queries.
TEST_F(TodayTest, ListsEqualTheFilteredStoreQueriesOnARandomFixture)
{
    shareProject("team", {{"ann", SharingPermissions::all()}});
    Project hidden = makeProject("hidden", "Hidden", 1, now());
    hidden.hideFromToday = true;
    putProject(hidden);
    putProject(makeProject("work", "Work", 2, now()));
    // The fixed seed gives the same fixture in every run, so the combination named in a failure
    // can be run again.
    QRandomGenerator random(20261214);
    const QStringList words{"alpha", "Beta", "gamma", "Delta", "échelle", "Zulu", "beta"};
    // The empty text stands twice, so about two tasks in five have no project.
    const QStringList projects{"", "", "work", "hidden", "team"};
    for (int i = 0; i < 160; ++i) {
        // Gives offsets from -8 to 21, which covers overdue work, the 14-day window and days
        // beyond it.
        const int dayOffset = int(random.bounded(30)) - 8;
        MKTask t = task(QString("t%1").arg(i), random.bounded(8) == 0 ? std::nullopt : std::optional<int>(dayOffset),
                        words[random.bounded(words.size())] + QString::number(random.bounded(3)));
        // Four creation times, five sort orders and at most 21 titles over 160 tasks force many
        // ties, so the later steps of each comparison decide places too. "Beta" and "beta" add
        // ties that differ only in case.
        t.createdAt = now().addSeconds(random.bounded(4));
        t.sortOrder = random.bounded(5);
        if (random.bounded(3) == 0)
            t.dueTime = QString("%1:00").arg(random.bounded(24), 2, 10, QChar('0'));
        // A draw of 3 leaves the priority unset, so about one task in four has none.
        if (const int p = int(random.bounded(4)); p < 3)
            t.priority = TaskPriority(p);
        t.isCompleted = random.bounded(10) == 0;
        const QString project = projects[random.bounded(projects.size())];
        if (!project.isEmpty())
            t.projectId = project;
        if (project == "team")
            putTask("mk_shared_projects/team/tasks/" + t.id, t);
        else
            putOwn(t);
        if (project == "team" && random.bounded(4) == 0) {
            MKTask copy = t;
            // The copy keeps the id but loses the project and gets another title, so comparing
            // whole tasks shows which of the two was chosen.
            copy.projectId.reset();
            copy.title += " own copy";
            putOwn(copy); // the same id in both trees: one copy wins
        }
    }
    settle();
    // Without shared tasks in the store the comparisons would still pass but would cover only the
    // user's own tree.
    ASSERT_FALSE(ann().store->sharedProjectTasks().value("team").isEmpty());
    TodayModel& m = makeModel();
    FirestoreService& store = *ann().store;
    // 6 sorts, 3 priorities, 3 projects and 2 switch positions make 108 combinations. One model
    // goes through them all, so a list left over from the previous combination would show up as a
    // mismatch.
    for (const char* sort : {"Default", "Due Date", "Priority", "Due Time", "Title", "Bogus"})
        for (const char* priority : {"", "high", "low"})
            for (const char* project : {"__none__", "", "work"})
                for (bool upcoming : {false, true}) {
                    m.setSortModeRaw(sort);
                    m.setPriorityFilterRaw(priority);
                    m.setProjectFilterRaw(project);
                    m.setIncludeUpcoming(upcoming);
                    const std::string where = std::string(sort) + "/" + priority + "/" + project + "/" +
                                              (upcoming ? "upcoming" : "today");
                    const QList<MKTask> today = m.applyFilter(store.parts().queries.todayTasks());
                    ASSERT_EQ(idsOf(m.todayList()), idsOf(today)) << where;
                    ASSERT_TRUE(m.todayList() == today) << where << ": the winning copies";
                    const QList<MKTask> ahead = store.parts().queries.upcomingTasks(m.upcomingDays());
                    // The upcoming list is compared only with the switch on; with it off, the flat
                    // list below must hold today's tasks alone.
                    if (upcoming) {
                        ASSERT_EQ(idsOf(m.upcomingList()), idsOf(m.applyFilter(ahead))) << where;
                    }
                    // The two queries are joined before applyFilter sees them, so the expected
                    // list is filtered and ordered as one and not as two lists placed end to end.
                    const QList<MKTask> flat = m.applyFilter(upcoming ? store.parts().queries.todayTasks() + ahead
                                                                      : store.parts().queries.todayTasks());
                    ASSERT_EQ(idsOf(m.flatTodayList()), idsOf(flat)) << where;
                }
}

TEST_F(TodayTest, TheZeroScreenReplacesAListThatFiltersLeaveEmpty)
{
    MKTask due = task("due", 0);
    due.priority = TaskPriority::low;
    putOwn({due, task("tomorrow", 1)});
    TodayModel& m = makeModel([] { return 13; });
    // The coming days are off by default, so "tomorrow" has no row yet.
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"d:due", "f:end"}));
    m.setPriorityFilterRaw("high");
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"e:today", "f:end"}));
    m.setPriorityFilterRaw("");
    // Neither task has a project, so this empties the coming days as well, and the zero screen
    // must show even with them turned on.
    m.setProjectFilterRaw("work");
    m.setIncludeUpcoming(true);
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"e:today", "f:end"}));
    m.setProjectFilterRaw("__none__");
    // Title is a flat order, so both days run together and "due" precedes "tomorrow" by its text.
    m.setSortModeRaw("Title");
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"d:due", "d:tomorrow", "f:end"})) << "flat: no headers";
    // Back in Default the days are grouped again: today's task has no header, while the next day
    // gets one, with the prefix b.
    m.setSortModeRaw("Default");
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"d:due", "b:Tomorrow", "d:tomorrow", "f:end"}));
}
