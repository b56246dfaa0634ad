/*
 * Drives a TaskRow through simulated clicks, drags, menu choices and wheel turns, and checks both
 * what it shows and what reaches the store. A test typically puts a task into a session, shows a
 * row bound to it, acts on the row, then reads the stored task, the undo entries and the toggle
 * and tap records. Two clocks are moved by hand: time runs the pause after a tick, while
 * cloud->clock() is moved on before a write so that a new updatedAt differs from the old one. A
 * row shows the task it was last bound to, so tests with several writes bind it again between
 * steps. The last tests grab widgets as images and measure colours and contrast in the medium,
 * dark and light modes.
 */
#include "RowTestHost.h"
#include "store/UndoStack.h"
#include "support/AccessibleTree.h"
#include "support/ComponentFakes.h"
#include "support/ParamNames.h"
#include "support/UiDriver.h"
#include "support/WaitUntil.h"
#include "support/WheelInput.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/DatePickerButton.h"
#include "ui/components/DateSheet.h"
#include "ui/components/PermissionAlertPresenter.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskRowQuickEdit.h"
#include "ui/components/TaskTitleText.h"
#include "ui/components/ThemedBackground.h"
#include "ui/components/WheelFocusGuard.h"
#include "ui/theme/PopupPalette.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

namespace mk::test {
namespace {

// The action of a context menu found by its titles, submenus first.
QAction* menuAction(QMenu* menu, const QStringList& path)
{
    // Goes down one menu per path element. For {"Priority", "High"} the first pass finds
    // "Priority" and moves into its submenu, and the second returns "High". Titles are compared
    // exactly, and if two entries share a title the later one wins.
    QMenu* at = menu;
    for (qsizetype i = 0; i < path.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : at->actions())
            if (a->text() == path[i])
                found = a;
        // A missing title gives null instead of a failed check, so the caller decides how to
        // report it.
        if (!found)
            return nullptr;
        // The last element returns the action itself, before its submenu is looked at, so a path
        // may end on a plain entry or on one that opens a submenu.
        if (i + 1 == path.size())
            return found;
        // More titles follow, so the entry has to open a submenu; a plain entry in the middle of a
        // path ends the search with null.
        at = found->menu();
        if (!at)
            return nullptr;
    }
    // Reached when the path is empty, since the loop returns in each of its last passes.
    return nullptr;
}

// Builds the context menu and triggers an entry without popping the menu up, so no nested event
// loop blocks the test. The unique_ptr owns the menu and keeps it and its actions alive until
// trigger() has returned.
void chooseFromMenu(TaskRow* row, const QStringList& path)
{
    std::unique_ptr<QMenu> menu(row->buildContextMenu());
    QAction* action = menuAction(menu.get(), path);
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's later
    // checks still run. The joined path in the message tells which entry was not found.
    ASSERT_NE(action, nullptr) << path.join('/').toStdString();
    action->trigger();
}

// Adds nothing to the host; it gives the plain tests their suite name and is the common base of
// the parameterised fixtures below.
class TaskRowTest : public RowTestHost {};

// Splits the pause at its last millisecond: at 599 nothing is reported or stored, and one more
// makes both happen. The row already looks completed during the pause while the store still holds
// an open task.
TEST_F(TaskRowTest, TickingFadesTheRowAndCompletesOnceAfterSixTenthsOfASecond)
{
    Session& ann = annWith(plainTask());
    TaskRow* row = showRow(ann, "t1");
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);

    EXPECT_TRUE(row->completionAnimating());
    EXPECT_TRUE(row->checkbox()->isCompleted());
    EXPECT_TRUE(row->titleText()->strikethrough());
    // Checked before the clock moves, so the fade has to be in place as soon as the click returns.
    EXPECT_DOUBLE_EQ(row->fadeOpacity(), 0.4);
    time.advance(599);
    EXPECT_EQ(toggles, 0);
    EXPECT_FALSE(held(ann, "t1").isCompleted);
    time.advance(1);
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(row->completionAnimating());
    EXPECT_DOUBLE_EQ(row->fadeOpacity(), 1.0);
    EXPECT_TRUE(held(ann, "t1").isCompleted);
    // An ASSERT because first() below must not be called on an empty list.
    ASSERT_EQ(ann.store->undoActions().size(), 1);
    EXPECT_EQ(ann.store->undoActions().first().message(), QStringLiteral("Task completed"));
}

// Reopening has no pause. The toggle count and the stored task are read straight after the click,
// with the clock left where it was.
TEST_F(TaskRowTest, TickingACompletedTaskReopensItAtOnce)
{
    MKTask t = plainTask();
    t.isCompleted = true;
    t.completedAt = now();
    Session& ann = annWith(t);
    TaskRow* row = showRow(ann, "t1");
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(row->completionAnimating());
    EXPECT_FALSE(held(ann, "t1").isCompleted);
}

// Every other way to complete, tried while the fade runs.
struct DuringFadeCase {
    const char* name;
    // Runs 200 ms into the pause, on the row whose box has already been ticked.
    std::function<void(TaskRow*)> trigger;
};

MK_PRINT_ROW_AS(DuringFadeCase, name)

class TaskRowDuringFadeTest : public TaskRowTest, public testing::WithParamInterface<DuringFadeCase> {};

// Uses a recurring task because completing one adds a follow-up task. A second completion could
// therefore show up in three places: the toggle count, the undo entries and the number of
// follow-ups.
TEST_P(TaskRowDuringFadeTest, CompletesOnlyOnce)
{
    MKTask t = plainTask();
    t.dueDate = berlin(2026, 3, 11);
    t.recurringRule = RecurringRule{};
    Session& ann = annWith(t);
    TaskRow* row = showRow(ann, "t1");
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    // The second trigger comes at 200 ms. The next 600 bring the total to 800, which is past the
    // end of the first pause at 600 and also reaches the end of a pause wrongly started again at
    // 200.
    time.advance(200);
    GetParam().trigger(row);
    time.advance(600);
    settle();
    // Binding the now completed task to the row must not set off another completion, so the counts
    // are read after it.
    rebind(row, ann);

    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(ann.store->undoActions().size(), 1);
    EXPECT_TRUE(held(ann, "t1").isCompleted);
    // The follow-up has an id of its own but keeps the title, so it is counted by title with the
    // original left out.
    int followUps = 0;
    for (const MKTask& other : ann.store->tasks())
        if (other.id != "t1" && other.title == t.title)
            ++followUps;
    EXPECT_EQ(followUps, 1);
}

