// The Today screen's state around its lists: the task-visibility explainer,
// the keyed entries and their diff, the Inbox badge, the footer, the empty
// state's message index and search requests.
#include "TodayTestKit.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"
#include "support/ParamNames.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;

namespace {

// One quick-added task, the settings it meets, and whether the explainer should then be offered.
struct ExplainerCase {
    const char* name;
    std::optional<int> dueIn; // days from today; none: undated
    const char* project; // "" none; "work" ordinary; "inbox" personal Inbox hidden from Today
    bool includeUpcoming;
    // An empty string sets no priority filter.
    const char* priorityFilter;
    // "__none__" is the value for no project filter: the undisturbed inbox task due today is
    // visible under it.
    const char* projectFilter;
    bool offered;
};

// An offer needs two things: the task is hidden, and it either has no project or date, or sits in
// the personal Inbox. The task 30 days ahead in "work" is hidden too, yet gets no offer because it
// has a project and a date. A project the store does not know counts as an ordinary one.
const ExplainerCase kExplainerCases[] = {
    {"inbox task due today is visible", 0, "", false, "", "__none__", false},
    {"inbox task without date", std::nullopt, "", false, "", "__none__", true},
    {"inbox task in five days without upcoming", 5, "", false, "", "__none__", true},
    {"inbox task in five days with upcoming", 5, "", true, "", "__none__", false},
    {"project filter hides an inbox task", 0, "", false, "", "work", true},
    {"priority filter hides an inbox task", 0, "", false, "high", "__none__", true},
    {"ordinary project next month", 30, "work", false, "", "__none__", false},
    {"ordinary project without date", std::nullopt, "work", false, "", "__none__", true},
    {"personal inbox hidden from Today", 0, "inbox", false, "", "__none__", true},
    {"project the store does not list", 30, "elsewhere", false, "", "__none__", false},
};

MK_PRINT_ROW_AS(ExplainerCase, name)

class ExplainerTest : public TodayTest, public ::testing::WithParamInterface<ExplainerCase> {};

} // namespace

