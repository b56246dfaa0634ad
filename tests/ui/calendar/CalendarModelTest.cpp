/*
 * Runs the calendar's model over a store in the embedded database and checks the month grid, day
 * list, dots, labels and completion. Tasks go in through storeTasks, which returns once the store
 * has published them, so a model built afterwards finds them. The pinned cloud clock supplies the
 * current time and the month shown first, so tests that need another month set it before
 * makeModel. Models in one test share the store, settings and clock. Selecting an instant stores
 * the start of its day, which is why tests select odd hours and compare with midnight.
 */
#include "CalendarFixture.h"

#include "platform/Uuid.h"
#include "store/UndoStack.h"
#include "support/ParamNames.h"
#include "support/TimeZonePin.h"
#include "ui/calendar/CalendarModel.h"

#include <QRandomGenerator>

using namespace mk;
using namespace mk::test;

namespace {

class CalendarModelTest : public CalendarFixture {
protected:
    // Berlin is the default, matching the instants that berlin() makes. A test in another zone
    // must pass its own calendar, or days would be cut at Berlin's midnight.
    std::unique_ptr<CalendarModel> makeModel(std::optional<Calendar> calendar = std::nullopt)
    {
        return std::make_unique<CalendarModel>(calendarStore(), *me->settings, cloud->clock(),
                                               calendar.value_or(berlinCalendar()));
    }

    static QStringList ids(const QList<MKTask>& tasks) { return idsOf(tasks); }

    // The cell showing day `day` of the displayed month.
    static const CalendarCell& cellOfDay(const CalendarModel& model, int day)
    {
        for (const CalendarCell& cell : model.cells())
            if (cell.date && cell.dayNumber == day)
                return cell;
        // ADD_FAILURE marks the test failed but does not leave the function, so the caller still
        // needs a cell; the static one outlives the call.
        ADD_FAILURE() << "no cell for day " << day;
        static const CalendarCell none;
        return none;
    }
};

// The expected layout of one month, with leading and trailing counting the blanks before the 1st
// and after the last day. The three counts add up to whole weeks: March 2026 gives 6 + 31 + 5 =
// 42, six rows, and February 2027 exactly 28, four rows without a blank.
struct MonthCase {
    const char* name;
    int year;
    int month;
    int leading;
    int days;
    int trailing;
};

MK_PRINT_ROW_AS(MonthCase, name)

class CalendarMonthGrid : public CalendarModelTest, public ::testing::WithParamInterface<MonthCase> {};

} // namespace