// A click, a swipe and a menu entry reach completion by different routes, and each has to respect
// the pause the first tick began.
INSTANTIATE_TEST_SUITE_P(
    Triggers, TaskRowDuringFadeTest,
    testing::Values(DuringFadeCase{"second_click",
                                   [](TaskRow* r) { QTest::mouseClick(r->checkbox(), Qt::LeftButton); }},
                    DuringFadeCase{"right_swipe",
                                   [](TaskRow* r) {
                                       // A drag of 120 to the right is well past the 61 that is
                                       // enough to complete in the swipe cases below, so this is a
                                       // full swipe and not one that springs back.
                                       r->swipeChanged({120, 0});
                                       r->swipeEnded({120, 0});
                                   }},
                    DuringFadeCase{"menu_complete", [](TaskRow* r) { chooseFromMenu(r, {"Complete"}); }}),
    [](const testing::TestParamInfo<DuringFadeCase>& row) { return std::string(row.param.name); });

// The pause must not belong to the row widget. The first row is destroyed at 300 ms, a second one
// picks up the running pause and is destroyed too, and the remaining 300 ms pass with no row on
// screen; the task is still completed once.
TEST_F(TaskRowTest, ThePauseOutlivesTheRowAndARebuiltScreenShowsItFading)
{
    Session& ann = annWith(plainTask());
    TaskRow* row = showRow(ann, "t1");
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    time.advance(300);
    // The sidebar switches sections: the screen and its rows are gone.
    window.reset();

    // Built from the stored task, which is still open at this point, so the faded look can't come
    // from the task's own isCompleted.
    TaskRow* again = showRow(ann, "t1");
    EXPECT_TRUE(again->completionAnimating()) << "the new row shows the pause still running";
    EXPECT_TRUE(again->checkbox()->isCompleted());
    // A click on the rebuilt row during the pause must neither cancel the completion nor add a
    // second one.
    QTest::mouseClick(again->checkbox(), Qt::LeftButton);
    window.reset();
    time.advance(300);

    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(held(ann, "t1").isCompleted);
    EXPECT_EQ(ann.store->undoActions().size(), 1);
}

// ---- swipes ----

enum class Outcome { nothing, completed, reopened, deleted };

// One drag, fed to the row as offsets from where it began, and the result expected after release.
struct SwipeCase {
    const char* name;
    // Starts the task as completed, so that the same swipe to the right is expected to reopen it.
    bool completedTask;
    bool expanded;
    // Offsets passed to swipeChanged in order. The order matters: a drag that first goes down is
    // judged differently from one that starts sideways.
    QList<QPointF> moves;
    QPointF end;
    // How far the card is expected to have moved after the last move, which is less than the
    // finger's own distance: 30 for a drag of 50, and 80 for a drag of 200.
    qreal offsetBeforeRelease;
    Outcome outcome;
};

MK_PRINT_ROW_AS(SwipeCase, name)

class TaskRowSwipeTest : public TaskRowTest, public testing::WithParamInterface<SwipeCase> {};

// Checks the card while it is dragged, the spring back on release and then the effect on the
// store. Calling the swipe methods directly leaves mouse handling out; the real drag test below
// covers that.
TEST_P(TaskRowSwipeTest, MovesTheCardAndActsOnRelease)
{
    const SwipeCase& c = GetParam();
    MKTask t = plainTask();
    if (c.completedTask) {
        t.isCompleted = true;
        t.completedAt = now();
    }
    Session& ann = annWith(t);
    TaskRow* row = showRow(ann, "t1");
    row->setExpanded(c.expanded);
    for (const QPointF& move : c.moves)
        row->swipeChanged(move);
    EXPECT_DOUBLE_EQ(row->swipeOffset(), c.offsetBeforeRelease);
    row->swipeEnded(c.end);
    // Read before the clock moves, so the card has to be back in place when swipeEnded returns,
    // whatever the swipe did.
    EXPECT_DOUBLE_EQ(row->swipeOffset(), 0) << "never left shifted";
    // Longer than the 600 ms pause, so a completion that was wrongly delayed or repeated would be
    // counted too, and the cases that expect nothing have had time to go wrong.
    time.advance(1000);
    settle();

    // Empty once the task is deleted, so the cases below test it before they look at the task
    // inside.
    const auto stillThere = find(ann.store->tasks(), "t1");
    switch (c.outcome) {
    case Outcome::nothing:
        EXPECT_EQ(toggles, 0);
        EXPECT_TRUE(stillThere);
        EXPECT_TRUE(ann.store->undoActions().isEmpty());
        break;
    case Outcome::completed:
        EXPECT_EQ(toggles, 1);
        EXPECT_TRUE(stillThere && stillThere->isCompleted);
        break;
    case Outcome::reopened:
        EXPECT_EQ(toggles, 1);
        EXPECT_TRUE(stillThere && !stillThere->isCompleted);
        break;
    case Outcome::deleted:
        // A deletion is not reported as a toggle; it shows by the task being gone and by its undo
        // entry.
        EXPECT_EQ(toggles, 0);
        EXPECT_FALSE(stillThere);
        ASSERT_EQ(ann.store->undoActions().size(), 1);
        EXPECT_EQ(ann.store->undoActions().first().message(), QStringLiteral("Task deleted"));
        // The undo entry has its own dismissal waiting, matched by id, and no other entry has one.
        EXPECT_EQ(ann.store->parts().undo.pendingDismissals(), QStringList{ann.store->undoActions().first().id});
        break;
    }
}

