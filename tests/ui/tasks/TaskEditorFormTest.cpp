/*
 * Checks the editor's form model without any widgets: a task is loaded into the form, fields are
 * changed, and the result is read as a task. savedTask() and duplicatedTask() return what would be
 * written, while saveTask(), duplicateTask() and deleteTask() go to the store and need settle()
 * before published() shows the outcome. Plain fields are assigned directly, but the date and time
 * switches go through their setters, because those carry side effects on each other and on the
 * reminder. The tables near the end cover a save that meets a change made elsewhere after the form
 * was opened.
 */
#include "ui/tasks/TasksFixture.h"

#include "platform/Uuid.h"
#include "support/ParamNames.h"
#include "ui/tasks/TaskEditorForm.h"

#include <functional>

namespace mk::test {
namespace {

// Adds to the shared task fixture a way to get a loaded form, and a short way to make projects.
// The table-driven fixtures below derive from it, so each row starts from a fresh store.
class TaskEditorFormTest : public TasksFixture {
protected:
    // Constructing the form is not enough: loadTask() is what fills the fields from the task, so
    // it runs here before any test touches them. The caller owns the form, which uses the
    // fixture's store, settings and clock and so must go before they do.
    std::unique_ptr<TaskEditorForm> open(const MKTask& t, bool isNew = false)
    {
        auto form = std::make_unique<TaskEditorForm>(store(), settings(), cloud->clock(), t, isNew);
        form->loadTask();
        return form;
    }

