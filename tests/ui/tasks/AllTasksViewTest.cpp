/*
 * Drives the all-tasks screen with real clicks and keys, then compares the rows on show with the
 * model's selection, the saved settings and the tasks in the store. A test puts its tasks in the
 * store, calls open() to build the view over them, acts, and lets the UI settle before it looks.
 * The presenters handed to the view stand in for the outside: the test reads which tasks reached
 * the editor, answers a confirmation itself, or picks up a sheet. Timed work hangs on a scheduler
 * that the test moves by hand. The view borrows all of these by pointer, so it has to go before
 * they do.
 */
#include "ui/tasks/TasksFixture.h"

#include "support/AccessibleTree.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/ModeShots.h"
#include "support/UiDriver.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/PermissionAlertPresenter.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskRow.h"
#include "ui/components/TaskTitleText.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/tasks/AllTasksFilterBar.h"
#include "ui/tasks/AllTasksListPieces.h"
#include "ui/tasks/AllTasksModel.h"
#include "ui/tasks/AllTasksToolbar.h"
#include "ui/tasks/AllTasksView.h"
#include "ui/tasks/BulkActionBar.h"
#include "ui/tasks/BulkMoveSheet.h"
#include "ui/tasks/FilterChip.h"
#include "ui/tasks/SelectableTaskRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace mk::test {
namespace {

// The screen over a real store, with the sheets, the confirmations, the
// editor and time answered by the test.
class AllTasksViewTest : public TasksFixture {
protected:
    // The completion keeps the scheduler's address, so a ticked task waits until a test advances
    // that scheduler. open() passes the completion on, so it has to exist before the first open().
    void SetUp() override
    {
        TasksFixture::SetUp();
        completion = std::make_unique<DeferredCompletion>(&scheduler);
    }

    // The view goes first, while the store, settings and clock it points to are still there; only
    // then does the base fixture take down what it set up.
    void TearDown() override
    {
        view.reset();
        TasksFixture::TearDown();
    }

    // Call it once the store holds what the test needs. The reference is good until TearDown
    // resets the view or another open() replaces it. The wait for the window is an EXPECT because
    // an ASSERT returns without a value, which a function returning a reference cannot do.
    AllTasksView& open()
    {
        AllTasksView::Services services;
        services.rows.store = &store();
        services.rows.settings = &settings();
        services.rows.completion = completion.get();
        services.rows.sheets = &sheets;
        services.rows.editor = &editor;
        services.rows.scheduler = &scheduler;
        services.rows.clock = &cloud->clock();
        services.confirmations = &confirmations;
        view = std::make_unique<AllTasksView>(services);
        // The size limits how many rows are in sight. The scrolling test needs its 120 tasks not
        // to fit in this height, or its top row would never leave the view.
        view->resize(640, 800);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        ui = std::make_unique<UiDriver>(view.get());
        settle();
        return *view;
    }

    // This has no hold on the fixture's scheduler: work timed there still waits for
    // scheduler.advance().
    void settle() { UiDriver::settle(10); }

    // Clicks a task's row beside its checkbox (on the row's content), with
    // keys held.
    void clickRow(const QString& id, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the test runs on
        // to its own checks.
        QWidget* row = view->list()->widgetFor(id);
        ASSERT_TRUE(row) << id.toStdString();
        QWidget* content = row->findChild<QWidget*>(QStringLiteral("taskRowContent"));
        ASSERT_TRUE(content);
        // Four pixels in from the right edge, at half height: content 300 wide and 40 high is
        // clicked at (296, 20), far from the checkbox.
        QTest::mouseClick(content, Qt::LeftButton, modifiers, QPoint(content->width() - 4, content->height() / 2));
        settle();
    }

