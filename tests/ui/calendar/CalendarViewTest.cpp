/*
 * Drives the whole calendar screen through clicks, its accessibility interface and the store, and
 * checks labels, lists, sheets and alerts. Tests store their tasks, open the view in the fixture's
 * window and then act on it; today is 5 March 2026. Completing a task is delayed by a scheduler
 * that moves only when a test advances it, which lets a test change rights or delete the view
 * between the click and the completion.
 */
#include "CalendarScreenFixture.h"
#include "support/AccessibleTree.h"
#include "support/ModeShots.h"

#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/CalendarView.h"
#include "ui/calendar/MonthGridView.h"
#include "ui/calendar/SymbolButton.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskRow.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/tasks/TaskEditorForm.h"

#include <QLabel>

using namespace mk;
using namespace mk::test;

namespace {

class CalendarViewTest : public CalendarScreenFixture {
protected:
    CalendarView* openCalendar() { return present(new CalendarView(rows, &confirmations)); }

    // Turns a day of the shown month into its cell index by searching, since leading blanks shift
    // the days: with six blanks in March 2026, day 7 is cell 12. Blanks are skipped by their
    // missing date. Returns -1 when the month has no such day.
    static int cellOfDay(const CalendarView& view, int day)
    {
        const auto& cells = view.model().cells();
        for (int i = 0; i < cells.size(); ++i)
            if (cells[i].date && cells[i].dayNumber == day)
                return i;
        return -1;
    }

    // The day must exist in the shown month, since its cell index goes straight to cellRect().
    static void clickDay(CalendarView& view, int day)
    {
        QTest::mouseClick(view.grid(), Qt::LeftButton, {}, view.grid()->cellRect(cellOfDay(view, day)).center());
        UiDriver::settle();
    }
};

} // namespace