TEST_P(CalendarMonthGrid, StartsOnMondayWithBlanksAroundTheDays)
{
    const MonthCase& c = GetParam();
    // A Monday-first layout must not come from the locale: en_US starts weeks
    // on Sunday.
    cloud->clock().set(berlin(c.year, c.month, 15, 12));
    const auto model = makeModel();
    const auto days = model->daysInMonth();

    // Stops the test on a wrong size, since the loops below index up to this total and would run
    // past a shorter list.
    ASSERT_EQ(days.size(), c.leading + c.days + c.trailing);
    EXPECT_EQ(days.size() % 7, 0);
    for (int i = 0; i < c.leading; ++i)
        EXPECT_FALSE(days[i].has_value()) << "leading blank " << i;
    // Day d sits at leading + d - 1: with 6 leading blanks, 1 March 2026 is at index 6, the Sunday
    // column.
    for (int d = 1; d <= c.days; ++d)
        EXPECT_EQ(days[c.leading + d - 1], berlin(c.year, c.month, d)) << "day " << d;
    for (int i = c.leading + c.days; i < days.size(); ++i)
        EXPECT_FALSE(days[i].has_value()) << "trailing blank " << i;
    // Whatever the position, the first column is a Monday.
    for (int i = 0; i < days.size(); i += 7) {
        // The first slot is blank unless the month starts on a Monday, so then only the later rows
        // are checked. Weekdays count from Sunday as 1, which makes Monday 2.
        if (days[i]) {
            EXPECT_EQ(model->calendar().weekday(*days[i]), 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Months, CalendarMonthGrid,
                         ::testing::Values(MonthCase{"March 2026 starts on a Sunday", 2026, 3, 6, 31, 5},
                                           MonthCase{"February 2027 starts on a Monday", 2027, 2, 0, 28, 0},
                                           MonthCase{"leap February 2028 starts on a Tuesday", 2028, 2, 1, 29, 5},
                                           MonthCase{"August 2026 starts on a Saturday", 2026, 8, 5, 31, 6}),
                         [](const auto& param) { return paramName(param.index, param.param.name); });

TEST_F(CalendarModelTest, WeekdayLabelsAreFixedMondayFirst)
{
    // Labels taken from the locale would turn French here; they must stay English.
    TimeZonePin french(QStringLiteral("Europe/Paris"), QStringLiteral("fr_FR"));
    EXPECT_EQ(CalendarModel::daysOfWeek(), (QStringList{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}));
}

TEST_F(CalendarModelTest, SelectedDayListsOpenBeforeDoneTimedBeforeUntimed)
{
    const Timestamp day = berlin(2026, 3, 7, 0);
    // Task 3's due instant is midnight, before task 2's 09:00, yet 2 leads because the due times
    // decide, 09:30 before 14:00. Tasks 4 and 1 have no time and follow by sort order, 1 before 2.
    // Task 5 has the day's earliest time but comes last because it is done.
    storeTasks({due("1", day, false, std::nullopt, 2), due("2", berlin(2026, 3, 7, 9), false, "09:30"),
                due("3", day, false, "14:00"), due("4", day, false, std::nullopt, 1), due("5", day, true, "08:00"),
                due("other-day", berlin(2026, 3, 8), false, "07:00"), due("undated", std::nullopt)});
    const auto model = makeModel();

    struct Case {
        bool showCompleted;
        QStringList order;
    };
    for (const Case& c : {Case{true, {"2", "3", "4", "1", "5"}}, Case{false, {"2", "3", "4", "1"}}}) {
        model->setShowCompleted(c.showCompleted);
        model->selectDate(berlin(2026, 3, 7, 18));
        EXPECT_EQ(ids(model->selectedDateTasks()), c.order) << "show completed " << c.showCompleted;
        EXPECT_EQ(model->countText(), QStringLiteral("%1 tasks").arg(c.order.size()));
        // The dots count every task of the day, listed or not.
        EXPECT_EQ(cellOfDay(*model, 7).summary.taskCount, 5);
    }
}

TEST_F(CalendarModelTest, EqualTimesAndEqualManualOrderKeepTheStoreOrder)
{
    const Timestamp day = berlin(2026, 3, 9);
    storeTasks({due("b", day, false, "10:00"), due("a", day, false, "10:00"), due("d", day, false, {}, 3),
                due("c", day, false, {}, 3)});
    const auto model = makeModel();
    model->selectDate(day);

    // The expected order of ties is read from the store, so the test does not depend on how the
    // store itself orders its tasks.
    QStringList storeOrder;
    for (const MKTask& t : me->store->allTasksIncludingShared())
        storeOrder << t.id;
    const auto before = [&](const QString& x, const QString& y) {
        return storeOrder.indexOf(x) < storeOrder.indexOf(y);
    };
    const QStringList shown = ids(model->selectedDateTasks());
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(before(shown[0], shown[1]), true) << "timed pair out of store order";
    EXPECT_EQ(before(shown[2], shown[3]), true) << "untimed pair out of store order";
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.begin() + 2), (QSet<QString>{"a", "b"}));
}

TEST_F(CalendarModelTest, NoSelectionListsNothingAndEmptyStoreListsNothing)
{
    storeTasks({due("x", berlin(2026, 3, 5, 9))});
    const auto model = makeModel();
    EXPECT_FALSE(model->selectedDate().has_value());
    EXPECT_TRUE(model->selectedDateTasks().isEmpty());
    EXPECT_FALSE(model->newTaskForSelectedDate().has_value());
}

TEST_F(CalendarModelTest, LabelsNameTheNeighbouringDaysElseTheFullDate)
{
    cloud->clock().set(berlin(2026, 3, 5, 10));
    const auto model = makeModel();
    struct Case {
        Timestamp date;
        QString label;
    };
    // Labels go by calendar day, not by elapsed hours: at 10:00 on the 5th, midnight on the 6th is
    // only 14 hours ahead but already Tomorrow, and 00:01 on the 4th is almost 34 hours back but
    // still Yesterday.
    for (const Case& c : {Case{berlin(2026, 3, 5, 23, 59), "Today"}, Case{berlin(2026, 3, 6, 0), "Tomorrow"},
                          Case{berlin(2026, 3, 4, 0, 1), "Yesterday"}, Case{berlin(2026, 3, 7), "Saturday, March 7"},
                          Case{berlin(2026, 3, 3), "Tuesday, March 3"}})
        EXPECT_EQ(model->selectedDateLabel(c.date), c.label);
}

TEST_F(CalendarModelTest, MonthStepsClampTheDayCrossYearsAndKeepTheSelection)
{
    struct Case {
        const char* name;
        Timestamp from;
        int delta;
        Timestamp expected;
        const char* title;
    };
    const Case cases[] = {
        {"31 January plus one month", berlin(2026, 1, 31, 12), 1, berlin(2026, 2, 28, 12), "February 2026"},
        {"January back one month", berlin(2026, 1, 10, 12), -1, berlin(2025, 12, 10, 12), "December 2025"},
        {"December forward one month", berlin(2026, 12, 10, 12), 1, berlin(2027, 1, 10, 12), "January 2027"},
        {"leap day plus one month", berlin(2028, 2, 29, 12), 1, berlin(2028, 3, 29, 12), "March 2028"},
    };
    for (const Case& c : cases) {
        cloud->clock().set(c.from);
        const auto model = makeModel();
        model->selectDate(berlin(2026, 6, 1, 9));
        model->changeMonth(c.delta);
        // The displayed month keeps the clock's day and hour and does not move to the 1st, so a
        // step has to clamp: 31 January at 12:00 becomes 28 February at 12:00.
        EXPECT_EQ(model->displayedMonth(), c.expected) << c.name;
        EXPECT_EQ(model->monthTitle(), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(model->selectedDate(), berlin(2026, 6, 1)) << c.name;
    }
}

TEST_F(CalendarModelTest, GoToTodayShowsTheCurrentMonthAndSelectsToday)
{
    const auto model = makeModel();
    model->changeMonth(-1);
    model->changeMonth(-1);
    model->selectDate(berlin(2026, 1, 20, 13));
    model->goToToday();
    EXPECT_EQ(model->monthTitle(), QStringLiteral("March 2026"));
    EXPECT_EQ(model->selectedDate(), berlin(2026, 3, 5));
    EXPECT_TRUE(cellOfDay(*model, 5).summary.isSelected);
    EXPECT_TRUE(cellOfDay(*model, 5).summary.isToday);
}

TEST_F(CalendarModelTest, TasksFallOnTheirLocalDayNearMidnightAndAcrossDstChanges)
{
    struct Case {
        const char* name;
        const char* zone;
        int year, month, day, hour, minute;
    };
    const Case cases[] = {
        // 23:30 in New York is already the next day in UTC and in Berlin.
        {"23:30 in New York", "America/New_York", 2026, 3, 10, 23, 30},
        {"00:00 in New York", "America/New_York", 2026, 3, 11, 0, 0},
        // Berlin's spring-forward day has 23 hours; its last half hour is
        // still that day.
        {"late on the spring-forward day", "Europe/Berlin", 2026, 3, 29, 23, 30},
        {"after the skipped hour", "Europe/Berlin", 2026, 3, 29, 3, 0},
        {"late on the fall-back day", "Europe/Berlin", 2026, 10, 25, 23, 59},
    };
    for (const Case& c : cases) {
        const Calendar calendar{QString::fromUtf8(c.zone)};
        const Timestamp at = *calendar.date(
            DateComponents{.year = c.year, .month = c.month, .day = c.day, .hour = c.hour, .minute = c.minute});
        const QString id = QString::fromUtf8(c.name).replace(' ', '-').replace(':', '-');
        storeTasks({due(id, at)});
        cloud->clock().set(*calendar.date(DateComponents{.year = c.year, .month = c.month, .day = 1, .hour = 12}));
        const auto model = makeModel(calendar);
        model->selectDate(at);

        // The calendar gives the day's start, because the hours since midnight vary: 23:59 on 25
        // October is 24 hours 59 minutes into a 25-hour day, and 03:00 on 29 March only two hours
        // into its day.
        const Timestamp dayStart = *calendar.date(DateComponents{.year = c.year, .month = c.month, .day = c.day});
        EXPECT_EQ(model->selectedDate(), dayStart) << c.name;
        EXPECT_TRUE(idsOf(model->selectedDateTasks()).contains(id)) << c.name;
        EXPECT_EQ(cellOfDay(*model, c.day).summary.taskCount, 1) << c.name;
        EXPECT_TRUE(model->tasksByDay().at(dayStart).size() == 1) << c.name;
        // The task must be gone before the next case. storeTasks waits only for a count, which a
        // leftover would already meet, and the second case on 29 March would find two tasks that
        // day.
        remove("mk_users/alice/tasks/" + id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->tasks().isEmpty(); }, 5000));
    }
}