// The limit for acting lies between 50, which springs back, and 61, which completes. In the
// down-then-right case the card stays at 0 because the drag began vertically, yet the release at
// 61 still completes. An expanded row neither moves nor acts, even at 200.
INSTANTIATE_TEST_SUITE_P(
    Drags, TaskRowSwipeTest,
    testing::Values(
        SwipeCase{"short_drag_springs_back", false, false, {{50, 0}}, {50, 0}, 30, Outcome::nothing},
        SwipeCase{
            "long_right_caps_and_completes", false, false, {{100, 0}, {200, 0}}, {200, 0}, 80, Outcome::completed},
        SwipeCase{"long_left_deletes_with_undo", false, false, {{-200, 0}}, {-200, 0}, -80, Outcome::deleted},
        SwipeCase{
            "down_then_right_still_completes", false, false, {{0, 300}, {61, 300}}, {61, 300}, 0, Outcome::completed},
        SwipeCase{"completed_task_right_reopens", true, false, {{200, 0}}, {200, 0}, 80, Outcome::reopened},
        SwipeCase{"expanded_row_ignores_drags", false, true, {{200, 0}}, {200, 0}, 0, Outcome::nothing}),
    [](const testing::TestParamInfo<SwipeCase>& row) { return std::string(row.param.name); });