    // Members are destroyed in reverse order, so the completion goes before the scheduler it
    // points to. Keep the scheduler above it, and the view below what it borrows.
    ManualScheduler scheduler;
    std::unique_ptr<DeferredCompletion> completion;
    RecordingSheetPresenter sheets;
    RecordingEditorPresenter editor;
    AnsweringConfirmationPresenter confirmations;
    std::unique_ptr<AllTasksView> view;
    std::unique_ptr<UiDriver> ui;
};

// Rows are made as they scroll into view: a task renamed in the store while
// its row is out of sight shows its new title, at its new height,
// when the list comes back to it; one renamed in sight changes at once.
TEST_F(AllTasksViewTest, ARowScrolledBackShowsTheTaskAsTheStoreHoldsItNow)
{
    QList<MKTask> tasks;
    // Ids are padded to three digits: 7 gives t007 and 119 gives t119.
    for (int i = 0; i < 120; ++i)
        tasks.append(task(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Task %1").arg(i), i));
    add(tasks);
    open();
    TaskListView* list = view->list();
    // Newest first: the top row is the last task made.
    const QString top = QStringLiteral("t119");
    const QString inSight = QStringLiteral("t118");
    ASSERT_TRUE(list->rowFor(top));
    // Kept for the end of the test, where the longer title must make this entry taller.
    const int shortHeight = list->entryRect(top).height();
    const int rowsBefore = list->liveRowCount();

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    ASSERT_FALSE(list->rowFor(top)) << "scrolled away";
    list->verticalScrollBar()->setValue(0);
    settle();
    // Two lines at any width the test runs at, with a line of details under them.
    const QString longTitle = QStringLiteral("A title long enough to wrap over several lines of the row ").repeated(6);
    for (const auto& [id, title] : {std::pair{inSight, QStringLiteral("Renamed in sight")}}) {
        // The edit is made on a copy, so the row can learn of it only through updateTask.
        MKTask t = *published(id);
        t.title = title;
        EXPECT_TRUE(store().updateTask(t, false));
    }
    settle();
    ASSERT_TRUE(list->rowFor(inSight));
    EXPECT_EQ(list->rowFor(inSight)->findChild<TaskTitleText*>()->displayText(), QStringLiteral("Renamed in sight"));

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    // The row must be gone before the update below. Were it still alive, it could take the new
    // title as a row in sight does, and the test would not show that a returning row is made from
    // the current task.
    ASSERT_FALSE(list->rowFor(top));
    MKTask t = *published(top);
    t.title = longTitle;
    t.notes = QStringLiteral("Some notes");
    t.dueDate = day(2, 9, 0);
    EXPECT_TRUE(store().updateTask(t, false));
    settle();
    list->verticalScrollBar()->setValue(0);
    settle();
    TaskRow* row = list->rowFor(top);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<TaskTitleText*>()->displayText(), longTitle);
    EXPECT_GT(list->entryRect(top).height(), shortHeight) << "measured again, not the height it had";
    // The inset is left free above and below the row, so it comes off twice: with an inset of 3,
    // an entry 100 high would hold a row 94 high.
    EXPECT_EQ(row->geometry().height(), list->entryRect(top).height() - 2 * TaskListView::kRowInsetV);
    // If rows that scrolled away were kept, two trips to the bottom would push this count well
    // past what the first showing needed.
    EXPECT_LE(list->liveRowCount(), rowsBefore + 1) << "only rows in range are made";
}

TEST_F(AllTasksViewTest, ShowsEveryTaskWithItsIdentifiedControls)
{
    MKTask done = task("done", "Filed", 3);
    done.isCompleted = true;
    done.completedAt = now();
    add({task("a", "Write <b>report</b>", 1), task("b", "Call", 2), done});
    open();
    for (const char* id : {"allTasks_field_search", "allTasks_button_toggleCompleted", "allTasks_view_taskInputBar",
                           "allTasks_button_groupMenu", "allTasks_button_filter", "allTasks_button_moreMenu"}) {
        // A control that is not found skips the name check, and the loop goes on to the remaining
        // ids.
        QWidget* w = ui->require(QString::fromUtf8(id));
        // Found by the identifier, heard by a person's words (the input
        // bar is a container: its field speaks for it).
        if (w && qstrcmp(id, "allTasks_view_taskInputBar") != 0) {
            EXPECT_TRUE(hasSpokenName(w)) << id << " is heard as " << spokenName(w).toStdString();
        }
    }
    EXPECT_TRUE(view->list()->rowFor("a"));
    EXPECT_TRUE(view->list()->rowFor("b"));
    EXPECT_FALSE(view->list()->rowFor("done")) << "the completed section starts collapsed";
    // The counts line is an entry of the same list under a key of its own. It is no task row, so
    // it is fetched with widgetFor and cast.
    auto* counts = qobject_cast<CountsLine*>(view->list()->widgetFor(AllTasksModel::kCountsKey));
    ASSERT_TRUE(counts);
    // Tasks a and b are the two active ones. The completed one is counted although its row is not
    // on show.
    EXPECT_EQ(counts->text(), QStringLiteral("2 active · 1 completed"));
    auto* toggle = ui->require<QPushButton>("allTasks_button_toggleCompleted");
    EXPECT_EQ(toggle->text(), QStringLiteral("Completed (1)"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->list()->rowFor("done"));
    // The button exists at all times in this test but stays hidden while there is no search text
    // to clear.
    EXPECT_FALSE(ui->require("allTasks_button_clearSearch")->isVisible());
}

TEST_F(AllTasksViewTest, SearchFiltersTheRowsAndTheClearButtonEmptiesIt)
{
    add({task("a", "Buy milk", 1), task("b", "Call mom", 2)});
    open();
    // Typed in capitals on purpose: MILK has to find "Buy milk", so the match ignores case, while
    // the setting keeps the text as it was typed.
    ui->type("allTasks_field_search", "MILK");
    settle();
    EXPECT_TRUE(view->list()->rowFor("a"));
    EXPECT_FALSE(view->list()->rowFor("b"));
    EXPECT_EQ(settings().stringValue(AllTasksModel::kSearchQueryKey), QStringLiteral("MILK"));
    ui->click("allTasks_button_clearSearch");
    // A null QString equals an empty one, so this accepts either.
    EXPECT_EQ(settings().stringValue(AllTasksModel::kSearchQueryKey), QString());
    EXPECT_TRUE(view->list()->rowFor("b"));
    EXPECT_FALSE(ui->require("allTasks_button_clearSearch")->isVisible());
}

TEST_F(AllTasksViewTest, APlainClickOpensTheEditorAndAModifiedOneSelects)
{
    add({task("a", "One", 1), task("b", "Two", 2), task("c", "Three", 3)});
    open();
    clickRow("b");
    // An ASSERT, since the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(editor.opened.size(), 1);
    EXPECT_EQ(editor.opened[0].id, QStringLiteral("b"));

    // One Ctrl-click does two things: it starts selection mode and selects the row it hit, hence
    // the count of 1 below.
    clickRow("b", Qt::ControlModifier);
    EXPECT_EQ(editor.opened.size(), 1) << "a Ctrl-click never opens the editor";
    EXPECT_TRUE(view->model().isSelecting());
    auto* bar = view->bulkBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countText(), QStringLiteral("1 selected"));
    // In selection mode the rows are selectable cards; a Shift-click ranges.
    auto* selectable = qobject_cast<SelectableTaskRow*>(view->list()->widgetFor("a"));
    ASSERT_TRUE(selectable);
    // The card is clicked directly because clickRow looks for the content widget of an ordinary
    // row. The range runs from b, the row clicked last, to a, and c stays outside it.
    QTest::mouseClick(selectable, Qt::LeftButton, Qt::ShiftModifier);
    settle();
    // The parentheses around the set keep the comma inside its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(view->model().selectedTaskIds(), (QSet<QString>{"a", "b"}));
    // Looked up again by key, so the check holds even if the list has put a new widget in place of
    // the earlier one.
    EXPECT_TRUE(qobject_cast<SelectableTaskRow*>(view->list()->widgetFor("a"))->isSelected());
    ui->click("allTasks_button_bulkDone");
    settle();
    EXPECT_FALSE(view->model().isSelecting());
    EXPECT_FALSE(bar->isVisible());
    // The scheduler has not been advanced in this test, and a is still listed, now as an ordinary
    // task row again instead of a selectable card.
    EXPECT_TRUE(view->list()->rowFor("a"));
}

TEST_F(AllTasksViewTest, SelectionRowsWriteTitlesWithLinkLabelsAsTaskRowsDo)
{
    const QString title = QStringLiteral("Read https://example.com/a/very/long/path?with=query#and-more tonight");
    add({task("a", title, 1), task("b", "Two", 2)});
    open();
    // Read before selection mode begins, while a is still an ordinary row; the card's text is
    // compared with this.
    const QString asRow = view->list()->rowFor("a")->findChild<TaskTitleText*>()->displayText();
    clickRow("b", Qt::ControlModifier);
    settle();
    auto* selectable = qobject_cast<SelectableTaskRow*>(view->list()->widgetFor("a"));
    ASSERT_TRUE(selectable);
    TaskTitleText* text = selectable->titleText();
    EXPECT_EQ(text->displayText(), asRow);
    // The comparison above would also pass if both kinds of row showed the raw address, so the
    // label is checked for itself.
    EXPECT_FALSE(text->displayText().contains(QStringLiteral("https://"))) << text->displayText().toStdString();
    EXPECT_FALSE(text->linksEnabled()) << "a click selects; it never opens the address";
    EXPECT_EQ(text->maximumLines(), 2);
    EXPECT_TRUE(text->isVisible());
    // geometry() is relative to the title's parent widget. This check and the mapTo() below are
    // right only while that parent is the card itself.
    EXPECT_TRUE(selectable->rect().contains(text->geometry()));

    // A click on the title selects the row like anywhere else on it.
    // Sent to the window, so the widget under the pointer takes it.
    QWidget* window = selectable->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::ControlModifier,
                      selectable->mapTo(window, text->geometry().center()));
    settle();
    // b comes from the Ctrl-click that began the selection, a from the click on its title.
    EXPECT_EQ(view->model().selectedTaskIds(), (QSet<QString>{"a", "b"}));
    shootInEachMode(view->window(), QStringLiteral("all-tasks-selecting"));
}

TEST_F(AllTasksViewTest, CompletingFromTheCheckboxQueuesOneEntry)
{
    add({task("a", "One", 1)});
    open();
    TaskRow* row = view->list()->rowFor("a");
    ASSERT_TRUE(row);
    row->toggleFromCheckbox();
    // Ticking only starts the wait. Advancing by exactly the delay brings the completion due
    // without any real time passing.
    scheduler.advance(DeferredCompletion::kDelayMilliseconds);
    settle();
    ASSERT_EQ(store().undoActions().size(), 1);
    EXPECT_EQ(store().undoActions()[0].message(), QStringLiteral("Task completed"));
    EXPECT_TRUE(published("a")->isCompleted);
}

TEST_F(AllTasksViewTest, BulkDeleteAsksAndARefusalIsShownOnThisScreen)
{
    // Alice may only view Olga's project; one of her own tasks and one of
    // Olga's are selected.
    shareProjectWith("view", "olga", "alice", SharingPermissions::viewOnly());
    MKTask theirs = makeTask("v", "Theirs", now());
    theirs.projectId = QStringLiteral("view");
    put("mk_shared_projects/view/tasks/v", theirs.toFirestoreData());
    add({task("a", "Mine", 1), task("b", "Also mine", 2)});
    // Listening starts afresh so that the store takes in the shared task that was put straight
    // into the cloud.
    alice->store->stopListening();
    alice->store->startListening();
    settle();
    RecordingAlertPresenter alerts;
    open();
    // Made after open() because it takes the view, and after alerts because it reports to them; as
    // a local it is gone before either.
    PermissionAlertPresenter refusals(store(), alerts, view.get());
    // If Olga's task were not on the screen, the refusal further down would prove nothing.
    ASSERT_TRUE(view->list()->rowFor("v"));

    // The selection is made through the model instead of by mouse; each Ctrl-click adds one id,
    // which makes three.
    for (const char* id : {"a", "b", "v"})
        view->model().handleTaskClick(QString::fromUtf8(id), Qt::ControlModifier);
    settle();
    ui->click("allTasks_button_bulkDelete");
    ASSERT_EQ(confirmations.asked.size(), 1);
    // The title counts all three selected tasks, the one Alice may not delete included; the
    // refusal comes only after she has said yes.
    EXPECT_EQ(confirmations.asked[0].request.title, QStringLiteral("Delete 3 Tasks"));
    EXPECT_EQ(confirmations.asked[0].request.message,
              QStringLiteral("The selected tasks will move to Recently Deleted."));
    confirmations.answer(false);
    EXPECT_TRUE(view->model().isSelecting()) << "Cancel keeps the selection";
    EXPECT_TRUE(store().undoActions().isEmpty());

    ui->click("allTasks_button_bulkDelete");
    confirmations.answer(true);
    settle();
    ASSERT_EQ(store().undoActions().size(), 1);
    // A batch is not all or nothing: of the three tasks, a and b are deleted under a single undo
    // entry, while v is refused with a single alert.
    EXPECT_EQ(store().undoActions()[0].message(), QStringLiteral("2 tasks deleted"));
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Permission Denied"));
    EXPECT_EQ(alerts.alerts[0].informativeText,
              QStringLiteral("You don't have permission to delete tasks in this project."));
    // The selection ends even though one of its tasks was refused.
    EXPECT_FALSE(view->model().isSelecting());
}

// A task in both Alice's own list and a shared project's: the screen shows
// the copy the store keeps (the newer one), opens the editor on it, and a
// search finds it by the newer title only.
TEST_F(AllTasksViewTest, ATaskInTwoTreesShowsAndOpensTheCopyTheStoreKeeps)
{
    shareProjectWith("team", "olga", "alice", SharingPermissions::all());
    MKTask older = task("x", "Old title", 1);
    add({older});
    // Copied from the older task, so both share the id x. The title, the project and an update
    // time two minutes past now tell them apart.
    MKTask newer = older;
    newer.title = QStringLiteral("New title");
    newer.projectId = QStringLiteral("team");
    newer.updatedAt = now().addSeconds(120);
    put("mk_shared_projects/team/tasks/x", newer.toFirestoreData());
    alice->store->stopListening();
    alice->store->startListening();
    settle();
    ASSERT_EQ(published("x")->title, QStringLiteral("New title")) << "the store keeps the newer copy";
    open();
    TaskRow* row = view->list()->rowFor("x");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->task().title, QStringLiteral("New title"));
    clickRow("x");
    ASSERT_EQ(editor.opened.size(), 1);
    EXPECT_EQ(editor.opened[0].title, QStringLiteral("New title"));
    // The project id shows that the editor was given the shared project's copy whole, and not just
    // its title.
    EXPECT_EQ(editor.opened[0].projectId, std::optional<QString>(QStringLiteral("team")));