TEST_F(CalendarModelTest, DotsFollowTheOpenDoneAndOverdueTasksOfEachDay)
{
    // Today is 5 March 2026.
    struct Case {
        int day;
        QList<bool> completed;
        DayDots dots;
    };
    // Overdue wins over the number of open tasks, as the four on the 3rd show. The 5th is not
    // overdue at 10:00 although its task was due at 09:00, because the day is not over. The 6th
    // has three tasks but two open, giving open; three open on the 7th give openMany.
    const Case cases[] = {
        {2, {false}, DayDots::overdue},
        {3, {false, false, false, false}, DayDots::overdue},
        {4, {true, true}, DayDots::allDone},
        {5, {false}, DayDots::open},
        {6, {false, true, false}, DayDots::open},
        {7, {false, false, false}, DayDots::openMany},
        {8, {true}, DayDots::allDone},
        {9, {}, DayDots::none},
    };
    QList<MKTask> tasks;
    for (const Case& c : cases)
        for (qsizetype i = 0; i < c.completed.size(); ++i)
            tasks.append(due(QStringLiteral("d%1-%2").arg(c.day).arg(i), berlin(2026, 3, c.day, 9), c.completed[i]));
    storeTasks(tasks);

    const auto model = makeModel();
    // Hiding completed tasks changes the list but not the dots, so both settings expect the same
    // values, even for days whose tasks are all done.
    for (const bool showCompleted : {true, false}) {
        model->setShowCompleted(showCompleted);
        for (const Case& c : cases)
            EXPECT_EQ(cellOfDay(*model, c.day).summary.dots(), c.dots) << "day " << c.day << " show " << showCompleted;
    }
    // A done day with show-completed off lists nothing.
    model->selectDate(berlin(2026, 3, 4));
    EXPECT_TRUE(model->selectedDateTasks().isEmpty());
}