// Sends mouse events to the title, a child of the row, so the row has to notice a drag that starts
// on its content. A press and release on that same title would count as a tap if no movement came
// between them.
TEST_F(TaskRowTest, ARealDragAcrossTheTitleSwipesAndDoesNotTap)
{
    Session& ann = annWith(plainTask());
    TaskRow* row = showRow(ann, "t1");
    QWidget* title = row->titleText();
    const QPoint start = title->rect().center();
    QTest::mousePress(title, Qt::LeftButton, {}, start);
    // Moves in steps of 10 up to 150, as a hand would, so the row sees the drag grow and can tell
    // it from a click.
    for (int dx = 10; dx <= 150; dx += 10) {
        // In a move event no button changes, hence NoButton first, while the held left button is
        // given in the second argument. Without it the move would look like plain hovering.
        QMouseEvent move(QEvent::MouseMove, start + QPoint(dx, 0), title->mapToGlobal(start + QPoint(dx, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(title, &move);
    }
    EXPECT_GT(row->swipeOffset(), 60);
    QTest::mouseRelease(title, Qt::LeftButton, {}, start + QPoint(150, 0));
    // Read without moving the clock: a swipe is expected to report its toggle at release, unlike a
    // tick, which waits out the pause.
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(taps.isEmpty());
}

// A view-only member of a shared project sees the row's writing controls
// disabled: a tick, a swipe either way and the menu's writes do nothing and
// bring no refusal; the rights granted later bring the controls back.
TEST_F(TaskRowTest, AViewOnlyMembersRowOffersNothingTheRightsRefuse)
{
    // The rights are in place before Ann's session starts, so the row is first bound with them
    // already known.
    shareProject(QStringLiteral("team"), {{QStringLiteral("ann"), SharingPermissions::viewOnly()}});
    MKTask t = plainTask();
    t.projectId = QStringLiteral("team");
    putTask(QStringLiteral("mk_shared_projects/team/tasks/t1"), t);
    Session& ann = listening(QStringLiteral("ann"));
    settle();
    // Looks the task up afresh on each call, so later checks see the store's present state and not
    // a copy taken at the start.
    const auto shared = [&] { return find(ann.store->allTasksIncludingShared(), QStringLiteral("t1")); };
    ASSERT_TRUE(shared());

    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    auto* row = new TaskRow(services(ann), window.get());
    bind(row, ann, *shared());
    column->addWidget(row);
    column->addStretch(1);
    window->resize(640, 220);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    for (QWidget* control :
         std::initializer_list<QWidget*>{row->checkbox(), row->dateButton(), row->projectButton(), row->expandButton()})
        EXPECT_FALSE(control->isEnabled()) << control->accessibleName().toStdString();
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    QTest::mouseClick(row->expandButton(), Qt::LeftButton);
    EXPECT_FALSE(row->isExpanded()) << "quick edit only edits";
    // 1 drags right, which would complete the task, and -1 drags left, which would delete it. Both
    // go 150, more than enough to act if the rights allowed it.
    for (const int direction : {1, -1}) {
        QWidget* title = row->titleText();
        const QPoint start = title->rect().center();
        QTest::mousePress(title, Qt::LeftButton, {}, start);
        for (int dx = 10; dx <= 150; dx += 10) {
            const QPoint at = start + QPoint(direction * dx, 0);
            QMouseEvent move(QEvent::MouseMove, at, title->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(title, &move);
        }
        QTest::mouseRelease(title, Qt::LeftButton, {}, start + QPoint(direction * 150, 0));
    }
    // Gives a pause that was wrongly started time to run out, so the checks below would catch its
    // late write.
    time.advance(1000);
    settle();
    EXPECT_EQ(toggles, 0);
    ASSERT_TRUE(shared());
    EXPECT_FALSE(shared()->isCompleted);
    EXPECT_TRUE(ann.store->undoActions().isEmpty()) << "nothing deleted";
    // The controls must hold the action back themselves. A write sent to the store and turned down
    // there would leave an error here and fail the test.
    EXPECT_FALSE(ann.store->permissionError()) << "nothing was tried only to be refused";

    // Given every right, the row offers everything again.
    put(QStringLiteral("mk_shared_projects/team/meta/info"),
        docdb::Map{{"ownerId", "olga"},
                   {"memberIds", docdb::Array{"olga", "ann"}},
                   {"members", docdb::Array{member("olga", SharingPermissions::all(), true),
                                            member("ann", SharingPermissions::all())}},
                   {"memberLimit", 10}});
    // The new rights have to reach Ann's store before the row is bound to the task again.
    settle();
    bind(row, ann, *shared());
    for (QWidget* control :
         std::initializer_list<QWidget*>{row->checkbox(), row->dateButton(), row->projectButton(), row->expandButton()})
        EXPECT_TRUE(control->isEnabled()) << control->accessibleName().toStdString();
}

// One tap is recorded for the title. The clicks on the expand button and the box must leave the
// count at 1, while the open quick edit shows that the click on the button did arrive.
TEST_F(TaskRowTest, AClickOnTheContentTapsButAClickOnAControlDoesNot)
{
    MKTask t = plainTask();
    t.dueDate = berlin(2026, 3, 12);
    Session& ann = annWith(t);
    TaskRow* row = showRow(ann, "t1");
    QTest::mouseClick(row->titleText(), Qt::LeftButton);
    EXPECT_EQ(taps, QStringList{"t1"});
    QTest::mouseClick(row->expandButton(), Qt::LeftButton);
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    EXPECT_EQ(taps.size(), 1);
    EXPECT_TRUE(row->isExpanded());
}

// ---- context menu ----

struct MenuCase {
    const char* name;
    // Changes the plain task before it is stored, so each case starts from the state its menu
    // entry needs.
    std::function<void(MKTask&)> shape;
    QStringList path;
    // Gets the task as the row held it before the choice, all of the store's tasks after it, and
    // the time a write should carry.
    std::function<void(const MKTask& before, const QList<MKTask>& after, Timestamp writtenAt)> check;
};

MK_PRINT_ROW_AS(MenuCase, name)

class TaskRowMenuTest : public TaskRowTest, public testing::WithParamInterface<MenuCase> {};

// Runs a menu entry on a shaped task and leaves the judgement to the case, because some entries
// change the task, one adds a second task and one removes it.
TEST_P(TaskRowMenuTest, WritesTheChangedCopy)
{
    MKTask t = plainTask();
    GetParam().shape(t);
    Session& ann = annWith(t);
    TaskRow* row = showRow(ann, "t1");
    // Moved on 90 seconds so that updatedAt equal to now() proves a new write; without this an
    // untouched task could carry the same time.
    cloud->clock().advanceSeconds(90);
    // A copy, so it keeps the old values after the entry has changed the store.
    const MKTask before = row->task();
    chooseFromMenu(row, GetParam().path);
    settle();
    GetParam().check(before, ann.store->tasks(), now());
}

// The date lies before the 11 March that the tests take as today and carries an hour, so a result
// at the start of 12 March can only come from the menu. The cases call static members of
// RowTestHost because these lambdas live outside any fixture object.
const auto kDueWithTime = [](MKTask& t) {
    t.dueDate = RowTestHost::berlinAt(2026, 3, 2, 10);
    t.dueTime = QStringLiteral("10:15");
};

INSTANTIATE_TEST_SUITE_P(Entries, TaskRowMenuTest,
                         testing::Values(MenuCase{"tomorrow_keeps_the_time",
                                                  kDueWithTime,
                                                  {"Reschedule", "Tomorrow"},
                                                  [](const MKTask&, const QList<MKTask>& after, Timestamp at) {
                                                      const MKTask got = *RowTestHost::taskIn(after, "t1");
                                                      EXPECT_EQ(got.dueDate, RowTestHost::berlinAt(2026, 3, 12));
                                                      // The time is a separate field from the date, and
                                                      // rescheduling replaces the date alone.
                                                      EXPECT_EQ(got.dueTime, QStringLiteral("10:15"));
                                                      EXPECT_EQ(got.updatedAt, at);
                                                  }},
                                         MenuCase{"remove_date_clears_date_and_time",
                                                  kDueWithTime,
                                                  {"Reschedule", "Remove Date"},
                                                  [](const MKTask&, const QList<MKTask>& after, Timestamp) {
                                                      const MKTask got = *RowTestHost::taskIn(after, "t1");
                                                      EXPECT_FALSE(got.dueDate);
                                                      EXPECT_FALSE(got.dueTime);
                                                  }},
                                         MenuCase{"priority_none_still_writes",
                                                  [](MKTask&) {},
                                                  {"Priority", "None"},
                                                  [](const MKTask&, const QList<MKTask>& after, Timestamp at) {
                                                      const MKTask got = *RowTestHost::taskIn(after, "t1");
                                                      EXPECT_FALSE(got.priority);
                                                      // The priority was empty before as well, so the new
                                                      // time is the one sign that the entry wrote.
                                                      EXPECT_EQ(got.updatedAt, at);
                                                  }},
                                         MenuCase{"priority_high",
                                                  [](MKTask&) {},
                                                  {"Priority", "High"},
                                                  [](const MKTask&, const QList<MKTask>& after, Timestamp) {
                                                      EXPECT_EQ(RowTestHost::taskIn(after, "t1")->priority,
                                                                TaskPriority::high);
                                                  }},
                                         MenuCase{"duplicate_of_a_completed_task_is_open",
                                                  [](MKTask& m) {
                                                      // Fills the fields that mark a task as done, so the
                                                      // check can tell that the duplicate does not take
                                                      // them over.
                                                      m.isCompleted = true;
                                                      m.completedAt = m.createdAt;
                                                      m.kanbanColumn = QStringLiteral("done");
                                                      m.completedBy = QStringLiteral("ann");
                                                  },
                                                  {"Duplicate"},
                                                  [](const MKTask& before, const QList<MKTask>& after, Timestamp at) {
                                                      ASSERT_EQ(after.size(), 2);
                                                      // The order of the two tasks in the list is not
                                                      // relied on: whichever does not have the id "t1" is
                                                      // the copy.
                                                      const MKTask copy = after[0].id == "t1" ? after[1] : after[0];
                                                      EXPECT_EQ(copy.title, before.title);
                                                      EXPECT_FALSE(copy.isCompleted);
                                                      EXPECT_EQ(copy.kanbanColumn, QStringLiteral("todo"));
                                                      EXPECT_FALSE(copy.completedBy);
                                                      EXPECT_EQ(copy.createdAt, at);
                                                      EXPECT_TRUE(RowTestHost::taskIn(after, "t1")->isCompleted)
                                                          << "the original stays";
                                                  }},
                                         MenuCase{"delete_removes_the_task",
                                                  [](MKTask&) {},
                                                  {"Delete"},
                                                  [](const MKTask&, const QList<MKTask>& after, Timestamp) {
                                                      EXPECT_TRUE(after.isEmpty());
                                                  }}),
                         [](const testing::TestParamInfo<MenuCase>& row) { return std::string(row.param.name); });

// Covers two controls on the row itself, one after the other on the same task. The clock is moved
// before each so that the second write can be told from the first.
TEST_F(TaskRowTest, TheRecurrenceButtonAndTheProjectMenuWriteAtOnce)
{
    MKTask t = plainTask();
    t.dueDate = berlin(2026, 3, 12);
    t.recurringRule = RecurringRule{};
    Session& ann = annWith(t);
    TaskRow* row = showRow(ann, "t1");
    ASSERT_TRUE(row->recurrenceButton()->isVisible());
    EXPECT_EQ(row->recurrenceButton()->accessibleName(), QStringLiteral("Remove recurring rule"));
    cloud->clock().advanceSeconds(10);
    QTest::mouseClick(row->recurrenceButton(), Qt::LeftButton);
    MKTask after = held(ann, "t1");
    EXPECT_FALSE(after.recurringRule);
    EXPECT_EQ(after.dueDate, t.dueDate) << "the date stays";
    rebind(row, ann);
    EXPECT_FALSE(row->recurrenceButton()->isVisible());

    // "Inbox" for a task already in the Inbox still writes.
    cloud->clock().advanceSeconds(10);
    QMenu* menu = row->projectButton()->menu();
    // The menu is never really opened here, so its signal is sent by hand to let the row fill the
    // list as it would on opening.
    emit menu->aboutToShow();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Inbox"));
    menu->actions().first()->trigger();
    // The project stays the same, so only the new time shows that choosing it wrote the task.
    EXPECT_EQ(held(ann, "t1").updatedAt, now());
}

// The strongest ink of an icon's normal image.
QColor inkOf(const QIcon& icon)
{
    // Asks for 16 by 16 at a ratio of 2, which gives up to 32 by 32 pixels. The conversion to
    // ARGB32 makes the colour channels plain values, not multiplied by alpha.
    const QImage image = icon.pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts fully transparent, so an icon with nothing drawn returns a transparent colour. Soft
    // edges have lower alpha than the strokes, so they lose to the pixels that carry the icon's
    // real colour.
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    return QColor::fromRgba(best);
}

// Gives 0 for black and 1 for white. Alpha is ignored, so a see-through colour has to be blended
// with its background first.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // Blended over the background the way the menu draws it.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Blends the ink over the background by its alpha, then compares the two luminances. Black at half
// alpha on white is seen as mid grey with a luminance of about 0.21, so the ratio is 1.05 / 0.26,
// about 4, instead of 21 for solid black. Fully transparent ink gives 1, so an invisible icon
// fails the check.
double contrastOn(const QColor& ink, const QColor& background)
{
    const double a = ink.alphaF();
    const QColor seen = QColor::fromRgbF(float(ink.redF() * a + background.redF() * (1 - a)),
                                         float(ink.greenF() * a + background.greenF() * (1 - a)),
                                         float(ink.blueF() * a + background.blueF() * (1 - a)));
    const double l1 = luminance(seen), l2 = luminance(background);
    // The lighter of the two goes on top, so the ratio is at least 1 for dark on light and light
    // on dark alike.
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// Goes down into submenus by calling itself, so each is measured against the background worked out
// for that menu. A submenu is entered through an entry that has an icon.
void expectReadableIcons(QMenu* menu, const char* which)
{
    // The colours the menu shows in: its mode's, laid on it as it opens.
    const QColor background =
        popupPalette(environmentTheme(menu), environmentAppearanceMode(menu)).color(QPalette::Active, QPalette::Window);
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->icon().isNull())
            continue;
        // EXPECT lets the loop go on, so one run lists all the icons that are too faint, each with
        // its colours.
        EXPECT_GE(contrastOn(inkOf(a->icon()), background), 3.0)
            << which << ": " << a->text().toStdString() << " ink "
            << inkOf(a->icon()).name(QColor::HexArgb).toStdString() << " on " << background.name().toStdString();
        if (a->menu())
            expectReadableIcons(a->menu(), which);
    }
}

// Menus are drawn in their mode's colours: their symbols read there in
// every mode, and a project named "R&D" is listed as written.
TEST_F(TaskRowTest, MenusDrawReadableIconsAndNamesAsWritten)
{
    // Stored before the session starts, so the project is there when the menus are filled.
    put("mk_users/ann/projects/p1", makeProject("p1", "R&D", 0, now()).toFirestoreData());
    Session& ann = annWith(plainTask());
    // Each mode gets a newly shown row, and SCOPED_TRACE adds the mode to failures raised inside
    // the helper.
    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark, AppearanceMode::light}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        TaskRow* row = showRow(ann, "t1", mode);

        QMenu* projects = row->projectButton()->menu();
        emit projects->aboutToShow();
        expectReadableIcons(projects, "project menu");
        QStringList names;
        for (QAction* a : projects->actions())
            names << a->text();
        // Qt reads a single & in an action's text as a shortcut mark and hides it. The doubled &&
        // is what makes the menu show "R&D".
        EXPECT_TRUE(names.contains(QStringLiteral("R&&D"))) << names.join(" | ").toStdString();

        // The row is the menu's parent, but the unique_ptr deletes it at the end of this pass,
        // while the row still exists; a deleted child takes itself off its parent's list.
        std::unique_ptr<QMenu> context(row->buildContextMenu(row));
        expectReadableIcons(context.get(), "context menu");

        QTest::mouseClick(row->expandButton(), Qt::LeftButton);
        ASSERT_NE(row->quickEdit(), nullptr);
        QMenu* quick = row->quickEdit()->projectButton()->menu();
        expectReadableIcons(quick, "quick edit menu");
    }
}

// ---- quick edit ----

// A list scrolled with the wheel passes over an open row's date field: the
// list scrolls and the stored due date stays, until the user picks the field.
TEST_F(TaskRowTest, TheWheelOverTheQuickEditDateScrollsTheListAndWritesNothing)
{
    // Has to be in place before the wheel is turned, since a date field by itself takes wheel
    // turns as steps.
    WheelFocusGuard::install();
    MKTask t = plainTask();
    t.dueDate = berlin(2026, 3, 2, 10);
    Session& ann = annWith(t);
    auto* list = new QScrollArea;
    // The scroll area becomes the test's window and is owned there. The page made below passes to
    // the scroll area in setWidget, and the row goes with the page.
    window.reset(list);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* row = new TaskRow(services(ann), page);
    bind(row, ann, held(ann, "t1"));
    column->addWidget(row);
    // Makes the page far taller than the 400 of the list, so there is something to scroll.
    column->addSpacing(1500);
    list->setWidgetResizable(true);
    list->setWidget(page);
    list->resize(640, 400);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list));
    QTest::mouseClick(row->expandButton(), Qt::LeftButton);
    TaskRowQuickEdit* edit = row->quickEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(laidOut(row));
    EXPECT_TRUE(heardInWords(list)) << "the row with its quick edit open";
    QDateEdit* date = edit->datePicker();
    MK_TRY_VERIFY(date->isVisible());
    // Puts the focus on the list, so that the date field starts the first half without it.
    list->setFocus();

    turnWheel(date, 1);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(date->hasFocus());
    EXPECT_EQ(date->date(), QDate(2026, 3, 2));
    // Lets a delayed write arrive before the stored date is compared, so that "nothing written" is
    // a real result.
    settle();
    EXPECT_EQ(held(ann, "t1").dueDate, berlin(2026, 3, 2, 10));

    // Picked, the field is the user's to turn; that writes at once.
    list->verticalScrollBar()->setValue(0);
    // Clicks 8 pixels from the left edge, on the text part of the field and away from the buttons
    // at its right end.
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(8, date->height() / 2));
    MK_TRY_VERIFY(date->hasFocus());
    turnWheel(date, QPoint(8, date->height() / 2), 1);
    EXPECT_NE(date->date(), QDate(2026, 3, 2));
    // The store is read with no settle() before it, so the changed date must have been written
    // during the wheel turn itself.
    EXPECT_NE(held(ann, "t1").dueDate, berlin(2026, 3, 2, 10));
}