TEST_P(ExplainerTest, IsOfferedOnlyForAHiddenTaskThatWentToTheInboxOrHasNoDate)
{
    const ExplainerCase& c = GetParam();
    putProject(makeProject("work", "Work", 0, now()));
    Project inbox = makeProject("inbox", "Inbox", 1, now());
    inbox.isPersonalInbox = true;
    inbox.hideFromToday = true;
    putProject(inbox);
    // The model judges a task by the flags of its project, so both projects have to reach the
    // store before the task is handed over.
    settle();
    TodayModel& m = makeModel();
    m.setIncludeUpcoming(c.includeUpcoming);
    m.setPriorityFilterRaw(c.priorityFilter);
    m.setProjectFilterRaw(c.projectFilter);
    // The task is not written to the database; the model decides from the value it is given.
    MKTask t = task("new", c.dueIn);
    // An empty name leaves projectId unset, which is not the same as setting it to an empty
    // string.
    if (*c.project)
        t.projectId = QString(c.project);

    EXPECT_EQ(m.handleQuickAddedTask(t), c.offered);
    EXPECT_EQ(m.taskVisibilityExplainer().has_value(), c.offered);
    // Offering and spending are separate steps: the flag stays false here even in the rows where
    // an offer was just made.
    EXPECT_FALSE(m.hasSeenTodayTaskVisibilityExplainer()) << "an offer not yet shown is not spent";
    if (c.offered) {
        m.markTaskVisibilityExplainerShown();
        EXPECT_TRUE(m.hasSeenTodayTaskVisibilityExplainer()) << "spent once shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExplainerTest, ::testing::ValuesIn(kExplainerCases),
                         [](const ::testing::TestParamInfo<ExplainerCase>& row) {
                             // The row names contain spaces, which a test name may not, so they go
                             // through paramName together with the row's index.
                             return paramName(row.index, QString::fromLatin1(row.param.name));
                         });

// The explainer speaks of a task by the rule the lists are drawn by: for
// every task the store holds, under every setting, it calls a task visible
// exactly when the Today mode lists it.
TEST_F(TodayTest, TheExplainerCallsVisibleExactlyWhatTheListsShow)
{
    putProject(makeProject("work", "Work", 0, now()));
    Project hidden = makeProject("hidden", "Hidden", 1, now());
    hidden.hideFromToday = true;
    putProject(hidden);
    QList<MKTask> tasks;
    // With the window set to three days below, 3 and 4 lie on either side of its end; the negative
    // days are overdue, and the last task has no date.
    const QList<std::optional<int>> days{-3, -1, 0, 1, 3, 4, 9, std::nullopt};
    const QStringList projects{"", "work", "hidden"};
    int n = 0;
    for (const auto& due : days)
        for (const QString& project : projects)
            for (int state = 0; state < 3; ++state) {
                MKTask t = task(QStringLiteral("t%1").arg(n++), due);
                if (!project.isEmpty())
                    t.projectId = project;
                if (state == 1)
                    t.priority = TaskPriority::high;
                if (state == 2) {
                    t.isCompleted = true;
                    t.completedAt = now();
                }
                tasks.append(t);
            }
    // The last moment of today and the first of tomorrow.
    MKTask late = task("late", std::nullopt);
    late.dueDate = berlin(2026, 1, 15).addSeconds(-1);
    MKTask early = task("early", std::nullopt);
    early.dueDate = berlin(2026, 1, 15);
    tasks << late << early;
    putOwn(tasks);
    ann().settings->set(todayKeys::upcomingDays, 3);
    TodayModel& m = makeModel();

    struct Setting {
        bool upcoming;
        const char* priority;
        const char* project;
    };
    for (const Setting& setting :
         {Setting{false, "", "__none__"}, Setting{true, "", "__none__"}, Setting{true, "high", "__none__"},
          Setting{false, "", "work"}, Setting{true, "", ""}, Setting{true, "high", "hidden"}}) {
        m.setIncludeUpcoming(setting.upcoming);
        m.setPriorityFilterRaw(QString::fromLatin1(setting.priority));
        m.setProjectFilterRaw(QString::fromLatin1(setting.project));
        // Visible means being in either list. The upcoming list is read under every setting, so
        // one that ignored includeUpcoming would show up as a mismatch.
        QSet<QString> listed;
        for (const MKTask& t : m.todayList())
            listed.insert(t.id);
        for (const MKTask& t : m.upcomingList())
            listed.insert(t.id);
        for (const MKTask& t : ann().store->tasks()) {
            const std::string where = t.id.toStdString() + " with upcoming " + (setting.upcoming ? "on" : "off") +
                                      ", priority '" + setting.priority + "', project '" + setting.project + "'";
            EXPECT_EQ(m.isTaskVisibleInTodayMode(t), listed.contains(t.id)) << where;
            // The check runs one way only: a listed task must not be explained, but a hidden one
            // need not be, as with a dated task in an ordinary project.
            if (listed.contains(t.id)) {
                EXPECT_FALSE(m.shouldShowInboxExplainer(t)) << where;
            }
        }
    }
}

TEST_F(TodayTest, TheExplainerIsOfferedOnceAndNeverInTheInbox)
{
    TodayModel& m = makeModel();
    m.setViewMode("inbox");
    EXPECT_FALSE(m.handleQuickAddedTask(task("a", {})));
    // A refusal in the Inbox leaves the single offer unspent, so the next add on Today can still
    // use it.
    EXPECT_FALSE(m.hasSeenTodayTaskVisibilityExplainer());

    m.setViewMode("today");
    ASSERT_TRUE(m.handleQuickAddedTask(task("b", {})));
    const auto& e = *m.taskVisibilityExplainer();
    EXPECT_EQ(e.title, "Where did my task go?");
    EXPECT_EQ(e.message, "Your task was saved, but it went to inbox - here is why:");
    EXPECT_EQ(e.reasons.size(), 2);
    EXPECT_EQ(e.primaryActionLabel, QString("Open Inbox"));
    // Marking records that the explainer was seen, and clearing takes the current one away. Task
    // "c" is as undated as "b", so only the record can be what refuses it.
    m.markTaskVisibilityExplainerShown();
    m.clearTaskVisibilityExplainer();
    EXPECT_FALSE(m.handleQuickAddedTask(task("c", {})));
    EXPECT_FALSE(m.taskVisibilityExplainer());
}

TEST_F(TodayTest, OpenInboxShowsTheUndatedListAndDropsTheFiltersThatHidTheTask)
{
    MKTask t = task("hidden", {});
    putOwn(t);
    TodayModel& m = makeModel();
    // Each of these three settings would keep the task out of sight: its undated section is
    // switched off, its priority is not high, and it is not in "work". The action has to undo all
    // three.
    m.setShowNoDueDateInInbox(false);
    m.setPriorityFilterRaw("high");
    m.setProjectFilterRaw("work");
    m.setSortModeRaw("Title");
    ASSERT_TRUE(m.handleQuickAddedTask(t));

    m.handleTaskVisibilityExplainerAction(TodayTaskVisibilityExplainer::Action::openInbox);
    EXPECT_EQ(m.viewMode(), "inbox");
    EXPECT_TRUE(m.showNoDueDateInInbox());
    EXPECT_EQ(m.priorityFilterRaw(), "");
    EXPECT_EQ(m.projectFilterRaw(), "__none__");
    EXPECT_EQ(m.sortModeRaw(), "Title") << "the order hides nothing";
    // An entry's id is a letter for its kind, a colon and its key: "d:hidden" is the row of the
    // task "hidden", between its section's header and the end entry.
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"c:No Due Date", "d:hidden", "f:end"}));
}