TEST_F(CalendarModelTest, MidnightTurnsYesterdaysOpenDayRed)
{
    storeTasks({due("late", berlin(2026, 3, 5, 20))});
    // The clock stands 50 ms before midnight when the model is built, so its day timer has little
    // real time to wait. The pinned clock does not advance by itself, hence the jump to 00:00:01
    // further down.
    cloud->clock().set(berlin(2026, 3, 5, 23, 59).addSeconds(59).addMicros(950'000));
    const auto model = makeModel();
    ASSERT_EQ(cellOfDay(*model, 5).summary.dots(), DayDots::open);
    EXPECT_EQ(model->msUntilNextDay(), 50);

    // The model's own day timer notices the new day.
    cloud->clock().set(berlin(2026, 3, 6, 0, 0).addSeconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellOfDay(*model, 5).summary.dots() == DayDots::overdue; }, 3000));
    EXPECT_TRUE(cellOfDay(*model, 6).summary.isToday);
    EXPECT_FALSE(cellOfDay(*model, 5).summary.isToday);
}

TEST_F(CalendarModelTest, ShowCompletedIsKeptInTheSettingsAndSharedByScreens)
{
    EXPECT_FALSE(me->settings->contains(CalendarModel::kShowCompletedKey));
    const auto first = makeModel();
    // Built before the change below, so its later answer shows that an existing model follows the
    // setting and does not keep its starting value.
    const auto second = makeModel();
    EXPECT_TRUE(first->showCompleted());
    first->setShowCompleted(false);
    EXPECT_EQ(me->settings->value(CalendarModel::kShowCompletedKey), SettingValue(false));
    EXPECT_FALSE(second->showCompleted());
    EXPECT_FALSE(makeModel()->showCompleted());
}