// Uses each quick edit control in turn on one open row. After each write the row is bound to the
// stored task again, and the same edit pointer stays in use, so binding must refresh the open
// quick edit and not replace it.
TEST_F(TaskRowTest, QuickEditControlsWriteAtOnce)
{
    put("mk_users/ann/projects/p1", makeProject("p1", "Garden", 0, now()).toFirestoreData());
    MKTask t = plainTask();
    t.dueDate = berlin(2026, 3, 2, 10);
    t.dueTime = QStringLiteral("10:15");
    Session& ann = annWith(t);
    TaskRow* row = showRow(ann, "t1");
    QTest::mouseClick(row->expandButton(), Qt::LeftButton);
    TaskRowQuickEdit* edit = row->quickEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(laidOut(row));
    EXPECT_EQ(row->titleText()->maximumLines(), 0);
    EXPECT_EQ(edit->projectLabel()->text(), QStringLiteral("Inbox"));
    // The pill for no value stands for a task without a priority, and it is the selected one at
    // the start.
    EXPECT_TRUE(edit->pill(std::nullopt)->property("selected").toBool());

    QTest::mouseClick(edit->pill(TaskPriority::high), Qt::LeftButton);
    EXPECT_EQ(held(ann, "t1").priority, TaskPriority::high);
    rebind(row, ann);
    EXPECT_TRUE(edit->pill(TaskPriority::high)->property("selected").toBool());

    // Setting the date in code sends the same change signal as a user's choice, so it takes the
    // same way to the store.
    edit->datePicker()->setDate(QDate(2026, 3, 20));
    MKTask after = held(ann, "t1");
    // The old date carried 10 o'clock; the new one is the start of the chosen day, with the time
    // kept in dueTime.
    EXPECT_EQ(after.dueDate, berlin(2026, 3, 20));
    EXPECT_EQ(after.dueTime, QStringLiteral("10:15"));
    rebind(row, ann);

    // Unlike in the row's own project menu test, aboutToShow is not sent here, so this menu has to
    // be filled already.
    QMenu* projects = edit->projectButton()->menu();
    QAction* garden = nullptr;
    for (QAction* a : projects->actions())
        if (a->text() == "Garden")
            garden = a;
    ASSERT_NE(garden, nullptr);
    garden->trigger();
    EXPECT_EQ(held(ann, "t1").projectId, QStringLiteral("p1"));
    rebind(row, ann);
    EXPECT_EQ(edit->projectLabel()->text(), QStringLiteral("Garden"));

    // The clear button is there while the task has a date and goes once the date is cleared and
    // the row is bound again.
    ASSERT_TRUE(edit->clearButton()->isVisible());
    QTest::mouseClick(edit->clearButton(), Qt::LeftButton);
    after = held(ann, "t1");
    EXPECT_FALSE(after.dueDate);
    EXPECT_FALSE(after.dueTime);
    rebind(row, ann);
    EXPECT_EQ(edit->dueLabel()->text(), QStringLiteral("No date"));
    EXPECT_FALSE(edit->clearButton()->isVisible());
}

