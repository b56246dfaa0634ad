/*
 * Checks the list model of the all-tasks screen against a store with a small fixed set of tasks.
 * Tests change settings, tasks or the selection, then read back the order, groups, entries, chip
 * texts and undo entries that follow. Tables drive the search, sort, grouping and click cases, and
 * each row starts from a new fixture. Reading the model after a settings change gives the new
 * result at once, while its changed signal waits for the event loop, so tests that count signals
 * call settle() first.
 */
#include "support/ParamNames.h"
#include "ui/tasks/TasksFixture.h"

#include "platform/TextUtil.h"
#include "ui/tasks/AllTasksModel.h"

#include <QSignalSpy>
#include <functional>

namespace mk::test {
namespace {

// Six tasks and two projects on 2026-01-01 (Berlin), created a second apart:
//   a "Alpha report"  high    Work     due today 00:30 (already past)
//   b "beta Notes"    low     Inbox    due yesterday, notes hold "WORD"
//   c "Gamma  ray"    -       Errands  due in 7 days
//   d "delta"         medium  Inbox    due in 6 days
//   e "Echo"          -       Work     completed
//   f "Fox"           -       a project no longer listed, no date
// The store lists them by id; the sorts are stable over that order.
class AllTasksModelTest : public TasksFixture {
protected:
    void SetUp() override
    {
        // The base has to go first: the store, settings and clock used below come from it.
        TasksFixture::SetUp();
        addProject(makeProject("work", "Work", 0, now()));
        addProject(makeProject("errands", "Errands", 1, now()));
        MKTask a = task("a", "Alpha report", 1);
        a.priority = TaskPriority::high;
        a.projectId = QStringLiteral("work");
        // 00:30 is already past but still today, which tells a comparison of days from one of
        // instants: this task must count as due today and not as overdue.
        a.dueDate = day(0, 0, 30);
        MKTask b = task("b", "beta Notes", 2);
        b.priority = TaskPriority::low;
        b.notes = QStringLiteral("Contains WORD");
        b.dueDate = day(-1);
        // The two blanks in the title are what the search for two blanks finds.
        MKTask c = task("c", "Gamma  ray", 3);
        c.projectId = QStringLiteral("errands");
        // The first instant outside the week. Together with "d", due at 23:59 on day 6, it holds
        // the edge of "This Week" from both sides.
        c.dueDate = day(7, 0, 0);
        MKTask d = task("d", "delta", 4);
        d.priority = TaskPriority::medium;
        d.dueDate = day(6, 23, 59);
        MKTask e = task("e", "Echo", 5);
        e.projectId = QStringLiteral("work");
        e.isCompleted = true;
        e.completedAt = now();
        MKTask f = task("f", "Fox", 6);
        // No project has this id. Grouping and sorting by project put the task with the Inbox, yet
        // the Inbox filter leaves it out.
        f.projectId = QStringLiteral("gone");
        add({a, b, c, d, e, f});
        model = std::make_unique<AllTasksModel>(store(), settings(), cloud->clock());
    }

    QStringList active() const { return idsOf(model->activeTasks()); }

    // Writes each group as "title:ids", such as "Inbox:f,d,b". A group is a range of
    // activeTasks(), not a list of its own, so this comes out right only if the model lays its
    // active tasks out group by group. The flat mode gives one group with an empty title, hence
    // ":f,d,c,b,a".
    QStringList groups() const
    {
        QStringList out;
        for (const AllTasksModel::Group& g : model->groupedActiveTasks()) {
            QStringList ids;
            for (qsizetype i = g.first; i < g.first + g.count; ++i)
                ids.append(model->activeTasks()[i].id);
            out.append(g.title + ":" + ids.join(","));
        }
        return out;
    }