TEST_F(CalendarModelTest, NewTaskOfADayIsAnEmptyUntimedTaskAtItsStart)
{
    const auto model = makeModel();
    model->selectDate(berlin(2026, 3, 12, 17, 45));
    const auto task = model->newTaskForSelectedDate();
    ASSERT_TRUE(task.has_value());
    EXPECT_TRUE(Uuid::parse(task->id).has_value());
    EXPECT_EQ(task->id, task->id.toUpper());
    EXPECT_EQ(task->title, QString());
    EXPECT_EQ(task->dueDate, berlin(2026, 3, 12));
    EXPECT_FALSE(task->dueTime || task->projectId || task->priority || task->kanbanColumn || task->completedAt);
    EXPECT_FALSE(task->isCompleted || task->isDeleted);
    EXPECT_EQ(task->createdAt, now());
    EXPECT_EQ(task->updatedAt, now());
    // Each call makes a fresh id, so two new tasks for one day do not share a document.
    EXPECT_NE(model->newTaskForSelectedDate()->id, task->id);
}

TEST_F(CalendarModelTest, CompletingMakesOneUndoEntryAndReopeningNone)
{
    storeTasks({due("open", berlin(2026, 3, 5, 9)), due("done", berlin(2026, 3, 5, 9), true)});
    const auto model = makeModel();
    model->selectToday();
    // Looks the task up afresh on each call, so the checks see its state after a toggle. The done
    // task is found only because completed tasks are shown by default; if hidden, there would be
    // nothing to dereference.
    const auto taskOf = [&](const QString& id) { return *find(model->selectedDateTasks(), id); };

    model->toggleCompletion(taskOf("done"));
    EXPECT_TRUE(me->store->undoActions().isEmpty());
    EXPECT_FALSE(taskOf("done").isCompleted);

    model->toggleCompletion(taskOf("open"));
    ASSERT_EQ(me->store->undoActions().size(), 1);
    EXPECT_EQ(me->store->undoActions().first().type, UndoAction::UndoType::completed);
    EXPECT_EQ(me->store->undoActions().first().message(), QStringLiteral("Task completed"));
    EXPECT_EQ(me->store->parts().undo.pendingDismissals(), QStringList{me->store->undoActions().first().id});
    EXPECT_TRUE(taskOf("open").isCompleted);
}