// ---- date sheet ----

struct SheetCase {
    const char* name;
    bool withDate;
    // Acts on the open sheet as the user would and must end by closing it.
    std::function<void(DateSheet*)> answer;
    std::optional<Timestamp> dueDate; // expected; equal to the task's own when nothing is written
    // Expected after the answer, like the date above; empty means that the task has no time.
    std::optional<QString> dueTime;
    // Kept apart from the expected date, because a write is recognised by updatedAt and not by a
    // changed day.
    bool writes;
};

MK_PRINT_ROW_AS(SheetCase, name)

class TaskRowDateSheetTest : public TaskRowTest, public testing::WithParamInterface<SheetCase> {};

// Opens the sheet from the row's date button, checks how it starts, gives the case's answer and
// compares the stored task. The task is read at once, so the answer must have been written by the
// time the sheet is closed.
TEST_P(TaskRowDateSheetTest, AnswersWriteTheDay)
{
    const SheetCase& c = GetParam();
    MKTask t = plainTask();
    if (c.withDate) {
        t.dueDate = berlin(2026, 3, 2, 10);
        t.dueTime = QStringLiteral("10:15");
    }
    Session& ann = annWith(t);
    TaskRow* row = showRow(ann, "t1");
    EXPECT_EQ(row->dateButton()->symbolName(),
              c.withDate ? QStringLiteral("calendar.badge.checkmark") : QStringLiteral("calendar"));
    // Makes now() later than the time the task was stored with, which the last check of this test
    // depends on.
    cloud->clock().advanceSeconds(60);
    QTest::mouseClick(row->dateButton(), Qt::LeftButton);
    DateSheet* sheet = sheets.open<DateSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(heardInWords(sheet));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Pick a Date"));
    // With no date there is nothing to remove, and the sheet then has no such button at all, so
    // its getter gives null.
    EXPECT_EQ(sheet->removeButton() != nullptr, c.withDate);
    // Starts on the task's own day, or on today, 11 March, when it has none; pressing Done
    // straight away therefore sets today.
    EXPECT_EQ(sheet->selectedDate(), c.withDate ? QDate(2026, 3, 2) : QDate(2026, 3, 11));
    c.answer(sheet);
    EXPECT_EQ(sheets.open<DateSheet>(), nullptr) << "every answer closes the sheet";
    const MKTask after = held(ann, "t1");
    EXPECT_EQ(after.dueDate, c.dueDate);
    EXPECT_EQ(after.dueTime, c.dueTime);
    // Compares in both directions: an answer that should write must set the time to now(), and
    // Cancel must leave the older one.
    EXPECT_EQ(after.updatedAt == now(), c.writes);
}