TEST_F(CalendarViewTest, OpensOnTodayAndClicksSelectAnotherDay)
{
    storeTasks({due("today-1", berlin(2026, 3, 5, 9)), due("today-2", berlin(2026, 3, 5, 11), false, "11:00"),
                due("sat", berlin(2026, 3, 7, 8))});
    CalendarView* view = openCalendar();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Calendar"));
    EXPECT_EQ(view->monthTitleButton()->text(), QStringLiteral("March 2026"));
    EXPECT_EQ(view->headingLabel()->text(), QStringLiteral("Today"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("2 tasks"));
    // A task with a time of day is listed before one without, even though today-1 has the earlier
    // due date.
    EXPECT_EQ(rowIds(*view->taskList()), (QStringList{"today-2", "today-1"}));
    EXPECT_TRUE(heardInWords(view));

    clickDay(*view, 7);
    EXPECT_EQ(view->headingLabel()->text(), QStringLiteral("Saturday, March 7"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 task"));
    EXPECT_EQ(rowIds(*view->taskList()), QStringList{"sat"});
    shootInEachMode(view->window(), QStringLiteral("calendar-one-task"));

    // Other months keep the selection and its panel.
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    EXPECT_EQ(view->monthTitleButton()->text(), QStringLiteral("April 2026"));
    EXPECT_EQ(view->headingLabel()->text(), QStringLiteral("Saturday, March 7"));
    // Clicking the month title goes back to today, changing both the month and the selected day.
    QTest::mouseClick(view->monthTitleButton(), Qt::LeftButton);
    EXPECT_EQ(view->monthTitleButton()->text(), QStringLiteral("March 2026"));
    EXPECT_EQ(view->headingLabel()->text(), QStringLiteral("Today"));
}

TEST_F(CalendarViewTest, BothAddButtonsOpenTheEditorOnANewTaskOfTheDay)
{
    storeTasks({due("sat", berlin(2026, 3, 7, 8))});
    CalendarView* view = openCalendar();

    struct Case {
        int day;
        bool emptyState;
    };
    // The 12th has no tasks, so its empty-day panel offers its own add button; the 7th has one, so
    // the ordinary add button is used.
    for (const Case& c : {Case{12, true}, Case{7, false}}) {
        clickDay(*view, c.day);
        EXPECT_EQ(view->currentPanel() == view->emptyDayPanel(), c.emptyState) << c.day;
        QTest::mouseClick(c.emptyState ? view->emptyAddButton() : view->addButton(), Qt::LeftButton);
        auto* sheet = sheets.open<TaskEditSheet>();
        ASSERT_NE(sheet, nullptr) << c.day;
        EXPECT_TRUE(sheet->form().isNewTask());
        const MKTask& task = sheet->form().task();
        EXPECT_EQ(task.dueDate, berlin(2026, 3, c.day));
        EXPECT_EQ(task.title, QString());
        EXPECT_FALSE(task.dueTime || task.projectId || task.isCompleted);
        // Closed so that the next round finds its own sheet and not this one.
        sheet->close();
        UiDriver::settle();
    }
    // The calendar itself stored nothing.
    EXPECT_EQ(me->store->tasks().size(), 1);

    TaskRow* row = view->taskList()->rowFor(QStringLiteral("sat"));
    ASSERT_NE(row, nullptr);
    // Hands the row's task to the view directly, without a click; the editor has to open on that
    // task and not on a new one.
    view->openTask(row->task());
    auto* sheet = sheets.open<TaskEditSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->form().isNewTask());
    EXPECT_EQ(sheet->form().task().id, QStringLiteral("sat"));
}

TEST_F(CalendarViewTest, ShowCompletedFiltersTheListAndCountButNotTheDotsAndIsKept)
{
    storeTasks({due("open", berlin(2026, 3, 5, 9)), due("done", berlin(2026, 3, 5, 10), true),
                due("done-only", berlin(2026, 3, 9, 10), true)});
    CalendarView* view = openCalendar();
    // Snapshots the dots of each cell, blanks included, in grid order, so comparing two lists also
    // catches dots that move to another day.
    const auto dots = [&] {
        QList<DayDots> d;
        for (const CalendarCell& c : view->model().cells())
            d << c.summary.dots();
        return d;
    };
    const QList<DayDots> before = dots();
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("2 tasks"));

    QTest::mouseClick(view->showCompletedButton(), Qt::LeftButton);
    UiDriver::settle();
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 task"));
    EXPECT_EQ(rowIds(*view->taskList()), QStringList{"open"});
    EXPECT_EQ(view->showCompletedButton()->symbol(), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(dots(), before);
    // The fallback passed here is true, so false can only come from a stored value.
    EXPECT_EQ(me->settings->boolValue(CalendarModel::kShowCompletedKey, true), false);

    // The 9th has just a finished task, so with completed ones hidden its panel turns to the empty
    // state.
    clickDay(*view, 9);
    EXPECT_EQ(view->currentPanel(), view->emptyDayPanel());
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("0 tasks"));

    // The filter button of this second screen was never clicked, so its state has to come from the
    // saved setting.
    CalendarView* again = present(new CalendarView(rows, &confirmations));
    EXPECT_FALSE(again->model().showCompleted());
}

TEST_F(CalendarViewTest, ShowingTheScreenAgainSelectsToday)
{
    CalendarView* view = openCalendar();
    // Moves off today first, so that the return to the 5th can be seen.
    clickDay(*view, 20);
    EXPECT_EQ(view->model().selectedDate(), berlin(2026, 3, 20));
    view->hide();
    view->show();
    UiDriver::settle();
    EXPECT_EQ(view->model().selectedDate(), berlin(2026, 3, 5));
}

TEST_F(CalendarViewTest, TickingARowCompletesWithOneUndoEntryAndARefusalGivesOneAlertAndNoEntry)
{
    // Alice may complete when she ticks; the right is taken away while the
    // row fades, so the store refuses the completion.
    shareProject("p1", {{QStringLiteral("alice"), SharingPermissions::all()}});
    MKTask shared = due("shared", berlin(2026, 3, 5, 9));
    shared.projectId = QStringLiteral("p1");
    // Written under the shared project, not with Alice's own tasks, so the wait below has to count
    // both sources.
    putTask("mk_shared_projects/p1/tasks/shared", shared);
    storeTasks({due("mine", berlin(2026, 3, 5, 8))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->allTasksIncludingShared().size() == 2; }, 5000));
    CalendarView* view = openCalendar();
    ASSERT_EQ(rowIds(*view->taskList()).size(), 2);
    // Rewrites the project with Alice's last permission, completing, turned off and waits until
    // the store knows. Without the wait the delayed completion could run under the old rights and
    // succeed.
    const auto revoke = [this] {
        put("mk_shared_projects/p1/meta/info",
            docdb::Map{{"ownerId", "olga"},
                       {"memberIds", docdb::Array{"olga", "alice"}},
                       {"members", docdb::Array{member("olga", SharingPermissions::all(), true),
                                                member("alice", SharingPermissions{true, true, true, false})}},
                       {"memberLimit", 10}});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const Project& p : me->store->projects())
                    if (p.id == QStringLiteral("p1"))
                        return p.myPermissions && !p.myPermissions->canComplete;
                return false;
            },
            5000));
    };

    struct Case {
        QString id;
        int undoEntries;
        int alertCount;
    };
    // Alerts and undo entries are counted over both rounds: the refused task leaves 0 entries and
    // 1 alert, then the allowed one adds an entry while the alert count stays at 1.
    for (const Case& c : {Case{"shared", 0, 1}, Case{"mine", 1, 1}}) {
        TaskRow* row = view->taskList()->rowFor(c.id);
        ASSERT_NE(row, nullptr) << c.id.toStdString();
        QTest::mouseClick(row->checkbox(), Qt::LeftButton);
        if (c.id == QStringLiteral("shared"))
            revoke();
        // The tick was accepted with the right still in place; the completion reaches the store
        // only now, after the revocation.
        scheduler.advance(DeferredCompletion::kDelayMilliseconds);
        UiDriver::settle();
        EXPECT_EQ(me->store->undoActions().size(), c.undoEntries) << c.id.toStdString();
        EXPECT_EQ(alerts.alerts.size(), c.alertCount) << c.id.toStdString();
    }
    ASSERT_FALSE(alerts.alerts.isEmpty());
    EXPECT_EQ(alerts.alerts.first().informativeText,
              QStringLiteral("You don't have permission to complete tasks in this project."));
    // Without the right, the row no longer offers the tick.
    TaskRow* row = view->taskList()->rowFor(QStringLiteral("shared"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->checkbox()->isEnabled());
}