    // Held by pointer because it is built at the end of SetUp, and because one test has to drop it
    // early.
    std::unique_ptr<AllTasksModel> model;
};

TEST_F(AllTasksModelTest, AnEmptyStoreHasNoGroupInAnyMode)
{
    // A second user's session, without tasks, next to the one the fixture filled.
    Session& empty = listening(QStringLiteral("nobody"));
    AllTasksModel m(*empty.store, *empty.settings, cloud->clock());
    for (const char* mode : {"flat", "project", "priority", "dueDate"}) {
        m.setGroupModeRaw(QString::fromUtf8(mode));
        EXPECT_TRUE(m.groupedActiveTasks().isEmpty()) << mode;
        EXPECT_TRUE(m.visibleTaskIds().isEmpty()) << mode;
    }
    const auto& entries = m.entries();
    // Without tasks the list still has entries: the counts come first, then the zero screen.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].text, QStringLiteral("0 active · 0 completed"));
    EXPECT_EQ(entries[1].kind, TaskListEntry::Kind::zeroScreen);
}

// ---- search, filters, sort ----

struct ListCase {
    const char* name;
    // Run on the settings after the model was built, so each row also checks that a living model
    // takes the change.
    std::function<void(Settings&)> settings;
    QStringList active;
    // Narrowed by the search alone. The priority, project and date filters leave "e" in, although
    // it has no priority and no due date.
    QStringList completed;
};

MK_PRINT_ROW_AS(ListCase, name)

class AllTasksLists : public AllTasksModelTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(AllTasksLists, SearchFilterSort)
{
    GetParam().settings(settings());
    // Read without settle() in between: the getters must not wait for the change signal.
    EXPECT_EQ(active(), GetParam().active);
    EXPECT_EQ(idsOf(model->completedTasks()), GetParam().completed);
}

// Stores a setting the way the screen's controls do: in the settings.
std::function<void(Settings&)> set(const char* key, const char* value)
{
    return [key, value](Settings& s) { s.set(QString::fromUtf8(key), QString::fromUtf8(value)); };
}

// Literal keys: the model's own constants may not be made yet while this
// table is.
const char* const kSearch = "allTasksSearchQuery";
const char* const kSort = "allTasksSortMode";
const char* const kPriority = "allTasksPriorityFilter";
const char* const kProject = "allTasksProjectFilter";
const char* const kStatus = "allTasksStatusFilter";

// An unknown priority or sort text falls back to the default, but an unknown project id matches
// nothing. An empty project text means the Inbox and is not the same as no filter. Sorting by
// project goes by name after the Inbox: Errands precedes Work although its order number is 1
// against 0. Ties keep the store's order by id, so "c" precedes "f" in the priority sort, while
// the default sort, newest first, puts "f" ahead. "This Week" takes "d" at 23:59 on day 6 and
// drops "c", due a minute later.
INSTANTIATE_TEST_SUITE_P(
    Table, AllTasksLists,
    ::testing::Values(
        ListCase{"DefaultIsNewestFirst", [](Settings&) {}, {"f", "d", "c", "b", "a"}, {"e"}},
        ListCase{"SearchIgnoresCase", set(kSearch, "ALPHA"), {"a"}, {}},
        ListCase{"SearchReadsNotes", set(kSearch, "word"), {"b"}, {}},
        ListCase{"SearchKeepsBlanks", set(kSearch, "  "), {"c"}, {}},
        ListCase{"SearchAppliesToCompleted", set(kSearch, "ech"), {}, {"e"}},
        ListCase{"PriorityHighDropsTasksWithout", set(kPriority, "high"), {"a"}, {"e"}},
        ListCase{"UnknownPriorityIsNoFilter", set(kPriority, "urgent"), {"f", "d", "c", "b", "a"}, {"e"}},
        ListCase{"ProjectEmptyIsTheInbox", set(kProject, ""), {"d", "b"}, {"e"}},
        ListCase{"ProjectById", set(kProject, "work"), {"a"}, {"e"}},
        ListCase{"ProjectNoLongerListed", set(kProject, "gone"), {"f"}, {"e"}},
        ListCase{"ProjectUnknown", set(kProject, "zzz"), {}, {"e"}},
        ListCase{"OverdueLeavesTodaysPastTime", set(kStatus, "Overdue"), {"b"}, {"e"}},
        ListCase{"DueToday", set(kStatus, "Due Today"), {"a"}, {"e"}},
        ListCase{"ThisWeekIsTodayAndSixDays", set(kStatus, "This Week"), {"d", "a"}, {"e"}},
        ListCase{"NoDate", set(kStatus, "No Date"), {"f"}, {"e"}},
        ListCase{"SortPriorityKeepsStoreOrderInTies", set(kSort, "Priority"), {"a", "d", "b", "c", "f"}, {"e"}},
        ListCase{"SortDueDateUndatedLast", set(kSort, "Due Date"), {"b", "a", "d", "c", "f"}, {"e"}},
        ListCase{"SortTitleByLocaleIgnoringCase", set(kSort, "Title"), {"a", "b", "d", "f", "c"}, {"e"}},
        ListCase{"SortProjectInboxFirst", set(kSort, "Project"), {"b", "d", "f", "c", "a"}, {"e"}},
        ListCase{"UnknownSortIsDefault", set(kSort, "Random"), {"f", "d", "c", "b", "a"}, {"e"}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- grouping ----

struct GroupCase {
    const char* name;
    const char* mode;
    // In the form groups() writes, so a row checks titles, the order of groups and the order
    // within them.
    QStringList groups;
};

MK_PRINT_ROW_AS(GroupCase, name)

class AllTasksGroups : public AllTasksModelTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(AllTasksGroups, Grouping)
{
    // Goes through the model's setter, where the list cases write to the settings directly.
    model->setGroupModeRaw(QString::fromUtf8(GetParam().mode));
    EXPECT_EQ(groups(), GetParam().groups);
}

// The Inbox takes its place by name here, between Errands and Work, whereas the sort by project
// puts it first. Within a group the chosen sort still holds: "f,d,b" is newest first. Due today at
// 00:30, "a" lands under Today even though that time has passed.
INSTANTIATE_TEST_SUITE_P(
    Table, AllTasksGroups,
    ::testing::Values(
        GroupCase{"Flat", "flat", {":f,d,c,b,a"}}, GroupCase{"UnknownIsFlat", "weird", {":f,d,c,b,a"}},
        GroupCase{"ByProjectInboxAmongNames", "project", {"Errands:c", "Inbox:f,d,b", "Work:a"}},
        GroupCase{
            "ByPriority", "priority", {"High Priority:a", "Medium Priority:d", "Low Priority:b", "No Priority:f,c"}},
        GroupCase{"ByDueDate", "dueDate", {"Overdue:b", "Today:a", "This Week:d", "Later:c", "No Date:f"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Opened again over lists that have not changed, with the same settings on
// the same day, the screen takes the layout the last one made instead of
// reading every task again; any change of the lists, the projects, the
// settings, the day or the store between the two lays the list out afresh.
TEST_F(AllTasksModelTest, AScreenOpenedAgainTakesTheLastLayoutOnlyOverWhatItWasMadeFrom)
{
    // Joins key, text and title, so that a changed heading or task title shows as well as a
    // changed order. Reading entries() is also what makes a model lay its list out, which the
    // counters below rely on.
    const auto keysOf = [](const AllTasksModel& m) {
        QStringList out;
        for (const TaskListEntry& e : m.entries())
            out.append(e.key + "=" + e.text + e.task.title);
        return out;
    };
    const QStringList first = keysOf(*model);
    EXPECT_EQ(model->fullLayouts(), 1u);
    {
        // Built over the same store, settings and day while the first model still lives: it must
        // show the same entries without a full layout of its own.
        AllTasksModel again(store(), settings(), cloud->clock());
        EXPECT_EQ(keysOf(again), first);
        EXPECT_EQ(again.fullLayouts(), 0u);
        EXPECT_EQ(again.keptLayoutsTaken(), 1u);
    }
    // The steps build on one another, so their order matters. The edit reuses the id "g" from the
    // step before, "Office" can show as a heading because the grouping by project is already set,
    // and the search for "golf" still holds on the next day, where "Golf club" matches it.
    const struct {
        const char* name;
        std::function<void()> change;
        const char* shows;
    } changes[] = {
        {"a task added", [&] { add({task("g", "Golf", 9)}); }, "Golf"},
        {"a task edited", [&] { add({task("g", "Golf club", 9)}); }, "Golf club"},
        {"another grouping", [&] { settings().set(AllTasksModel::kGroupModeKey, QStringLiteral("project")); },
         "Errands"},
        {"a project renamed", [&] { addProject(makeProject("work", "Office", 0, now())); }, "Office"},
        {"another search", [&] { settings().set(AllTasksModel::kSearchQueryKey, QStringLiteral("golf")); }, "Golf"},
        {"the next day", [&] { cloud->clock().advanceSeconds(86'400); }, "Golf"},
    };
    // No screen is open while the change comes: none lays the list out
    // again on hearing of it.
    model.reset();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        {
            // Lays the list out just before the change, so that there is a recent layout the next
            // model could wrongly take.
            AllTasksModel before(store(), settings(), cloud->clock());
            keysOf(before);
        }
        c.change();
        AllTasksModel after(store(), settings(), cloud->clock());
        const QStringList shown = keysOf(after);
        // Both counters are needed: the new content alone would not tell a fresh layout from a
        // kept one that was patched.
        EXPECT_EQ(after.fullLayouts(), 1u);
        EXPECT_EQ(after.keptLayoutsTaken(), 0u);
        EXPECT_TRUE(shown.join('|').contains(QString::fromUtf8(c.shows))) << shown.join('|').toStdString();
    }
    Session& other = listening(QStringLiteral("nobody"));
    // Same settings and clock as before, so the store is the one thing that differs.
    AllTasksModel elsewhere(*other.store, settings(), cloud->clock());
    elsewhere.entries();
    EXPECT_EQ(elsewhere.fullLayouts(), 1u) << "another store's lists";
}

TEST_F(AllTasksModelTest, TitleSortAgreesWithTheLocaleOverManyTitles)
{
    // Enough distinct titles that the sort-key cache grows while sorting.
    QList<MKTask> many;
    // Letters run backwards from z, so the tasks don't arrive in sorted order. Since 37 and 300
    // share no factor, the numbers (i * 37) % 300 never repeat and each title is distinct: i = 1
    // gives "y Äpfel 37", i = 27 gives "y Äpfel 99".
    for (int i = 0; i < 300; ++i)
        many.append(task(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')),
                         QStringLiteral("%1 Äpfel %2").arg(QChar(u'z' - i % 26)).arg((i * 37) % 300), 10 + i));
    add(many);
    model->setSortModeRaw(QStringLiteral("Title"));
    const QList<MKTask>& sorted = model->activeTasks();
    // The 300 new tasks and the five active ones of the fixture; "e" is completed and not counted.
    ASSERT_EQ(sorted.size(), 305);
    // Comparing neighbours is enough for the whole order. Equal titles would pass, as only a
    // greater one before a smaller one is wrong.
    for (qsizetype i = 1; i < sorted.size(); ++i)
        EXPECT_NE(TextUtil::localizedCaseInsensitiveCompare(sorted[i - 1].title, sorted[i].title),
                  std::weak_ordering::greater)
            << sorted[i - 1].title.toStdString() << " before " << sorted[i].title.toStdString();
}

TEST_F(AllTasksModelTest, TypingOnNarrowsAndATaskAddedMeanwhileIsFound)
{
    // The query grows, changes case, then shrinks again. "e" is in "delta", "beta Notes" and
    // "Alpha report", "el" in "delta" alone. Going back to "e" must bring "b" and "a" back, so a
    // model that narrows its last result may do so only when the new query extends the old one.
    const struct {
        const char* query;
        QStringList active;
    } steps[] = {{"e", {"d", "b", "a"}}, {"el", {"d"}}, {"EL", {"d"}}, {"e", {"d", "b", "a"}}};
    for (const auto& step : steps) {
        model->setSearchQuery(QString::fromUtf8(step.query));
        EXPECT_EQ(active(), step.active) << step.query;
    }
    // Added while the query is "e". "eli" extends that query, so narrowing the earlier matches
    // without noticing the new task would find nothing.
    add({task("g", "Delivery", 9)});
    model->setSearchQuery(QStringLiteral("eli"));
    EXPECT_EQ(active(), QStringList{"g"});
}

TEST_F(AllTasksModelTest, ProjectsSharingANameShareAGroup)
{
    // Groups go by the project's name and not its id: tasks of "work" and "work2" meet under one
    // heading, the newer "g" first.
    addProject(makeProject("work2", "Work", 2, now()));
    MKTask g = task("g", "Second work", 7);
    g.projectId = QStringLiteral("work2");
    add({g});
    model->setGroupModeRaw(QStringLiteral("project"));
    EXPECT_EQ(groups(), (QStringList{"Errands:c", "Inbox:f,d,b", "Work:g,a"}));
}

TEST_F(AllTasksModelTest, EntriesHeaderEveryNamedGroupAndFollowTheCompletedToggle)
{
    model->setGroupModeRaw(QStringLiteral("priority"));
    // Asks the model again at each call, as the entries change with the toggle below.
    auto keys = [&] {
        QStringList out;
        for (const TaskListEntry& e : model->entries())
            out.append(e.key);
        return out;
    };
    EXPECT_EQ(keys(),
              (QStringList{"counts", "group:High Priority", "a", "group:Medium Priority", "d", "group:Low Priority",
                           "b", "group:No Priority", "f", "c", "completedToggle:closed", "spacer"}));
    EXPECT_EQ(model->entries()[0].text, QStringLiteral("5 active · 1 completed"));
    // Entry 7 is the heading over "f" and "c", hence the count of 2.
    EXPECT_EQ(model->entries()[7].text, QStringLiteral("No Priority") + AllTasksModel::kGroupCountSeparator + "2");
    EXPECT_EQ(model->entries()[10].text, QStringLiteral("Completed (1)"));
    EXPECT_EQ(model->entries()[2].kind, TaskListEntry::Kind::row);
    model->setShowCompleted(true);
    // The toggle's key changes along with its state, so open and closed are two different entries
    // to whoever compares keys.
    EXPECT_EQ(keys().mid(10), (QStringList{"completedToggle:open", "e", "spacer"}));
    // Selection mode swaps every row for a selectable one, the same task in it.
    model->startSelecting();
    EXPECT_EQ(model->entries()[2].kind, TaskListEntry::Kind::custom);
    EXPECT_EQ(model->entries()[2].task.id, QStringLiteral("a"));
    // The closing space has its own height while selecting.
    EXPECT_EQ(model->entries().last().height, 120);
    // Visible tasks follow the groups and not the plain sort, and "e" counts because the completed
    // tasks are shown. Shift ranges run over what is visible.
    EXPECT_EQ(model->visibleTaskIds(), (QStringList{"a", "d", "b", "f", "c", "e"}));
}

// The list's source makes each entry from the store's task of the moment it
// is asked, found by key when the rows moved since the keys were handed out
// (a task added above them), and a task gone by then comes as empty space.
TEST_F(AllTasksModelTest, TheListSourceMakesEachEntryFromTheTaskOfNowByKey)
{
    // Taken before the changes below and kept through them: its keys stay those of this moment,
    // while entryAt() has to answer from the store as it is when asked.
    const TaskListSource source = model->listSource(false);
    const QList<TaskListEntry> entries = model->entries();
    ASSERT_EQ(source.keys.size(), entries.size());
    QList<qsizetype> others;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(source.keys[i], entries[i].key);
        EXPECT_TRUE(source.entryAt(i, source.keys[i]) == entries[i]) << source.keys[i].toStdString();
        if (entries[i].kind != source.kind)
            others.append(i);
    }
    // The source names the positions of its odd entries, such as counts and spacer; the rest share
    // the one kind it states.
    EXPECT_EQ(source.others, others) << "every entry that is no row is made at once";

    MKTask d = *published(QStringLiteral("d"));
    d.title = QStringLiteral("delta, renamed");
    EXPECT_TRUE(store().updateTask(d, false));
    // The newest task goes in on top. The rows were f, d, c, b, a and become g, f, d, c, a once
    // "b" is deleted too. The old place of "d" now holds "f", and that of "b" holds "c", so a
    // lookup by position alone would return the wrong task.
    add({task("g", "Newest", 9)});
    MKTask b = *published(QStringLiteral("b"));
    EXPECT_TRUE(store().deleteTask(b));
    settle();
    const qsizetype atD = source.keys.indexOf(QStringLiteral("d"));
    const qsizetype atB = source.keys.indexOf(QStringLiteral("b"));
    // Makes sure the position really is stale; otherwise the next checks would pass without any
    // search by key.
    ASSERT_NE(model->listSource(false).keys.indexOf(QStringLiteral("d")), atD) << "the rows moved";
    const TaskListEntry nowD = source.entryAt(atD, QStringLiteral("d"));
    EXPECT_EQ(nowD.key, QStringLiteral("d"));
    EXPECT_EQ(nowD.task.title, QStringLiteral("delta, renamed"));
    const TaskListEntry gone = source.entryAt(atB, QStringLiteral("b"));
    EXPECT_EQ(gone.key, QStringLiteral("b"));
    // The removed task keeps its key and takes no height, so a list still holding the old keys
    // gets an entry for each of them.
    EXPECT_EQ(gone.kind, TaskListEntry::Kind::spacer);
    EXPECT_EQ(gone.height, 0);
}

// ---- clicks and ranges ----

struct Click {
    const char* id;
    Qt::KeyboardModifiers modifiers;
    // What handleTaskClick() must return: true when the click went into the selection, false when
    // it is left to the caller, as a plain click outside selection mode is.
    bool handled;
};

struct ClickCase {
    const char* name;
    bool showCompleted;
    QList<Click> clicks;
    // A set, so a row says which tasks are selected but nothing about the order they came in.
    QSet<QString> selected;
    bool selecting;
};

MK_PRINT_ROW_AS(ClickCase, name)

class AllTasksClicks : public AllTasksModelTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(AllTasksClicks, Selection)
{
    // Visible order: f, d, c, b, a (then e while the completed tasks show).
    model->setShowCompleted(GetParam().showCompleted);
    // The return value is checked at each click, the selection only after the last.
    for (const Click& click : GetParam().clicks)
        EXPECT_EQ(model->handleTaskClick(QString::fromUtf8(click.id), click.modifiers), click.handled) << click.id;
    EXPECT_EQ(model->selectedTaskIds(), GetParam().selected);
    EXPECT_EQ(model->isSelecting(), GetParam().selecting);
}

constexpr Qt::KeyboardModifiers kPlain = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;

// A range starts at the last task clicked, and a Shift click moves that anchor too. After Ctrl on
// "d" and Shift on "b", Shift on "f" runs from "b" and gives f, d, c, b; from "d" it would give
// just f, d. Plain Shift replaces the selection: with "f" and "b" chosen, Shift on "a" leaves b, a
// and drops "f". Ctrl+Shift adds its range to what is there. A range towards a hidden completed
// task changes nothing, so "a" stays alone until "e" is shown.
INSTANTIATE_TEST_SUITE_P(
    Table, AllTasksClicks,
    ::testing::Values(
        ClickCase{"PlainOutsideOpens", false, {{"d", kPlain, false}}, {}, false},
        ClickCase{"CtrlStartsAndKeepsAdding", false, {{"d", kCtrl, true}, {"c", kCtrl, true}}, {"d", "c"}, true},
        ClickCase{
            "PlainInsideToggles", false, {{"d", kCtrl, true}, {"c", kPlain, true}, {"d", kPlain, true}}, {"c"}, true},
        ClickCase{"ShiftWithoutAnchorSelectsOne", false, {{"c", kShift, true}}, {"c"}, true},
        ClickCase{
            "ShiftRangesFromTheAnchor", false, {{"d", kCtrl, true}, {"a", kShift, true}}, {"d", "c", "b", "a"}, true},
        ClickCase{"ShiftRangesFromTheLastShift",
                  false,
                  {{"d", kCtrl, true}, {"b", kShift, true}, {"f", kShift, true}},
                  {"f", "d", "c", "b"},
                  true},
        ClickCase{"ShiftReplacesCtrlShiftAdds",
                  false,
                  {{"f", kCtrl, true}, {"b", kCtrl, true}, {"a", kShift, true}, {"d", kShiftCtrl, true}},
                  {"d", "c", "b", "a"},
                  true},
        ClickCase{"RangeStopsAtHiddenCompleted", false, {{"a", kCtrl, true}, {"e", kShift, true}}, {"a"}, true},
        ClickCase{
            "RangeReachesShownCompleted", true, {{"b", kCtrl, true}, {"e", kShift, true}}, {"b", "a", "e"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AllTasksModelTest, SelectTasksAndDoneEmptyTheSelectionAndKeepTheAnchor)
{
    model->handleTaskClick(QStringLiteral("d"), kCtrl);
    // Entering selection mode by the button starts empty, even though the Ctrl click had already
    // chosen "d".
    model->startSelecting();
    EXPECT_TRUE(model->isSelecting());
    EXPECT_TRUE(model->selectedTaskIds().isEmpty());
    // Moves the anchor from "d" to "c" and so decides where the last range begins.
    model->handleTaskClick(QStringLiteral("c"), kPlain);
    model->finishSelecting();
    EXPECT_FALSE(model->isSelecting());
    EXPECT_TRUE(model->selectedTaskIds().isEmpty());
    // Selection mode was over and the selection empty, yet the range runs from "c" to "a":
    // finishing does not forget the anchor.
    model->handleTaskClick(QStringLiteral("a"), kShift);
    EXPECT_EQ(model->selectedTaskIds(), (QSet<QString>{"c", "b", "a"}));
}

// ---- toolbar and filter bar ----

TEST_F(AllTasksModelTest, ChipTextsAndActiveFilter)
{
    const struct {
        const char* name;
        std::function<void(AllTasksModel&)> edit;
        // Whether the bar counts as filtering. A sort other than the default does, and so does a
        // project that has vanished, although its chip falls back to the plain "Project".
        bool active;
        const char* sortChip;
        const char* priorityChip;
        const char* projectChip;
        const char* dateChip;
    } table[] = {
        {"defaults", [](AllTasksModel&) {}, false, "Default", "Priority", "Project", "Due Date"},
        {"unknown texts",
         [](AllTasksModel& m) {
             // Texts that match no choice count as no filter and show the default chips.
             m.setSortModeRaw("x");
             m.setPriorityFilterRaw("x");
             m.setStatusFilterRaw("x");
         },
         false, "Default", "Priority", "Project", "Due Date"},
        {"sort alone", [](AllTasksModel& m) { m.setSortModeRaw("Title"); }, true, "Title", "Priority", "Project",
         "Due Date"},
        {"inbox", [](AllTasksModel& m) { m.setProjectFilterRaw(""); }, true, "Default", "Priority", "Inbox",
         "Due Date"},
        {"project", [](AllTasksModel& m) { m.setProjectFilterRaw("errands"); }, true, "Default", "Priority", "Errands",
         "Due Date"},
        {"vanished project", [](AllTasksModel& m) { m.setProjectFilterRaw("gone"); }, true, "Default", "Priority",
         "Project", "Due Date"},
        {"priority and date",
         [](AllTasksModel& m) {
             m.setPriorityFilterRaw("medium");
             m.setStatusFilterRaw("This Week");
         },
         true, "Default", "Medium", "Project", "This Week"},
    };
    for (const auto& row : table) {
        // Each row starts from cleared filters, so nothing set by the row before leaks into it.
        model->clearFilters();
        row.edit(*model);
        EXPECT_EQ(model->hasActiveFilter(), row.active) << row.name;
        EXPECT_EQ(model->sortChipText(), QString::fromUtf8(row.sortChip)) << row.name;
        EXPECT_EQ(model->priorityChipText(), QString::fromUtf8(row.priorityChip)) << row.name;
        EXPECT_EQ(model->projectFilterLabel(), QString::fromUtf8(row.projectChip)) << row.name;
        EXPECT_EQ(model->statusChipText(), QString::fromUtf8(row.dateChip)) << row.name;
    }
}

TEST_F(AllTasksModelTest, ClearKeepsGroupingSearchAndTheBar)
{
    model->setGroupModeRaw(QStringLiteral("priority"));
    model->setSearchQuery(QStringLiteral("a"));
    model->setShowFilterBar(true);
    model->setSortModeRaw(QStringLiteral("Title"));
    model->setPriorityFilterRaw(QStringLiteral("high"));
    model->setProjectFilterRaw(QStringLiteral("work"));
    model->setStatusFilterRaw(QStringLiteral("Overdue"));
    model->clearFilters();
    EXPECT_EQ(settings().stringValue(AllTasksModel::kSortModeKey), QStringLiteral("Default"));
    // The "?" is what comes back for a key that isn't stored, so an empty result shows that
    // clearing wrote an empty text.
    EXPECT_EQ(settings().stringValue(AllTasksModel::kPriorityFilterKey, "?"), QString());
    // An empty text would mean the Inbox here, so "no project filter" needs a value of its own.
    EXPECT_EQ(settings().stringValue(AllTasksModel::kProjectFilterKey), QStringLiteral("__none__"));
    EXPECT_EQ(settings().stringValue(AllTasksModel::kStatusFilterKey, "?"), QString());
    EXPECT_EQ(model->groupMode(), AllTasksGroupMode::priority);
    EXPECT_EQ(model->searchQuery(), QStringLiteral("a"));
    EXPECT_TRUE(model->showFilterBar());
    // Grouping and the search are still set at this point, so neither of them counts as an active
    // filter.
    EXPECT_FALSE(model->hasActiveFilter());
}

TEST_F(AllTasksModelTest, ManyChangesInOneTurnRebuildOnce)
{
    QSignalSpy changed(model.get(), &AllTasksModel::changed);
    model->setSortModeRaw(QStringLiteral("Title"));
    model->setGroupModeRaw(QStringLiteral("project"));
    model->setShowCompleted(true);
    // The three setters have only asked for a rebuild so far; the signal comes when the event loop
    // turns, once for the three together.
    EXPECT_EQ(changed.count(), 0);
    settle();
    EXPECT_EQ(changed.count(), 1);
}

// ---- bulk actions ----

TEST_F(AllTasksModelTest, BulkCompleteMakesOneEntryPerOpenTaskAndOneRebuild)
{
    // Three open tasks and the completed "e", which is hidden at this point.
    for (const char* id : {"a", "b", "d", "e"})
        model->handleTaskClick(QString::fromUtf8(id), kCtrl);
    // Lets the signals of the clicks pass before the spy listens, so that it counts those of the
    // bulk action alone.
    settle();
    QSignalSpy changed(model.get(), &AllTasksModel::changed);
    model->bulkComplete();
    settle();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(store().undoActions().size(), 3);
    QSet<QString> ids;
    QStringList order;
    for (const UndoAction& u : store().undoActions()) {
        EXPECT_EQ(u.message(), QStringLiteral("Task completed"));
        // A set drops repeats, so a size of 3 below shows that each undo entry has an id of its
        // own.
        ids.insert(u.id);
        order.append(u.task->id);
    }
    EXPECT_EQ(ids.size(), 3);
    // Not the order on screen, which would be d, b, a.
    EXPECT_EQ(order, (QStringList{"a", "b", "d"}));
    // The three just completed and "e", which was so from the start.
    EXPECT_EQ(idsOf(model->completedTasks()).size(), 4);
    EXPECT_FALSE(model->isSelecting());
    EXPECT_TRUE(model->selectedTaskIds().isEmpty());
}

TEST_F(AllTasksModelTest, BulkCompleteOfCompletedTasksOnlyWritesNothing)
{
    // With nothing left to complete there is no undo entry, but selection mode ends all the same.
    model->handleTaskClick(QStringLiteral("e"), kCtrl);
    model->bulkComplete();
    EXPECT_TRUE(store().undoActions().isEmpty());
    EXPECT_FALSE(model->isSelecting());
}

TEST_F(AllTasksModelTest, BulkDeleteMakesOneEntry)
{
    // "missing" belongs to no task and must not be counted, while the completed "e" is deleted
    // although it isn't shown. That makes 4 out of 5 clicks.
    for (const char* id : {"a", "b", "e", "f", "missing"})
        model->handleTaskClick(QString::fromUtf8(id), kCtrl);
    model->bulkDelete();
    // Unlike completing, which makes an entry per task, deleting puts the whole batch into one.
    ASSERT_EQ(store().undoActions().size(), 1);
    EXPECT_EQ(store().undoActions()[0].message(), QStringLiteral("4 tasks deleted"));
    settle();
    EXPECT_EQ(idsOf(store().deletedTasks()).size(), 4);
    EXPECT_EQ(active(), (QStringList{"d", "c"}));
}

TEST_F(AllTasksModelTest, BulkMoveToTheInboxAndToAProject)
{
    model->handleTaskClick(QStringLiteral("a"), kCtrl);
    model->handleTaskClick(QStringLiteral("e"), kCtrl);
    // Moves the time on, so that an updatedAt equal to now() can only come from the move itself.
    cloud->clock().advanceSeconds(30);
    // No project id stands for the Inbox. Completed tasks move as well, as "e" shows.
    model->bulkMoveToProject(std::nullopt);
    settle();
    EXPECT_EQ(published("a")->projectId, std::nullopt);
    EXPECT_EQ(published("e")->projectId, std::nullopt);
    EXPECT_EQ(published("a")->updatedAt, now());
    // Moving tasks leaves nothing to undo, unlike completing and deleting.
    EXPECT_TRUE(store().undoActions().isEmpty());

    model->handleTaskClick(QStringLiteral("b"), kCtrl);
    model->bulkMoveToProject(QStringLiteral("errands"));
    settle();
    EXPECT_EQ(published("b")->projectId, QStringLiteral("errands"));
    EXPECT_FALSE(model->isSelecting());
}

TEST_F(AllTasksModelTest, TheMoveSheetLeavesOutTheInboxProjects)
{
    const struct {
        const char* id;
        // The flags a project is given, then whether the sheet must offer it. A shared inbox is
        // left out only when the project is shared as well: "pair" goes, "halfpair" stays. The
        // personal inbox flag is enough by itself.
        bool shared, sharedInbox, personalInbox, listed;
    } table[] = {{"plain", false, false, false, true},
                 {"team", true, false, false, true},
                 {"pair", true, true, false, false},
                 {"halfpair", false, true, false, true},
                 {"mine", false, false, true, false}};
    for (const auto& row : table)
        addProject(makeProject(row.id, row.id, 5, now()));
    // Then their published form, once no further delivery overwrites it.
    for (const auto& row : table) {
        Project p = projectOf(*alice, QString::fromUtf8(row.id));
        p.isShared = row.shared;
        p.isSharedInbox = row.sharedInbox;
        p.isPersonalInbox = row.personalInbox;
        store().replacePublishedProject(p);
    }
    QStringList listed = idsOf(model->moveTargets());
    for (const auto& row : table)
        EXPECT_EQ(listed.contains(QString::fromUtf8(row.id)), row.listed) << row.id;
    // An ordinary project of the fixture must stay on offer next to the rows of the table.
    EXPECT_TRUE(listed.contains("work"));
}

// A member who may only view a shared project: its tasks are refused and
// reported, the user's own go through.
class AllTasksRefusals : public StoreTest {};

TEST_F(AllTasksRefusals, RefusedTasksGetNoEntryAndAreReported)
{
    // Project "view" is shared with ann for viewing only, so "v" reaches her list without the
    // right to change it.
    shareProjectWith("view", "olga", "ann", SharingPermissions::viewOnly());
    MKTask v = makeTask("v", "Theirs", now());
    v.projectId = QStringLiteral("view");
    // The shared task lies under the shared project's path, her own three under her user path.
    put("mk_shared_projects/view/tasks/v", v.toFirestoreData());
    for (const char* id : {"a", "b", "c"})
        put(QString("mk_users/ann/tasks/") + id, makeTask(id, id, now()).toFirestoreData());
    Session& ann = listening("ann");
    AllTasksModel m(*ann.store, *ann.settings, cloud->clock());
    // Shows that "v" is in her list to begin with; without it the refusals below would prove
    // nothing.
    ASSERT_EQ(m.activeTasks().size(), 4);

    for (const char* id : {"a", "b", "c", "v"})
        m.handleTaskClick(QString::fromUtf8(id), kCtrl);
    m.bulkDelete();
    // A refused task does not hold up the others: three are deleted under one entry, and the
    // fourth surfaces as the permission error.
    ASSERT_EQ(ann.store->undoActions().size(), 1);
    EXPECT_EQ(ann.store->undoActions()[0].message(), QStringLiteral("3 tasks deleted"));
    EXPECT_EQ(ann.store->permissionError(),
              QStringLiteral("You don't have permission to delete tasks in this project."));

    // Emptied so that the error checked at the end has to come from the completion and not from
    // the deletion.
    ann.store->setPermissionError(std::nullopt);
    m.handleTaskClick(QStringLiteral("v"), kCtrl);
    m.bulkComplete();
    // The one entry is still that of the deletion.
    EXPECT_EQ(ann.store->undoActions().size(), 1) << "no entry for the refused completion";
    EXPECT_EQ(ann.store->permissionError(),
              QStringLiteral("You don't have permission to complete tasks in this project."));
}

} // namespace
} // namespace mk::test