TEST_F(TodayTest, LoadingShowsUntilTheFirstSnapshot)
{
    // ann() would return a session that is already listening, and the loading entry would be gone;
    // open() leaves startListening() to the test.
    Session& s = open("ann");
    TodayModel m(servicesOf(s));
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"a:loading", "f:end"}));
    s.store->startListening();
    settle();
    // The database holds no tasks, so the first snapshot replaces the loading entry with the empty
    // state and not with rows.
    EXPECT_EQ(idsOfEntries(m.entries()), QStringList({"e:today", "f:end"}));
}

// The first delivery after "loading" adds the rows without comparing or
// naming each: what a listener is told leaves the rows unnamed, and what
// lastDiff() spells is the diff of the two whole lists.
TEST_F(TodayTest, TheFirstDeliveryAfterLoadingAddsTheRowsUnnamed)
{
    struct Case {
        const char* name;
        int today;
        int coming;
        bool upcoming;
    };
    const Case cases[] = {
        {"no task: the zero screen", 0, 0, false},
        {"a long Today list", 400, 0, false},
        {"Today and the coming days", 300, 60, true},
        {"more coming days", 0, 40, true},
    };
    // Each case adds its tasks to those before it, under a session of its own.
    int today = 0;
    int coming = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        today += c.today;
        coming += c.coming;
        // The first three letters of the case's name keep its ids apart from those of earlier
        // cases, whose tasks stay in the database.
        const QString prefix = QString::fromLatin1(c.name).left(3) + u'-';
        QList<MKTask> tasks;
        // Today's tasks fall due today, yesterday or the day before, and coming ones in one to
        // four days, inside the seven-day window set below. Titles repeat after 13, so many rows
        // share one.
        for (int i = 0; i < c.today + c.coming; ++i)
            tasks.append(task(prefix + QString::number(i), i < c.today ? -(i % 3) : 1 + i % 4,
                              QStringLiteral("Task %1").arg(i % 13)));
        putOwn(tasks);
        Session& s = open("ann");
        s.settings->set(todayKeys::includeUpcoming, c.upcoming);
        s.settings->set(todayKeys::upcomingDays, 7);
        TodayModel m(servicesOf(s));
        // Kept as a copy, because the model's own list moves on and the diff at the end needs the
        // list as it was before the delivery.
        const QList<TodayEntry> loading = m.entries();
        ASSERT_EQ(idsOfEntries(loading), QStringList({"a:loading", "f:end"}));
        QList<TodayEntriesDiff> told;
        QObject::connect(&m, &TodayModel::entriesChanged, [&](const TodayEntriesDiff& d) { told.append(d); });
        // Read before listening starts, so the difference covers the first delivery alone.
        const quint64 compared = m.entriesCompared();
        s.store->startListening();
        settle();

        const QList<TodayEntry> shown = m.entries();
        qsizetype rows = 0;
        for (const TodayEntry& e : shown)
            rows += e.kind == TodayEntry::Kind::row ? 1 : 0;
        // The totals build up over the cases: 0, then 400, then 700 due plus 60 coming makes 760,
        // then 700 plus 100 makes 800.
        ASSERT_EQ(rows, today + (c.upcoming ? coming : 0));
        // The limit does not grow with the list: it leaves room for a few headers and the end
        // entry, while one comparison per row would come to 400 or more.
        EXPECT_LT(m.entriesCompared() - compared, 16u) << "no row is compared or named on its way in";
        ASSERT_EQ(told.size(), 1);
        // The flag stands for the rows left unnamed, so the zero screen, which has none, must not
        // set it.
        EXPECT_EQ(told.front().everyRowAdded, rows > 0);
        EXPECT_LT(told.front().added.size(), 16) << "the rows go unnamed";
        const TodayEntriesDiff whole = TodayEntriesDiff::between(loading, shown);
        // Asking for lastDiff() gives the full form: the flag is off and each entry is named, just
        // as a comparison of the two lists would give it.
        const TodayEntriesDiff& spelled = m.lastDiff();
        EXPECT_FALSE(spelled.everyRowAdded);
        EXPECT_EQ(spelled.added, whole.added);
        EXPECT_EQ(spelled.changed, whole.changed);
        EXPECT_EQ(spelled.removed, whole.removed);
        EXPECT_EQ(spelled.reordered, whole.reordered);
    }
}