    // Every project gets order 0 and the current time, so tests that depend on the order of
    // projects need another way to make them.
    Project project(const QString& id, const QString& name, ProjectViewMode view = ProjectViewMode::list)
    {
        Project p = makeProject(id, name, 0, now());
        p.defaultView = view;
        return p;
    }
};

// ---- due time: what a stored text loads as and what Save writes back ----

struct DueTimeCase {
    const char* name;
    const char* stored;
    int hour; // as loaded; -1: the time the editor was opened
    // Compared only when the hour is not negative; in the rows with -1 the 0 here is a filler.
    int minute;
    // The text expected from Save and from Duplicate alike, which is the stored text itself when
    // that could not be read as a time.
    const char* saved;
};

MK_PRINT_ROW_AS(DueTimeCase, name)

class EditorDueTime : public TaskEditorFormTest, public ::testing::WithParamInterface<DueTimeCase> {};

// Covers loading and writing back in one go. The form's time is on even for a text it cannot read,
// since the task did have something stored.
TEST_P(EditorDueTime, LoadsAndSavesTheStoredTime)
{
    const DueTimeCase& c = GetParam();
    MKTask t = task("t1", "Call");
    // The date is needed for this test: a time without a date is dropped on save, and every row
    // would then come out empty.
    t.dueDate = day(1);
    t.dueTime = QString::fromUtf8(c.stored);
    auto form = open(t);
    EXPECT_TRUE(form->hasDueTime);
    // An unreadable text loads as the moment of opening, which the table cannot know beforehand,
    // so the hour and minute are skipped for those rows.
    if (c.hour >= 0) {
        EXPECT_EQ(form->dueHour(), c.hour);
        EXPECT_EQ(form->dueMinute(), c.minute);
    }
    EXPECT_EQ(form->savedTask().dueTime, QString::fromUtf8(c.saved));
    EXPECT_EQ(form->duplicatedTask().dueTime, QString::fromUtf8(c.saved));
}

// Two usable numbers make a time: "9:5" becomes 09:05, and "9:x:30" skips the x and becomes 09:30.
// A single number such as "930", no number at all, or a value out of range such as 25:70 or 10:60
// makes none. The text is then written back untouched, so opening and saving does not destroy it.
INSTANTIATE_TEST_SUITE_P(Table, EditorDueTime,
                         ::testing::Values(DueTimeCase{"Plain", "14:45", 14, 45, "14:45"},
                                           DueTimeCase{"ShortMinute", "9:5", 9, 5, "09:05"},
                                           DueTimeCase{"SkipsNonNumbers", "9:x:30", 9, 30, "09:30"},
                                           DueTimeCase{"OneNumberKeepsText", "930", -1, 0, "930"},
                                           DueTimeCase{"OnlyColonsKeepText", ":::", -1, 0, ":::"},
                                           DueTimeCase{"OutOfRangeKeepsText", "25:70", -1, 0, "25:70"},
                                           DueTimeCase{"MinuteOutOfRange", "10:60", -1, 0, "10:60"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(TaskEditorFormTest, APickedTimeReplacesAnUnreadableStoredOne)
{
    MKTask t = task("t1", "Call");
    t.dueDate = day(1);
    t.dueTime = QStringLiteral("930");
    auto form = open(t);
    // Picking a time ends the protection of the unreadable text: "930" gives way to 07:15, written
    // with leading zeros.
    form->setDueTime(day(0, 7, 15));
    EXPECT_EQ(form->savedTask().dueTime, QStringLiteral("07:15"));
}

// The form loads the time switch as on although the date is off, so the two can disagree. Save
// settles it by writing no time.
TEST_F(TaskEditorFormTest, ATimeWithoutADateIsDroppedOnSave)
{
    MKTask t = task("t1", "Call");
    t.dueTime = QStringLiteral("08:00");
    auto form = open(t);
    EXPECT_TRUE(form->hasDueTime);
    EXPECT_FALSE(form->hasDueDate);
    EXPECT_EQ(form->savedTask().dueTime, std::nullopt);
}

// ---- reminder ----

struct ReminderCase {
    const char* name;
    // No value means the reminder was never set, which is different from -1, the stored form of a
    // reminder switched off.
    std::optional<qint64> stored;
    bool hasTime;
    bool notifications;
    bool enabled;
    // What the form holds after loading; it is 0 when the reminder is off, so it has to be read
    // together with the enabled flag.
    int minutes;
    // Save always writes a number in these cases: the minutes when the reminder is on, and -1 when
    // it is off. A value never set does not stay unset.
    qint64 saved;
};

MK_PRINT_ROW_AS(ReminderCase, name)

class EditorReminder : public TaskEditorFormTest, public ::testing::WithParamInterface<ReminderCase> {};

// Loading, saving and duplicating are read from the same untouched form, so the row shows what
// merely opening a task and pressing Save would do to its reminder.
TEST_P(EditorReminder, LoadsAndSaves)
{
    const ReminderCase& c = GetParam();
    settings().set(QStringLiteral("notificationsEnabled"), c.notifications);
    MKTask t = task("t1", "Call");
    t.dueDate = day(1);
    // Without a time the field stays unset, which matters for a reminder that was never set.
    if (c.hasTime)
        t.dueTime = QStringLiteral("10:00");
    t.reminderMinutes = c.stored;
    auto form = open(t);
    EXPECT_EQ(form->reminderEnabled, c.enabled);
    EXPECT_EQ(form->reminderMinutes, c.minutes);
    EXPECT_EQ(form->savedTask().reminderMinutes, c.saved);
    // The duplicate keeps what the original stored.
    EXPECT_EQ(form->duplicatedTask().reminderMinutes, c.stored);
}

// A reminder never set is switched on only when the task has a time and notifications are enabled;
// lacking either, it loads as off and saves -1. A stored value decides by itself: 60 stays on with
// notifications disabled, 0 stays on without a time, and -1 stays off with both present.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorReminder,
    ::testing::Values(ReminderCase{"NeverSetWithTimeAndNotifications", std::nullopt, true, true, true, 0, 0},
                      ReminderCase{"NeverSetWithoutNotifications", std::nullopt, true, false, false, 0, -1},
                      ReminderCase{"NeverSetWithoutTime", std::nullopt, false, true, false, 0, -1},
                      ReminderCase{"SwitchedOff", qint64(-1), true, true, false, 0, -1},
                      ReminderCase{"OneHourBefore", qint64(60), true, false, true, 60, 60},
                      ReminderCase{"AtTheTime", qint64(0), false, false, true, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- form to task ----

struct SaveCase {
    const char* name;
    // Runs on the loaded form before the save, in place of the user's typing.
    std::function<void(TaskEditorForm&)> edit;
    // Receives the task as published after the save. It returns nothing, so ASSERT may be used
    // inside, but a failed ASSERT leaves this function alone and not the test around it.
    std::function<void(const MKTask&)> check;
};

MK_PRINT_ROW_AS(SaveCase, name)

class EditorSave : public TaskEditorFormTest, public ::testing::WithParamInterface<SaveCase> {};

// Each row starts from the same task in a kanban project's "inProgress" column, changes the form
// and saves it through the store. Reading the published task checks the whole way and not just
// what savedTask() builds.
TEST_P(EditorSave, WritesTheForm)
{
    addProject(project("p1", "Work", ProjectViewMode::kanban));
    MKTask t = task("t1", "Original");
    t.projectId = QStringLiteral("p1");
    t.kanbanColumn = QStringLiteral("inProgress");
    add({t});
    // The published copy is opened instead of the local one, as an editor would get it from the
    // store.
    auto form = open(*published("t1"));
    GetParam().edit(*form);
    form->saveTask();
    settle();
    const auto saved = published("t1");
    ASSERT_TRUE(saved);
    GetParam().check(*saved);
}

// Title trimming takes spaces and tabs but not line breaks: " a\nb\n " loses its outer blanks and
// keeps the last break. Notes are not trimmed, so three blanks stay, while an empty text is stored
// as no notes at all.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorSave,
    ::testing::Values(SaveCase{"TitleTrimmedOfSpacesAndTabs",
                               [](TaskEditorForm& f) { f.title = QStringLiteral("  \tBuy milk \t "); },
                               [](const MKTask& out) { EXPECT_EQ(out.title, QStringLiteral("Buy milk")); }},
                      SaveCase{"TitleKeepsLineBreaks", [](TaskEditorForm& f) { f.title = QStringLiteral(" a\nb\n "); },
                               [](const MKTask& out) { EXPECT_EQ(out.title, QStringLiteral("a\nb\n")); }},
                      SaveCase{"BlankNotesStayAsTyped", [](TaskEditorForm& f) { f.notes = QStringLiteral("   "); },
                               [](const MKTask& out) { EXPECT_EQ(out.notes, QStringLiteral("   ")); }},
                      SaveCase{"EmptyNotesAreAbsent", [](TaskEditorForm& f) { f.notes.clear(); },
                               [](const MKTask& out) { EXPECT_EQ(out.notes, std::nullopt); }},
                      SaveCase{"InboxDropsTheColumn", [](TaskEditorForm& f) { f.selectedProjectId.reset(); },
                               [](const MKTask& out) {
                                   // Taking the project away also has to clear the column, since
                                   // the task came with "inProgress" and the Inbox has no columns
                                   // to put it in.
                                   EXPECT_EQ(out.projectId, std::nullopt);
                                   EXPECT_EQ(out.kanbanColumn, std::nullopt);
                               }},
                      SaveCase{"WeeklyKeepsItsDays",
                               [](TaskEditorForm& f) {
                                   // The days are pressed as 5 and then 1, and the saved list has
                                   // to be sorted to {1, 5}.
                                   f.hasRecurring = true;
                                   f.recurringFrequency = RecurringFrequency::weekly;
                                   f.toggleWeekday(5);
                                   f.toggleWeekday(1);
                               },
                               [](const MKTask& out) {
                                   ASSERT_TRUE(out.recurringRule);
                                   EXPECT_EQ(out.recurringRule->daysOfWeek, (QList<qint64>{1, 5}));
                               }},
                      SaveCase{"WeeklyWithoutDaysStoresNone",
                               [](TaskEditorForm& f) {
                                   f.hasRecurring = true;
                                   f.recurringFrequency = RecurringFrequency::weekly;
                               },
                               [](const MKTask& out) {
                                   // An empty choice of days is stored as an absent list and not
                                   // as an empty one, so readers of the rule have one case to
                                   // handle.
                                   ASSERT_TRUE(out.recurringRule);
                                   EXPECT_EQ(out.recurringRule->daysOfWeek, std::nullopt);
                               }},
                      SaveCase{"MonthlyDropsDaysLeftFromWeekly",
                               [](TaskEditorForm& f) {
                                   // The frequency moves to monthly after day 3 was pressed. The
                                   // saved rule must not carry that day along, while the interval
                                   // of 2 is kept.
                                   f.hasRecurring = true;
                                   f.recurringFrequency = RecurringFrequency::weekly;
                                   f.toggleWeekday(3);
                                   f.recurringFrequency = RecurringFrequency::monthly;
                                   f.recurringInterval = 2;
                               },
                               [](const MKTask& out) {
                                   ASSERT_TRUE(out.recurringRule);
                                   EXPECT_EQ(out.recurringRule->frequency, RecurringFrequency::monthly);
                                   EXPECT_EQ(out.recurringRule->interval, 2);
                                   EXPECT_EQ(out.recurringRule->daysOfWeek, std::nullopt);
                               }},
                      SaveCase{"ChecklistAndPriority",
                               [](TaskEditorForm& f) {
                                   // The title comes from the entry field, as it does when typed,
                                   // and addSubtask() trims " Eggs " to "Eggs".
                                   f.newSubtaskTitle = QStringLiteral(" Eggs ");
                                   f.addSubtask();
                                   f.selectedPriority = TaskPriority::high;
                               },
                               [](const MKTask& out) {
                                   ASSERT_TRUE(out.subtasks);
                                   ASSERT_EQ(out.subtasks->size(), 1);
                                   EXPECT_EQ(out.subtasks->at(0).title, QStringLiteral("Eggs"));
                                   EXPECT_EQ(out.priority, TaskPriority::high);
                                   // An edit elsewhere in the form leaves the project and its
                                   // column as they were.
                                   EXPECT_EQ(out.kanbanColumn, QStringLiteral("inProgress"));
                               }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TaskEditorFormTest, ChoosingAProjectForATaskWithoutColumnSavesTodo)
{
    // The project has the list view, so the column is given to any task put into a project here,
    // not just to one on a kanban board.
    addProject(project("p1", "Work"));
    auto form = open(task("t1", "Loose"));
    form->selectedProjectId = QStringLiteral("p1");
    EXPECT_EQ(form->savedTask().kanbanColumn, QStringLiteral("todo"));
}

TEST_F(TaskEditorFormTest, SavingANewTaskAddsIt)
{
    // The second argument marks the task as new, so the form holds a task the store does not have
    // yet and saving has to add it.
    auto form = open(task("new1", "Fresh"), true);
    form->saveTask();
    settle();
    ASSERT_TRUE(published("new1"));
    // The new task has no time, so its unset reminder loads as off and is written as -1.
    EXPECT_EQ(published("new1")->reminderMinutes, -1);
}

// ---- the two toggle hooks ----

TEST_F(TaskEditorFormTest, TurningTheDateOffTurnsTheTimeOffAndKeepsTheValues)
{
    settings().set(QStringLiteral("notificationsEnabled"), true);
    MKTask t = task("t1", "Call");
    t.dueDate = day(3);
    t.dueTime = QStringLiteral("10:30");
    t.reminderMinutes = 60;
    auto form = open(t);
    // Three things follow from this one call: the time goes off, the reminder section hides, and
    // the date and minutes stay in the form for a change of mind.
    form->setHasDueDate(false);
    EXPECT_FALSE(form->hasDueTime);
    EXPECT_FALSE(form->showsReminderSection());
    // Switching back on brings the kept date and the 60 minutes, but not the time. The steps are
    // not mirror images: the time has to be switched on by itself.
    form->setHasDueDate(true);
    EXPECT_EQ(form->dueDate, day(3));
    EXPECT_FALSE(form->hasDueTime);
    EXPECT_EQ(form->reminderMinutes, 60);
    // Turning the time back on resets the reminder to the moment itself.
    form->setHasDueTime(true);
    // With notifications on, the time switch turns the reminder on at 0 minutes and so replaces
    // the kept 60.
    EXPECT_TRUE(form->reminderEnabled);
    EXPECT_EQ(form->reminderMinutes, 0);
}

// Notifications are not switched on here, so the time switch must leave the stored reminder of 30
// minutes as it is.
TEST_F(TaskEditorFormTest, TurningTheTimeOnWithoutADateSetsTodayAndLeavesTheReminderWithoutNotifications)
{
    MKTask t = task("t1", "Call");
    t.reminderMinutes = 30;
    auto form = open(t);
    form->setHasDueTime(true);
    EXPECT_TRUE(form->hasDueDate);
    // The fixture's clock stands still unless a test advances it, so the date set by the switch
    // can be compared exactly with now().
    EXPECT_EQ(form->dueDate, now());
    EXPECT_TRUE(form->reminderEnabled);
    EXPECT_EQ(form->reminderMinutes, 30);
    // The link runs one way: the time needs a date and brings one along, but switching the time
    // off leaves the date in place.
    form->setHasDueTime(false);
    EXPECT_TRUE(form->hasDueDate);
}

// ---- weekdays ----

struct WeekdayCase {
    const char* name;
    // An empty list here means that the task stores no days at all.
    QList<qint64> loaded;
    // The days in the order of pressing; a repeated number is pressed again and takes the day out.
    QList<int> pressed;
    QList<qint64> result;
};

MK_PRINT_ROW_AS(WeekdayCase, name)

class EditorWeekdays : public TaskEditorFormTest, public ::testing::WithParamInterface<WeekdayCase> {};

TEST_P(EditorWeekdays, PressingDays)
{
    MKTask t = task("t1", "Gym");
    RecurringRule rule;
    rule.frequency = RecurringFrequency::weekly;
    // The field is left unset for an empty list, so the form is loaded from a rule without days,
    // which is how Save writes a weekly rule with none chosen.
    if (!GetParam().loaded.isEmpty())
        rule.daysOfWeek = GetParam().loaded;
    t.recurringRule = rule;
    auto form = open(t);
    for (int d : GetParam().pressed)
        form->toggleWeekday(d);
    EXPECT_EQ(form->recurringDaysOfWeek, GetParam().result);
}

// Adding sorts the whole list: {5, 1} and a press of 3 give {1, 3, 5}. Removing does not sort and
// takes out every copy of the day, so {5, 1, 5} and a press of 5 leave {1}.
INSTANTIATE_TEST_SUITE_P(Table, EditorWeekdays,
                         ::testing::Values(WeekdayCase{"FriThenMon", {}, {5, 1}, {1, 5}},
                                           WeekdayCase{"MonAgainRemoves", {}, {5, 1, 1}, {5}},
                                           WeekdayCase{"AddingSortsALoadedList", {5, 1}, {3}, {1, 3, 5}},
                                           WeekdayCase{"RemovingKeepsLoadedOrder", {5, 1}, {5}, {1}},
                                           WeekdayCase{"RemovingTakesEveryCopy", {5, 1, 5}, {5}, {1}},
                                           WeekdayCase{"NothingPressed", {}, {}, {}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(TaskEditorFormTest, IntervalLabels)
{
    auto form = open(task("t1", "Rent"));
    // The singular holds for an interval of 1 alone, and each frequency brings its own unit.
    const struct {
        RecurringFrequency frequency;
        int interval;
        const char* text;
    } table[] = {{RecurringFrequency::monthly, 1, "Every 1 month"},
                 {RecurringFrequency::monthly, 2, "Every 2 months"},
                 {RecurringFrequency::daily, 1, "Every 1 day"},
                 {RecurringFrequency::weekly, 99, "Every 99 weeks"},
                 {RecurringFrequency::yearly, 3, "Every 3 years"}};
    // One form serves all rows, as the label is worked out from the two fields each time it is
    // asked for.
    for (const auto& row : table) {
        form->recurringFrequency = row.frequency;
        form->recurringInterval = row.interval;
        EXPECT_EQ(form->intervalText(), QString::fromUtf8(row.text));
    }
}

// ---- checklist ----

TEST_F(TaskEditorFormTest, ChecklistEdits)
{
    MKTask t = task("t1", "Trip");
    // Two rows share the id "A" on purpose. Stored lists can hold such twins, and deleting by id
    // then takes both.
    t.subtasks = QList<SubTask>{{QStringLiteral("A"), QStringLiteral("Tickets"), false},
                                {QStringLiteral("B"), QStringLiteral("Bags"), true},
                                {QStringLiteral("A"), QStringLiteral("Twin"), false}};
    auto form = open(t);
    int focusRequests = 0;
    // The signal is counted because it has to come on every call, even when the wish for focus is
    // already set and nothing in the form changes.
    QObject::connect(form.get(), &TaskEditorForm::addSubtaskFocusRequested, [&] { ++focusRequests; });

    // Line breaks count as blank here, unlike in the task's title. The call adds no row and keeps
    // the typed text, but still asks for the focus so that typing can go on.
    form->newSubtaskTitle = QStringLiteral(" \n \t");
    form->addSubtask();
    EXPECT_EQ(form->subtasks.size(), 3);
    EXPECT_EQ(form->newSubtaskTitle, QStringLiteral(" \n \t"));
    EXPECT_TRUE(form->addSubtaskFocused);

    form->newSubtaskTitle = QStringLiteral("\n Passport \n");
    form->addSubtask();
    ASSERT_EQ(form->subtasks.size(), 4);
    // The breaks and blanks around the word are trimmed away, and the row starts open.
    EXPECT_EQ(form->subtasks.last().title, QStringLiteral("Passport"));
    EXPECT_FALSE(form->subtasks.last().isCompleted);
    // The new row must not share an id with a stored one, as deleting that one would take the new
    // row along.
    EXPECT_NE(form->subtasks.last().id, QStringLiteral("A"));
    EXPECT_TRUE(form->newSubtaskTitle.isEmpty());
    // One request came from the blank try and one from the real one.
    EXPECT_EQ(focusRequests, 2);

    form->toggleSubtask(1);
    // Row 1 was loaded as done, so the toggle opens it again.
    EXPECT_FALSE(form->subtasks[1].isCompleted);
    // An empty title is accepted and leaves the row in place; clearing a row's text is not the
    // same as deleting it.
    form->setSubtaskTitle(1, QString());
    EXPECT_EQ(form->subtasks[1].title, QString());

    // Deleting the first row takes its twin with the same id along.
    form->deleteSubtask(0);
    // The four rows A, B, A and the new one come down to B and the new one.
    ASSERT_EQ(form->subtasks.size(), 2);
    EXPECT_EQ(form->subtasks[0].id, QStringLiteral("B"));
}

// ---- duplicate and delete ----

TEST_F(TaskEditorFormTest, DuplicatingACompletedTaskGivesAnOpenCopy)
{
    addProject(project("p1", "Board", ProjectViewMode::kanban));
    MKTask t = task("t1", "Done thing");
    t.projectId = QStringLiteral("p1");
    t.kanbanColumn = QStringLiteral("done");
    t.isCompleted = true;
    t.completedAt = now();
    t.completedBy = QStringLiteral("alice");
    t.completedByName = QStringLiteral("Alice");
    t.reminderMinutes = 15;
    t.subtasks = QList<SubTask>{{QStringLiteral("S"), QStringLiteral("Step"), true}};
    add({t});
    // Time moves on before the form is opened, so a creation time taken at the moment of
    // duplicating can be told from one taken a minute earlier.
    cloud->clock().advanceSeconds(60);
    auto form = open(*published("t1"));
    // The form is edited before duplicating to show which edits the copy takes over: it has the
    // title exactly as typed, untrimmed, but not the switched-off reminder.
    form->title = QStringLiteral("  Done thing  ");
    form->reminderEnabled = false;
    form->duplicateTask();
    settle();

    // The copy gets a new id that the test cannot know, so it is found as the one task that is not
    // the original.
    QList<MKTask> copies;
    for (const MKTask& x : store().allTasksIncludingShared())
        if (x.id != QStringLiteral("t1"))
            copies.append(x);
    ASSERT_EQ(copies.size(), 1);
    const MKTask& copy = copies[0];
    EXPECT_TRUE(Uuid::isValid(copy.id));
    EXPECT_EQ(copy.title, QStringLiteral("  Done thing  "));
    EXPECT_FALSE(copy.isCompleted);
    EXPECT_EQ(copy.completedAt, std::nullopt);
    EXPECT_EQ(copy.completedBy, std::nullopt);
    EXPECT_EQ(copy.completedByName, std::nullopt);
    EXPECT_EQ(copy.kanbanColumn, QStringLiteral("todo"));
    EXPECT_EQ(copy.createdAt, now());
    // This is the stored reminder of 15 and not the -1 that Save would write with the reminder
    // switched off.
    EXPECT_EQ(copy.reminderMinutes, 15);
    // The checklist is taken over unchanged, so a step that was done stays done in the open copy.
    EXPECT_EQ(copy.subtasks, t.subtasks);
    // Reopening applies to the copy alone; the original stays completed.
    EXPECT_TRUE(published("t1")->isCompleted);
}

// A new task was never in the store, so deleting it must leave no trace among the deleted tasks
// either.
TEST_F(TaskEditorFormTest, DeletingANewTaskWritesNothing)
{
    auto form = open(task("new1", "Draft"), true);
    form->deleteTask();
    settle();
    EXPECT_FALSE(published("new1"));
    EXPECT_TRUE(store().deletedTasks().isEmpty());
}

// The deleted list has to show the title as it was when the form was opened. An edit that was
// never saved must not slip into the store by way of the deletion.
TEST_F(TaskEditorFormTest, DeletingPassesTheTaskAsOpened)
{
    add({task("t1", "Keep title")});
    auto form = open(*published("t1"));
    form->title = QStringLiteral("Edited");
    form->deleteTask();
    settle();
    EXPECT_FALSE(published("t1"));
    ASSERT_EQ(store().deletedTasks().size(), 1);
    EXPECT_EQ(store().deletedTasks()[0].title, QStringLiteral("Keep title"));
}

TEST_F(TaskEditorFormTest, ASecondShowingKeepsTheEdits)
{
    auto form = open(task("t1", "Stored"));
    form->title = QStringLiteral("Typed");
    // The second call has to do nothing, since the sheet can be hidden and shown again while it
    // holds unsaved text.
    form->loadTask();
    EXPECT_EQ(form->title, QStringLiteral("Typed"));
}

TEST_F(TaskEditorFormTest, SaveNeedsATitleBeyondSpacesAndTabs)
{
    auto form = open(task("t1", "x"));
    const struct {
        const char* title;
        // The lone line break enables Save because a title is trimmed of spaces and tabs only. The
        // rule has to match the trimming in Save, or a title could pass here and be saved empty.
        bool enabled;
    } table[] = {{"", false}, {" \t ", false}, {" a ", true}, {"\n", true}};
    for (const auto& row : table) {
        form->title = QString::fromUtf8(row.title);
        EXPECT_EQ(form->isSaveEnabled(), row.enabled) << row.title;
    }
}

// ---- which sections show ----

struct SectionCase {
    const char* name;
    // Brings the freshly loaded form into the state whose sections are checked.
    std::function<void(TaskEditorForm&)> setup;
    // Whether each section is expected to show, in the order in which the rows of the table list
    // them.
    bool link, reminder, assignees, kanban;
};

MK_PRINT_ROW_AS(SectionCase, name)

class EditorSections : public TaskEditorFormTest, public ::testing::WithParamInterface<SectionCase> {};

// Sets up four projects that differ in what matters to a section, so that each row can point the
// form at one of them by id and see which sections appear.
TEST_P(EditorSections, Visibility)
{
    // Kept on for all rows, so a hidden reminder section in a row is not due to the notifications
    // setting.
    settings().set(QStringLiteral("notificationsEnabled"), true);
    Project board = project("board", "Board", ProjectViewMode::kanban);
    Project shared = project("shared", "Shared");
    shared.isShared = true;
    SharedProjectMember m1, m2;
    m1.userId = QStringLiteral("alice");
    m2.userId = QStringLiteral("bob");
    shared.members = QList<SharedProjectMember>{m1, m2};
    // The next two projects are copies of the shared one with a single condition changed: this one
    // has one member, and the other has both members but is not marked as shared. Together they
    // show that the assignee section needs both conditions.
    Project lonely = shared;
    lonely.id = QStringLiteral("lonely");
    lonely.members = QList<SharedProjectMember>{m1};
    Project unshared = shared;
    unshared.id = QStringLiteral("unshared");
    unshared.isShared = false;
    // The form reads sharing and members from whatever the store publishes:
    // plain projects first, then their published form corrected.
    const QList<Project> all{board, shared, lonely, unshared};
    // The loop variable is a copy, so stripping the sharing here leaves the list intact for the
    // second loop, which publishes the full projects.
    for (Project plain : all) {
        plain.isShared = false;
        plain.members.reset();
        addProject(plain);
    }
    for (const Project& p : all)
        store().replacePublishedProject(p);
    auto form = open(task("t1", "Plain"));
    GetParam().setup(*form);
    EXPECT_EQ(form->showsLinkSection(), GetParam().link);
    EXPECT_EQ(form->showsReminderSection(), GetParam().reminder);
    EXPECT_EQ(form->showsAssigneeSection(), GetParam().assignees);
    EXPECT_EQ(form->showsKanbanSection(), GetParam().kanban);
}

// A due date is enough for the reminder section even without a time. A link counts in the title
// and not in the notes, and a project id that the store does not know shows neither assignees nor
// columns.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorSections,
    ::testing::Values(
        SectionCase{"Plain", [](TaskEditorForm&) {}, false, false, false, false},
        SectionCase{"LinkInTitle", [](TaskEditorForm& f) { f.title = QStringLiteral("see https://example.com/x"); },
                    true, false, false, false},
        SectionCase{"LinkOnlyInNotes", [](TaskEditorForm& f) { f.notes = QStringLiteral("https://example.com"); },
                    false, false, false, false},
        SectionCase{"DueDateWithoutTime", [](TaskEditorForm& f) { f.setHasDueDate(true); }, false, true, false, false},
        SectionCase{"KanbanProject", [](TaskEditorForm& f) { f.selectedProjectId = QStringLiteral("board"); }, false,
                    false, false, true},
        SectionCase{"SharedWithTwoMembers", [](TaskEditorForm& f) { f.selectedProjectId = QStringLiteral("shared"); },
                    false, false, true, false},
        SectionCase{"SharedWithOneMember", [](TaskEditorForm& f) { f.selectedProjectId = QStringLiteral("lonely"); },
                    false, false, false, false},
        SectionCase{"MembersButNotShared", [](TaskEditorForm& f) { f.selectedProjectId = QStringLiteral("unshared"); },
                    false, false, false, false},
        SectionCase{"UnknownProject", [](TaskEditorForm& f) { f.selectedProjectId = QStringLiteral("gone"); }, false,
                    false, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TaskEditorFormTest, LabelsOfColumnsAndReminders)
{
    EXPECT_EQ(TaskEditorForm::columnLabel(QStringLiteral("todo")), QStringLiteral("To Do"));
    EXPECT_EQ(TaskEditorForm::columnLabel(QStringLiteral("inProgress")), QStringLiteral("In Progress"));
    EXPECT_EQ(TaskEditorForm::columnLabel(QStringLiteral("done")), QStringLiteral("Done"));
    // A column key without a label of its own is shown as it is stored.
    EXPECT_EQ(TaskEditorForm::columnLabel(QStringLiteral("review")), QStringLiteral("review"));
    QStringList labels;
    // The labels are built from the offered choices, so the comparison checks the choices and
    // their order as well as the wording.
    for (int m : TaskEditorForm::reminderChoices())
        labels.append(TaskEditorForm::reminderLabel(m));
    EXPECT_EQ(labels, (QStringList{"At time of event", "5 minutes before", "15 minutes before", "30 minutes before",
                                   "1 hour before"}));
}

} // namespace
} // namespace mk::test

namespace mk::test {
namespace {

// ---- a save over a change made elsewhere since the editor opened ----

struct MergeCase {
    const char* name;
    std::function<void(MKTask&)> elsewhere; // another member's saved change
    std::function<void(TaskEditorForm&)> here; // this user's edit in the form
    // Looks at the task published after both changes have been saved.
    std::function<void(const MKTask&)> check;
};
MK_PRINT_ROW_AS(MergeCase, name)

class EditorSaveOverAChange : public TaskEditorFormTest, public ::testing::WithParamInterface<MergeCase> {};

// The order of steps makes the case: the form is loaded first, the other change reaches the store
// next, and only then is the form edited and saved. The form therefore saves from an older state
// than the store has.
TEST_P(EditorSaveOverAChange, KeepsWhatOnlyTheOtherChangedAndTakesWhatWasChangedHere)
{
    const MergeCase& c = GetParam();
    MKTask t = task("t1", "pack bags");
    // The low priority gives the rows a starting value that differs from the high one set
    // elsewhere.
    t.priority = TaskPriority::low;
    add({t});
    auto form = open(*published("t1"));
    // Saved elsewhere while the editor is open; the store hears of it.
    MKTask changed = *published("t1");
    // The change is made on a copy of the published task, so it differs from what the form loaded
    // in just the fields that the row sets.
    c.elsewhere(changed);
    // Written straight to the task's path, past the store's own saving, as another device would do
    // it. Settling then lets the store learn of it before the form is saved.
    put(QStringLiteral("mk_users/alice/tasks/t1"), changed.toFirestoreData());
    settle();
    c.here(*form);
    form->saveTask();
    settle();
    const auto saved = published("t1");
    ASSERT_TRUE(saved);
    c.check(*saved);
}

// What counts is whether a field was changed in the form since it was opened. In the first row the
// form still holds "pack bags", but nobody edited it here, so the rename made elsewhere stays and
// just the note is written. When both sides changed the title, the form's later save wins.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorSaveOverAChange,
    ::testing::Values(MergeCase{"ARenameSurvivesANoteAddedHere",
                                [](MKTask& other) { other.title = QStringLiteral("pack bags (carry-on)"); },
                                [](TaskEditorForm& f) { f.notes = QStringLiteral("passport"); },
                                [](const MKTask& out) {
                                    EXPECT_EQ(out.title, QStringLiteral("pack bags (carry-on)"));
                                    EXPECT_EQ(out.notes, QStringLiteral("passport"));
                                }},
                      MergeCase{"ACompletionSurvivesASaveHere",
                                [](MKTask& other) {
                                    // The form has no edit to the completion, so saving a note
                                    // must not open the task again.
                                    other.isCompleted = true;
                                    other.completedAt = other.createdAt;
                                },
                                [](TaskEditorForm& f) { f.notes = QStringLiteral("passport"); },
                                [](const MKTask& out) {
                                    EXPECT_TRUE(out.isCompleted);
                                    EXPECT_EQ(out.notes, QStringLiteral("passport"));
                                }},
                      MergeCase{"ASaveWithNothingChangedHereUndoesNothing",
                                [](MKTask& other) {
                                    other.title = QStringLiteral("pack bags (carry-on)");
                                    other.priority = TaskPriority::high;
                                },
                                [](TaskEditorForm&) {},
                                [](const MKTask& out) {
                                    // Save was pressed with no edit at all, so the older title and
                                    // priority in the form must not go back over the newer ones.
                                    EXPECT_EQ(out.title, QStringLiteral("pack bags (carry-on)"));
                                    EXPECT_EQ(out.priority, TaskPriority::high);
                                }},
                      MergeCase{"DifferentFieldsBothStay", [](MKTask& other) { other.priority = TaskPriority::high; },
                                [](TaskEditorForm& f) { f.title = QStringLiteral("pack two bags"); },
                                [](const MKTask& out) {
                                    EXPECT_EQ(out.title, QStringLiteral("pack two bags"));
                                    EXPECT_EQ(out.priority, TaskPriority::high);
                                }},
                      MergeCase{"AFieldBothChangedTakesTheLaterSave",
                                [](MKTask& other) { other.title = QStringLiteral("pack bags (carry-on)"); },
                                [](TaskEditorForm& f) { f.title = QStringLiteral("pack the big bag"); },
                                [](const MKTask& out) { EXPECT_EQ(out.title, QStringLiteral("pack the big bag")); }}),
    [](const auto& p) { return std::string(p.param.name); });

// Two editors open on one task, saved in either order: each keeps the
// other's field.
TEST_F(TaskEditorFormTest, TwoEditorsOnOneTaskKeepEachOthersFieldsInEitherOrder)
{
    for (const bool titleFirst : {true, false}) {
        SCOPED_TRACE(titleFirst ? "the rename saved first" : "the note saved first");
        // Each round uses an id of its own, so the second one does not start from a task that the
        // first has already renamed.
        const QString id = titleFirst ? QStringLiteral("a") : QStringLiteral("b");
        add({task(id, "pack bags")});
        // Both forms are opened before either saves, so each of them holds the other's field in
        // its old state.
        auto renaming = open(*published(id));
        auto noting = open(*published(id));
        renaming->title = QStringLiteral("pack bags (carry-on)");
        noting->notes = QStringLiteral("passport");
        (titleFirst ? renaming : noting)->saveTask();
        // The first save has to reach the store before the second form saves; this is what makes
        // the second a save over a change instead of two at once.
        settle();
        (titleFirst ? noting : renaming)->saveTask();
        settle();
        const auto saved = published(id);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->title, QStringLiteral("pack bags (carry-on)"));
        EXPECT_EQ(saved->notes, QStringLiteral("passport"));
    }
}

} // namespace
} // namespace mk::test