// Done on the unchanged day still writes: the date moves from 10 o'clock to the start of 2 March,
// and the time "10:15" stays. Cancel is tried after picking another day, to show that the pick
// alone stores nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, TaskRowDateSheetTest,
    testing::Values(SheetCase{"done_without_date_gives_today", false,
                              [](DateSheet* s) { QTest::mouseClick(s->doneButton(), Qt::LeftButton); },
                              RowTestHost::berlinAt(2026, 3, 11), std::nullopt, true},
                    SheetCase{"done_on_another_day_keeps_the_time", true,
                              [](DateSheet* s) {
                                  s->calendar()->setSelectedDate(QDate(2026, 3, 25));
                                  QTest::mouseClick(s->doneButton(), Qt::LeftButton);
                              },
                              RowTestHost::berlinAt(2026, 3, 25), QStringLiteral("10:15"), true},
                    SheetCase{"done_on_the_same_day_moves_to_its_start", true,
                              [](DateSheet* s) { QTest::mouseClick(s->doneButton(), Qt::LeftButton); },
                              RowTestHost::berlinAt(2026, 3, 2), QStringLiteral("10:15"), true},
                    SheetCase{"remove_clears_date_and_time", true,
                              [](DateSheet* s) { QTest::mouseClick(s->removeButton(), Qt::LeftButton); }, std::nullopt,
                              std::nullopt, true},
                    SheetCase{"cancel_writes_nothing", true,
                              [](DateSheet* s) {
                                  s->calendar()->setSelectedDate(QDate(2026, 4, 1));
                                  QTest::mouseClick(s->cancelButton(), Qt::LeftButton);
                              },
                              RowTestHost::berlinAt(2026, 3, 2, 10), QStringLiteral("10:15"), false}),
    [](const testing::TestParamInfo<SheetCase>& row) { return std::string(row.param.name); });

// ---- text and refusals ----

TEST_F(TaskRowTest, MarkupInATitleShowsLiterally)
{
    Session& ann = annWith(plainTask("t1", "<b>Buy</b> milk &amp; see https://www.example.com/list?x=1."));
    TaskRow* row = showRow(ann, "t1");
    EXPECT_EQ(row->titleText()->displayText(), QStringLiteral("<b>Buy</b> milk &amp; see example.com/\u2026."));
    EXPECT_EQ(row->titleText()->linkToolTip(), QStringLiteral("https://www.example.com/list?x=1"));
    // The tooltip is tested separately because Qt may take tooltip text for rich text, where raw
    // tags would be drawn as formatting.
    EXPECT_FALSE(row->titleText()->toolTip().contains("<b>"));
}

// A member who may only look sees controls that look and read refused: the
// same row drawn for a member with every right and for one with view only
// differ in the controls the refusal covers, and the box says why.
TEST_F(TaskRowTest, ViewOnlyControlsLookAndReadRefused)
{
    shareProject("sp", {{"ann", SharingPermissions::all()}});
    MKTask t = plainTask();
    t.projectId = QStringLiteral("sp");
    putTask("mk_shared_projects/sp/tasks/t1", t);
    Session& ann = listening("ann");
    window = std::make_unique<QWidget>();
    auto* row = new TaskRow(services(ann), window.get());
    const auto shared = find(ann.store->sharedProjectTasks().value("sp"), "t1");
    ASSERT_TRUE(shared);
    bind(row, ann, *shared);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Rewrites the project's member list and waits for it to arrive. The row is not bound again
    // afterwards, so it has to follow the change by itself.
    const auto grant = [&](SharingPermissions rights) {
        put("mk_shared_projects/sp/meta/info",
            docdb::Map{
                {"ownerId", "olga"},
                {"memberIds", docdb::Array{"olga", "ann"}},
                {"members", docdb::Array{member("olga", SharingPermissions::all(), true), member("ann", rights)}},
                {"memberLimit", 10}});
        settle();
    };
    // Counts the pixels that differ at the same place. Only the area common to both pictures is
    // compared.
    const auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    grant(SharingPermissions::all());
    const QImage box = row->checkbox()->grab().toImage();
    const QImage date = row->dateButton()->grab().toImage();
    const QImage expand = row->expandButton()->grab().toImage();
    EXPECT_TRUE(row->checkbox()->toolTip().isEmpty());
    EXPECT_EQ(row->checkbox()->accessibleDescription(), TaskCheckbox::spokenName(false));

    grant(SharingPermissions::viewOnly());
    ASSERT_FALSE(row->checkbox()->isEnabled());
    // More than 20 changed pixels are asked for, so that a stray edge pixel does not pass as a
    // visibly different box. The expand button below needs just over 5.
    EXPECT_GT(differing(box, row->checkbox()->grab().toImage()), 20) << "the box looks the same";
    EXPECT_GT(differing(date, row->dateButton()->grab().toImage()), 20) << "the date button looks the same";
    EXPECT_GT(differing(expand, row->expandButton()->grab().toImage()), 5) << "quick edit looks the same";
    EXPECT_EQ(row->checkbox()->toolTip(), TaskRights::completeRefused);
    EXPECT_EQ(row->checkbox()->accessibleDescription(), TaskRights::completeRefused);
    EXPECT_EQ(row->checkbox()->accessibleName(), t.title) << "still named by its task";

    grant(SharingPermissions::all());
    // Zero differing pixels means that no trace of the refused look is left.
    EXPECT_EQ(differing(box, row->checkbox()->grab().toImage()), 0) << "the right back, the box as before";
    EXPECT_TRUE(row->checkbox()->toolTip().isEmpty());
}