    // Only the older title contains "old", so a row found here would mean the search still reads
    // the copy that was dropped.
    ui->type("allTasks_field_search", "old");
    settle();
    EXPECT_FALSE(view->list()->rowFor("x"));
}

TEST_F(AllTasksViewTest, TheMoveSheetListsTargetsAndMoves)
{
    addProject(makeProject("work", "Work", 0, now()));
    addProject(makeProject("home", "Home", 1, now()));
    MKTask a = task("a", "One", 1);
    a.projectId = QStringLiteral("work");
    add({a, task("b", "Two", 2)});
    open();
    view->model().handleTaskClick("a", Qt::ControlModifier);
    settle();
    ui->click("allTasks_button_bulkMove");
    auto* sheet = sheets.open<BulkMoveSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(heardInWords(sheet));
    EXPECT_TRUE(heardInWords(&*view)) << "selecting, with the bulk bar";
    // One button for each project, Work and Home, under a shared object name. Work is listed
    // although the selected task is already in it, and the Inbox has a button of its own.
    EXPECT_EQ(sheet->findChildren<QPushButton*>("allTasks_button_moveToProject").size(), 2);
    // The sheet gets its own driver because ui is bound to the view.
    UiDriver(sheet).click("allTasks_button_bulkMoveCancel");
    settle();
    EXPECT_TRUE(view->model().isSelecting()) << "Cancel keeps the selection";
    EXPECT_EQ(published("a")->projectId, QStringLiteral("work"));

    ui->click("allTasks_button_bulkMove");
    // Asked for again, since the earlier pointer belongs to the sheet that was cancelled.
    sheet = sheets.open<BulkMoveSheet>();
    ASSERT_TRUE(sheet);
    UiDriver(sheet).click("allTasks_button_moveToInbox");
    settle();
    // Moving to the Inbox leaves the task with no project id at all.
    EXPECT_EQ(published("a")->projectId, std::nullopt);
    EXPECT_FALSE(view->model().isSelecting());
}