// The Today rows hold no copies of the own tasks: each row's entry is the
// store's task itself, after the screen opens, after edits that move rows
// and the own list, after tasks come and go, and after a sort change.
TEST_F(TodayTest, TheRowsAreTheStoresOwnTasksThroughEveryChange)
{
    QList<MKTask> tasks;
    // Ids are padded to three digits, k000 to k299, so their text order is their number order, and
    // the "a" and "z" tasks added later sort before and after them.
    for (int i = 0; i < 300; ++i)
        tasks.append(task(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), -(i % 3),
                          QStringLiteral("Task %1").arg(i % 17)));
    putOwn(tasks);
    TodayModel& m = makeModel();
    FirestoreService& store = *ann().store;
    // A failed ASSERT in this lambda ends the lambda and not the test, so the later rounds still
    // run; the text in "where" tells which step failed.
    const auto rowsAreTheStores = [&](const std::string& where) {
        qsizetype rows = 0;
        for (const TodayEntry& e : m.entries()) {
            if (e.kind != TodayEntry::Kind::row)
                continue;
            ++rows;
            const qsizetype at = store.parts().taskLists.ownIndex(e.key);
            ASSERT_GE(at, 0) << where << ": " << e.key.toStdString();
            // Addresses are compared, not values: an equal copy of the task would fail here.
            ASSERT_EQ(e.task, &store.tasks().at(at)) << where << ": " << e.key.toStdString();
        }
        // Without this count, a row missing from the entries would go unnoticed by the loop above.
        EXPECT_EQ(rows, m.todayList().size()) << where;
    };
    rowsAreTheStores("opened");
    // Returns a copy, so a test edit touches the store's task only through updateTask().
    const auto held = [&](const QString& id) { return *WriteTest::find(store.tasks(), id); };
    // The factors 7, 13 and 19 spread the edits over the list: round 2 renames k014, moves k026
    // and completes k039.
    for (int round = 0; round < 12; ++round) {
        const std::string where = "round " + std::to_string(round);
        // A row renamed in place, one moved to another day, one completed,
        // and new tasks ahead of and behind the others in the own list.
        MKTask renamed = held(QStringLiteral("k%1").arg(round * 7 % 300, 3, 10, QLatin1Char('0')));
        renamed.title += QStringLiteral(" again");
        store.updateTask(renamed, false);
        settle();
        rowsAreTheStores(where + ", renamed");
        MKTask moved = held(QStringLiteral("k%1").arg(round * 13 % 300, 3, 10, QLatin1Char('0')));
        // The new day runs from 14 back to 11 January, so a moved task is still due or overdue and
        // keeps a place on Today.
        moved.dueDate = berlin(2026, 1, 14 - round % 4);
        store.updateTask(moved, false);
        store.parts().completion.completeTask(
            held(QStringLiteral("k%1").arg(round * 19 % 300 + 1, 3, 10, QLatin1Char('0'))));
        settle();
        rowsAreTheStores(where + ", moved and completed");
        putOwn({task(QStringLiteral("a%1").arg(round), 0), task(QStringLiteral("z%1").arg(round), -1)});
        rowsAreTheStores(where + ", added");
        // Rounds 3, 7 and 11 switch the sort, so the rounds after them edit a list in another
        // order.
        if (round % 4 == 3) {
            m.setSortModeRaw(m.sortModeRaw() == u"Title" ? QStringLiteral("Default") : QStringLiteral("Title"));
            rowsAreTheStores(where + ", sorted again");
        }
    }
}