// The rights are taken away between the tick and the end of the pause, so the row has already
// accepted the click and the refusal has to come from the store.
TEST_F(TaskRowTest, ARefusedCompletionLeavesNoUndoEntryAndAlertsOnce)
{
    shareProject("sp", {{"ann", SharingPermissions::all()}});
    MKTask t = plainTask();
    t.projectId = QStringLiteral("sp");
    putTask("mk_shared_projects/sp/tasks/t1", t);
    Session& ann = listening("ann");
    RecordingAlertPresenter alerts;
    // Holds references to the store and to the recorder. It is declared after the recorder and so
    // destroyed before it.
    PermissionAlertPresenter presenter(*ann.store, alerts, nullptr);
    window = std::make_unique<QWidget>();
    auto* row = new TaskRow(services(ann), window.get());
    const auto shared = find(ann.store->sharedProjectTasks().value("sp"), "t1");
    ASSERT_TRUE(shared);
    bind(row, ann, *shared);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The owner sets Ann's rights; the row follows them.
    const auto grant = [&](SharingPermissions rights) {
        put("mk_shared_projects/sp/meta/info",
            docdb::Map{
                {"ownerId", "olga"},
                {"memberIds", docdb::Array{"olga", "ann"}},
                {"members", docdb::Array{member("olga", SharingPermissions::all(), true), member("ann", rights)}},
                {"memberLimit", 10}});
        settle();
        // Shows that the change has reached the row before the test goes on; otherwise a tick
        // could land on a box still disabled from the last round.
        EXPECT_EQ(row->checkbox()->isEnabled(), rights.canComplete);
    };

    // Ticked while allowed; the right goes during the fade and the store
    // refuses, each time with its alert.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        grant(SharingPermissions::all());
        QTest::mouseClick(row->checkbox(), Qt::LeftButton);
        grant(SharingPermissions::viewOnly());
        // Ends the pause that began with the tick, and with it comes the attempt the store now
        // refuses.
        time.advance(600);
        settle();
        EXPECT_TRUE(ann.store->undoActions().isEmpty());
        ASSERT_EQ(alerts.alerts.size(), attempt) << "the same sentence alerts again";
    }
    EXPECT_EQ(alerts.alerts[0].informativeText,
              QStringLiteral("You don't have permission to complete tasks in this project."));
}

} // namespace
} // namespace mk::test

namespace mk::test {
namespace {

// The quick edit's date field lies in its mode's colours, as the rest of the
// row does: never a dark box on a light or tinted card.
TEST_F(TaskRowTest, TheQuickEditDateFieldTakesTheModesColours)
{
    Session& ann = annWith(plainTask());
    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark, AppearanceMode::light}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        TaskRow* row = showRow(ann, "t1", mode);
        QTest::mouseClick(row->expandButton(), Qt::LeftButton);
        ASSERT_NE(row->quickEdit(), nullptr);
        QDateEdit* date = row->quickEdit()->datePicker();
        ASSERT_TRUE(QTest::qWaitFor([&] { return date->isVisible(); }));
        const QColor surface = popupPalette(environmentTheme(row), mode).color(QPalette::Base);
        const QImage painted = date->grab().toImage();
        // Counts how often each colour occurs. The fill covers more of the field than its text and
        // border, so the commonest colour is taken as the surface.
        QHash<QRgb, int> counts;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                ++counts[painted.pixel(x, y)];
        // No count exists for this starting value unless such a pixel was painted, and a missing
        // key counts as 0, so the first colour met replaces it.
        QRgb commonest = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(commonest))
                commonest = it.key();
        // name() gives the colour without its alpha, so the two are compared by red, green and
        // blue.
        EXPECT_EQ(QColor::fromRgb(commonest).name(), surface.name());
        // Light text is expected in the medium and dark modes and dark text in the light one; 128
        // is the middle of the 0 to 255 range.
        EXPECT_EQ(date->palette().color(QPalette::Text).lightness() > 128, mode != AppearanceMode::light);
    }
}

} // namespace
} // namespace mk::test

namespace mk::test {
namespace {

// Does the same sum as luminance() above with a slightly different switch point. For eight-bit
// channels both agree: 10 / 255 is about 0.0392 and lies below both limits, 11 / 255 is about
// 0.0431 and lies above both.
double luminanceOfPixel(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// An open task's ring stands at least 3:1 against the card inside it, in
// every mode, as drawn in the row's window.
TEST_F(TaskRowTest, AnOpenTasksRingStandsOutFromItsCard)
{
    Session& ann = annWith(plainTask());
    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark, AppearanceMode::light}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        TaskRow* row = showRow(ann, "t1", mode);
        ASSERT_TRUE(laidOut(row));
        // On the screen's own background, as a list shows its rows.
        ThemedBackground::apply(window.get());
        QWidget* box = row->checkbox();
        // Grabs the whole window, so the box is measured together with the card and background
        // painted beneath it.
        const QImage painted = window->grab().toImage();
        const QPoint origin = box->mapTo(window.get(), QPoint(0, 0));
        const qreal ratio = painted.devicePixelRatio();
        // Widget positions are in logical units and image pixels in physical ones. At a ratio of
        // 2, the point (10, 12) is read at pixel (20, 24). For an open task the centre of the box
        // shows the card.
        const QColor inside = painted.pixelColor((origin + box->rect().center()) * ratio);
        // 1 is the contrast of a colour with itself, the lowest value possible, so a box without a
        // visible ring stays there and fails.
        double strongest = 1;
        for (int y = 0; y < box->height(); ++y)
            for (int x = 0; x < box->width(); ++x) {
                const double a = luminanceOfPixel(painted.pixelColor((origin + QPoint(x, y)) * ratio));
                const double b = luminanceOfPixel(inside);
                strongest = std::max(strongest, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
            }
        EXPECT_GE(strongest, 3.0);
    }
}

} // namespace
} // namespace mk::test