TEST_F(AllTasksViewTest, ToolbarAndFilterBarWriteTheSettings)
{
    addProject(makeProject("work", "Work", 0, now()));
    add({task("a", "One", 1)});
    open();
    AllTasksFilterBar* bar = view->filterBar();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(view->toolbar()->filterSymbol(), QStringLiteral("line.3.horizontal.decrease.circle"));
    ui->click("allTasks_button_filter");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->clearButton()->isVisible());

    // Each menu item writes its value; the chip and checkmarks follow. The
    // menus fill as they open.
    auto items = [](QMenu* menu) {
        // Sending the signal by hand fills the menu without popping it up. Without it, actions()
        // could be empty or out of date.
        emit menu->aboutToShow();
        return menu->actions();
    };
    auto choose = [&](QMenu* menu, const QString& title) {
        // The item is matched by its exact text. Falling out of the loop means that nothing
        // matched, which fails the test but lets it run on.
        for (QAction* a : items(menu))
            if (a->text() == title) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << title.toStdString();
    };
    choose(bar->projectChip()->menu(), "Inbox");
    choose(bar->sortChip()->menu(), "Title");
    EXPECT_EQ(settings().stringValue(AllTasksModel::kProjectFilterKey), QString());
    EXPECT_EQ(bar->projectChip()->label(), QStringLiteral("Inbox"));
    // Inbox is a filter in its own right, not the lack of one: the chip turns active and the clear
    // button appears.
    EXPECT_TRUE(bar->projectChip()->isActive());
    QStringList checked;
    // Filling the menu again brings the checkmarks up to date with the choice just made, and
    // exactly one item may carry one.
    for (QAction* a : items(bar->projectChip()->menu()))
        if (a->isChecked())
            checked.append(a->text());
    EXPECT_EQ(checked, QStringList{"Inbox"});
    EXPECT_TRUE(bar->clearButton()->isVisible());
    EXPECT_EQ(view->toolbar()->filterSymbol(), QStringLiteral("line.3.horizontal.decrease.circle.fill"));

    QMenu* groups = view->toolbar()->groupMenuButton()->menu();
    QStringList groupTitles;
    for (QAction* a : items(groups)) {
        groupTitles.append(a->text());
        // The four modes share one object name, so choose() has to tell them apart by their text.
        EXPECT_EQ(a->objectName(), QStringLiteral("allTasks_button_groupMode"));
    }
    EXPECT_EQ(groupTitles, (QStringList{"Flat", "By Project", "By Priority", "By Due Date"}));
    choose(groups, "By Priority");
    // The setting holds a short key and not the words on the menu: "By Priority" is saved as
    // "priority".
    EXPECT_EQ(settings().stringValue(AllTasksModel::kGroupModeKey), QStringLiteral("priority"));
    EXPECT_EQ(view->toolbar()->groupSymbol(), QStringLiteral("rectangle.3.group.fill"));

    ui->click("allTasks_button_clearFilters");
    EXPECT_EQ(settings().stringValue(AllTasksModel::kSortModeKey), QStringLiteral("Default"));
    // Clearing puts the sort back to Default but leaves the grouping chosen above, which does not
    // count as a filter.
    EXPECT_EQ(settings().stringValue(AllTasksModel::kGroupModeKey), QStringLiteral("priority"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->clearButton()->isVisible());

    // Looked up as a child of the menu without sending aboutToShow first, so this action has to
    // exist before the menu is ever opened.
    QAction* select = view->toolbar()->moreMenuButton()->menu()->findChild<QAction*>("allTasks_button_selectTasks");
    ASSERT_TRUE(select);
    select->trigger();
    EXPECT_TRUE(view->model().isSelecting());
    EXPECT_FALSE(view->bulkBar()->isVisible()) << "no bar until a task is selected";
}

TEST_F(AllTasksViewTest, AnEmptyStoreShowsTheEmptyState)
{
    open();
    QWidget* empty = view->list()->widgetFor("empty");
    ASSERT_TRUE(empty);
    QStringList texts;
    // Labels without text are passed over, so one that holds only a picture does not upset the
    // comparison. The order counts: the title has to come before the hint among the children.
    for (QLabel* l : empty->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            texts.append(l->text());
    EXPECT_EQ(texts, (QStringList{"No tasks yet", "Tasks you create will appear here."}));
}

} // namespace
} // namespace mk::test