TEST_F(CalendarViewTest, ATickStillCompletesWhenTheScreenGoesDuringTheFade)
{
    storeTasks({due("mine", berlin(2026, 3, 5, 8))});
    CalendarView* view = openCalendar();
    TaskRow* row = view->taskList()->rowFor(QStringLiteral("mine"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    // The user switches sections while the row fades.
    delete view;
    // The pending completion belongs to the fixture's DeferredCompletion, not to the view or its
    // row, so it still runs.
    scheduler.advance(DeferredCompletion::kDelayMilliseconds);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(me->store->tasks(), "mine")->isCompleted; }, 5000));
    EXPECT_EQ(me->store->undoActions().size(), 1);
}

// A reader reaches every day of the month grid: the grid is a list of the
// month's days in order, each named by its date, the chosen one selected,
// today and its tasks told, and its press action chooses the day.
TEST_F(CalendarViewTest, AReaderReachesEveryDayOfTheMonthAndCanChooseOne)
{
    storeTasks({due("today-1", berlin(2026, 3, 5, 9)), due("today-2", berlin(2026, 3, 5, 11)),
                due("sat", berlin(2026, 3, 7, 8))});
    CalendarView* view = openCalendar();
    EXPECT_TRUE(heardInWords(view->window()));
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view->grid());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::List);
    // The children leave out the grid's blank cells, so child i is day i + 1, whereas in the
    // view's cells day 1 is at index 6.
    ASSERT_EQ(grid->childCount(), 31) << "March's days, no blanks";
    for (int i = 0; i < grid->childCount(); ++i) {
        QAccessibleInterface* day = grid->child(i);
        ASSERT_NE(day, nullptr);
        EXPECT_EQ(day->role(), QAccessible::ListItem);
        EXPECT_EQ(day->text(QAccessible::Name), QStringLiteral("%1 March 2026").arg(i + 1));
        EXPECT_EQ(day->parent(), grid);
        EXPECT_EQ(grid->indexOfChild(day), i);
        // Index 4 is 5 March, today, which is selected when the screen opens.
        EXPECT_EQ(day->state().selected, i == 4) << i;
        EXPECT_FALSE(day->state().invisible);
        // Accessible rectangles are in screen coordinates, so the centre is mapped back before the
        // comparison; childAt() then has to find the same day from that point.
        EXPECT_TRUE(view->grid()->rect().contains(view->grid()->mapFromGlobal(day->rect().center())));
        EXPECT_EQ(grid->childAt(day->rect().center().x(), day->rect().center().y()), day);
    }
    EXPECT_EQ(grid->child(4)->text(QAccessible::Description), QStringLiteral("Today, 2 tasks"));
    EXPECT_EQ(grid->child(6)->text(QAccessible::Description), QStringLiteral("1 task"));
    EXPECT_EQ(grid->child(7)->text(QAccessible::Description), QStringLiteral("No tasks"));

    // Uses the action a screen reader triggers, with no mouse event involved.
    grid->child(6)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    UiDriver::settle();
    EXPECT_EQ(view->headingLabel()->text(), QStringLiteral("Saturday, March 7"));
    EXPECT_TRUE(grid->child(6)->state().selected);
    EXPECT_FALSE(grid->child(4)->state().selected);
}