// In the flat sorts, a row edited in place shows its new value: the
// entries are drawn from the rows themselves, not from a sorted copy taken
// before the edit.
TEST_F(TodayTest, ARowEditedInPlaceInAFlatSortShowsItsNewValue)
{
    for (const char* sort : {"Priority", "Title"}) {
        SCOPED_TRACE(sort);
        // The old model goes before the setting changes, so the next one starts out in the sort
        // under test.
        model.reset();
        ann().settings->set(todayKeys::sortMode, QString::fromLatin1(sort));
        MKTask a = task(QStringLiteral("a%1").arg(sort), 0, "Alpha");
        MKTask b = task(QStringLiteral("b%1").arg(sort), 0, "Beta");
        MKTask c = task(QStringLiteral("c%1").arg(sort), 0, "Gamma");
        // Priorities and titles give the same order, and "Beta, renamed" still falls between
        // "Alpha" and "Gamma". The row therefore keeps its place in both sorts, and the edit
        // counts as a change and not a move.
        a.priority = TaskPriority::high;
        b.priority = TaskPriority::medium;
        c.priority = TaskPriority::low;
        putOwn({a, b, c});
        TodayModel& m = makeModel();
        MKTask renamed = *WriteTest::find(ann().store->tasks(), b.id);
        renamed.title = "Beta, renamed";
        ann().store->updateTask(renamed, false);
        settle();
        const auto row = std::find_if(m.entries().cbegin(), m.entries().cend(),
                                      [&](const TodayEntry& e) { return e.key == b.id; });
        ASSERT_NE(row, m.entries().cend());
        ASSERT_TRUE(row->task);
        EXPECT_EQ(row->task->title, "Beta, renamed");
        EXPECT_EQ(m.lastDiff().changed, QStringList{TodayEntry(TodayEntry::Kind::row, b.id).id()});
        for (const MKTask& t : ann().store->tasks())
            ann().store->deleteTask(t);
        settle();
    }
}

TEST_F(TodayTest, OneChangedTaskChangesOneEntry)
{
    putOwn({task("a", 0, "Alpha"), task("b", 0, "Beta"), task("c", -1, "Gamma")});
    TodayModel& m = makeModel();
    QSignalSpy spy(&m, &TodayModel::entriesChanged);

    MKTask b = *WriteTest::find(ann().store->tasks(), "b");
    b.title = "Beta, renamed";
    b.updatedAt = now();
    ann().store->updateTask(b, false);
    settle();
    // The number of signals is left open; what matters is that the last diff names the one changed
    // row.
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(m.lastDiff().changed, QStringList{"d:b"});
    EXPECT_TRUE(m.lastDiff().added.isEmpty());
    EXPECT_FALSE(m.lastDiff().reordered);

    spy.clear();
    ann().store->parts().completion.completeTask(*WriteTest::find(ann().store->tasks(), "c"));
    settle();
    EXPECT_EQ(m.lastDiff().removed, QStringList{"d:c"});
    // Removing a row must not report its neighbours as changed, even though "a" and "b" may now
    // stand at other positions.
    EXPECT_TRUE(m.lastDiff().changed.isEmpty());
}

TEST_F(TodayTest, TheBadgeBouncesWhenTheInboxGrowsAndOnlyThen)
{
    putOwn(task("first", {}));
    TodayModel& m = makeModel();
    // The task already there when the model is made is counted without a bounce.
    ASSERT_EQ(m.inboxCount(), 1);
    EXPECT_FALSE(m.inboxBadgeBounce());

    // "third" has a date and still counts, so the Inbox number goes from 1 to 3 and not to 2.
    putOwn({task("second", {}), task("third", 2)});
    EXPECT_EQ(m.inboxCount(), 3);
    EXPECT_TRUE(m.inboxBadgeBounce());
    // The bounce lasts 300 ms of the scheduler's virtual time: still on at 299, off one
    // millisecond later.
    scheduler.advance(299);
    EXPECT_TRUE(m.inboxBadgeBounce());
    scheduler.advance(1);
    EXPECT_FALSE(m.inboxBadgeBounce());

    ann().store->parts().completion.completeTask(*WriteTest::find(ann().store->tasks(), "second"));
    settle();
    EXPECT_EQ(m.inboxCount(), 2);
    EXPECT_FALSE(m.inboxBadgeBounce()) << "a shrinking Inbox does not bounce";
}