TEST_F(CalendarModelTest, ARefusedCompletionLeavesNoUndoEntry)
{
    // Olga shares a project in which Alice may view and edit but not complete.
    shareProject("p1", {{QStringLiteral("alice"), SharingPermissions{true, true, true, false}}});
    MKTask shared = due("s1", berlin(2026, 3, 5, 9));
    shared.projectId = QStringLiteral("p1");
    putTask("mk_shared_projects/p1/tasks/s1", shared);
    // This task does not go through storeTasks and its wait, so the test waits for the store's
    // listeners here; a model asked earlier could find an empty day.
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->allTasksIncludingShared().size() == 1; }, 5000));

    const auto model = makeModel();
    model->selectToday();
    ASSERT_EQ(model->selectedDateTasks().size(), 1);
    model->toggleCompletion(model->selectedDateTasks().first());

    // An undo entry here would offer to take back a change that never happened. The refusal shows
    // only as the store's error message, and the task stays open.
    EXPECT_TRUE(me->store->undoActions().isEmpty());
    EXPECT_EQ(me->store->permissionError(),
              QStringLiteral("You don't have permission to complete tasks in this project."));
    EXPECT_FALSE(model->selectedDateTasks().first().isCompleted);
}

TEST_F(CalendarModelTest, BucketedDaysEqualTheLiteralRulesOnRandomTasks)
{
    // The fixed seed gives the same tasks on every run, so a failure can be repeated.
    QRandomGenerator random(20260305);
    QList<MKTask> tasks;
    const Timestamp base = berlin(2026, 1, 15);
    for (int i = 0; i < 2000; ++i) {
        // Due instants over four months at any minute, some exactly at
        // midnight, some without a due date.
        std::optional<Timestamp> dueAt;
        // Of the ten values, 0 leaves the task undated, 1 moves it to the start of its day, and
        // the other eight keep the drawn minute.
        const int kind = random.bounded(10);
        if (kind > 0) {
            const qint64 minutes = random.bounded(120 * 24 * 60);
            dueAt = kind == 1 ? berlinCalendar().startOfDay(base.addSeconds(minutes * 60))
                              : base.addSeconds(minutes * 60);
        }
        std::optional<QString> time;
        if (random.bounded(2))
            time = QStringLiteral("%1:%2")
                       .arg(random.bounded(24), 2, 10, QChar('0'))
                       .arg(random.bounded(4) * 15, 2, 10, QChar('0'));
        tasks.append(due(QStringLiteral("r%1").arg(i, 4, 10, QChar('0')), dueAt, random.bounded(3) == 0, time,
                         random.bounded(5)));
    }
    storeTasks(tasks);

    const auto model = makeModel();
    const Calendar calendar = berlinCalendar();
    // The steps add up to March, April, March again and February, so March is checked a second
    // time with a selection left over from April.
    for (const int step : {0, 1, -1, -1}) {
        model->changeMonth(step);
        const auto byDay = model->tasksByDay();
        for (const CalendarCell& cell : model->cells()) {
            if (!cell.date)
                continue;
            const auto it = byDay.find(*cell.date);
            const QList<MKTask> dayTasks = it == byDay.end() ? QList<MKTask>{} : it->second;
            // Recounts the day by the plain rules: every task adds to the total, only those not
            // completed add to the open count, and one overdue task marks the whole day.
            DaySummary literal;
            literal.isToday = calendar.isSameDay(*cell.date, now());
            literal.isSelected = model->selectedDate() == cell.date;
            literal.taskCount = int(dayTasks.size());
            for (const MKTask& t : dayTasks) {
                literal.openCount += t.isCompleted ? 0 : 1;
                literal.isOverdue = literal.isOverdue || t.isOverdue(now(), calendar);
            }
            EXPECT_EQ(cell.summary, literal) << model->monthTitle().toStdString() << " day " << cell.dayNumber;

            // Thirteen hours past midnight stays inside the day even on 29 March, where the
            // skipped hour makes it 14:00.
            model->selectDate(cell.date->addSeconds(3600 * 13));
            const QList<MKTask>& listed = model->selectedDateTasks();
            QStringList expected = idsOf(dayTasks);
            QStringList got = idsOf(listed);
            // Sorting both sides leaves order out of this check and compares only which tasks are
            // listed; a task listed twice would still fail it.
            expected.sort();
            got.sort();
            EXPECT_EQ(got, expected) << "day " << cell.dayNumber;
        }
    }
}