TEST_F(TodayTest, FooterShowsTheNewestUndoEntryOrTheHistoryLink)
{
    putOwn({task("a", 0), task("b", 0), task("c", 0)});
    TodayModel& m = makeModel();
    struct Row {
        int entries;
        bool banner;
        bool undoAll;
    };
    EXPECT_FALSE(m.footerFace().showsBanner);
    // Each completion adds its own undo entry, so the queue holds three, with the one for "c" the
    // newest.
    for (const char* id : {"a", "b", "c"})
        m.completeWithUndo(*WriteTest::find(ann().store->tasks(), id));
    const auto face = m.footerFace();
    EXPECT_TRUE(face.showsBanner);
    EXPECT_EQ(face.message, "Task completed");
    EXPECT_EQ(face.queueCount, 3);
    EXPECT_TRUE(face.offersUndoAll);

    m.undoLast();
    EXPECT_EQ(m.footerFace().queueCount, 2);
    m.undoLast();
    EXPECT_EQ(m.footerFace().queueCount, 1);
    EXPECT_FALSE(m.footerFace().offersUndoAll) << "one entry: Undo only";
    // undoAll() also works on a single entry, although the footer no longer offers it then.
    m.undoAll();
    EXPECT_FALSE(m.footerFace().showsBanner);

    // The model opens no screen itself: it sets the selection in nav, and the shell follows that.
    m.viewHistory();
    EXPECT_EQ(nav.selection(), MacSidebarItem::history);
}

TEST_F(TodayTest, EverySwitchOfModeDrawsANewMessageIndexAndNothingElseDoes)
{
    int draws = 0;
    // The source returns 7, 8, 9 in turn, so the index shows which draw it came from; the first is
    // made along with the model.
    TodayModel& m = makeModel([&] { return 7 + draws++; });
    EXPECT_EQ(m.emptyStateIndex(), 7);
    putOwn(task("x", 0));
    EXPECT_EQ(m.emptyStateIndex(), 7) << "a list change keeps the message";
    m.setViewMode("inbox");
    EXPECT_EQ(m.emptyStateIndex(), 8);
    m.setViewMode("today");
    EXPECT_EQ(m.emptyStateIndex(), 9);
    // One draw for the new model and one for each switch. The count also rules out a draw whose
    // result was thrown away when the list changed.
    EXPECT_EQ(draws, 3);
}

TEST_F(TodayTest, ASearchRequestIsConsumedOnceWhenTodayIsSelected)
{
    nav.setSelection(MacSidebarItem::projects);
    TodayModel& m = makeModel();
    QSignalSpy opened(&m, &TodayModel::searchRequested);
    nav.requestSearch();
    // There is no view here to pass the command on, so the test calls the handler itself.
    // requestSearch() has already selected Today, which is why the request is served at once.
    m.handleMacSearchCommand();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_FALSE(nav.pendingSearch());
    m.handleMacSearchCommand();
    EXPECT_EQ(opened.count(), 1);

    nav.setSelection(MacSidebarItem::projects);
    // Sets the flag without selecting Today, as requestSearch() would, and so leaves a request
    // waiting behind another section.
    nav.setPendingSearch(true);
    m.handleMacSearchCommand();
    EXPECT_EQ(opened.count(), 1) << "the request waits for Today";
    EXPECT_TRUE(nav.pendingSearch());
}

TEST_F(TodayTest, AtMidnightTheListsAndTheDateMoveToTheNewDay)
{
    putOwn(task("soon", 1));
    TodayModel& m = makeModel();
    ASSERT_TRUE(m.todayList().isEmpty());
    const QString before = m.dateString();
    // The clock and the scheduler move separately. The clock must already be past midnight when
    // the timers run, or the model would work out its lists for the 14th again. From noon, 12
    // hours and one second are 43,201,000 ms.
    cloud->clock().set(berlin(2026, 1, 15, 0, 0).addSeconds(1));
    scheduler.advance(12 * 3600 * 1000 + 1000);
    ASSERT_EQ(m.todayList().size(), 1);
    EXPECT_EQ(m.todayList().first().id, "soon");
    EXPECT_NE(m.dateString(), before);
}
