/*
 * Drives a shown KanbanBoardView with mouse, key, wheel and drop events and checks what a user
 * would meet: texts, identifiers, geometry, painted pixels and opened editors. Each test seeds the
 * store first and then calls show(), which wires the view to the fixture's store and to presenters
 * that stand in for dialogs. Columns are looked up by key and cards by task id. Card widgets exist
 * just for rows in or near view and may appear a little after the counts, so many lookups are
 * retried before a card is used.
 */
#include "KanbanWorld.h"
#include "platform/Calendar.h"
#include "ui/ControlContrast.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskTitleText.h"
#include "ui/components/ThemedBackground.h"
#include "ui/projects/KanbanAddColumnTile.h"
#include "ui/projects/KanbanBoardView.h"
#include "ui/projects/KanbanCard.h"
#include "ui/projects/KanbanColumn.h"
#include "ui/theme/ThemeEnvironment.h"

#include "support/AccessibleTree.h"
#include "support/WaitUntil.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace mk::test {
namespace {

// The presenters and the scheduler are handed to the view by pointer. They are members here, while
// each view is a local of its test, so the view is destroyed first.
class KanbanBoardViewTest : public KanbanWorld {
protected:
    // Returns a view that is visible and active, since key clicks and focus depend on the active
    // window. The wait uses EXPECT because the fatal ASSERT form cannot be used in a function that
    // returns a value.
    std::unique_ptr<KanbanBoardView> show(const QString& projectId)
    {
        KanbanBoardView::Services s;
        s.rows.store = alice->store.get();
        s.rows.settings = alice->settings.get();
        s.rows.sheets = &sheets;
        s.rows.editor = &editor;
        s.rows.scheduler = &scheduler;
        s.rows.clock = &cloud->clock();
        s.alerts = &prompts;
        auto view = std::make_unique<KanbanBoardView>(s, projectId);
        view->resize(1200, 700);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view;
    }

    // Sends the enter and drop events straight to the widget, so no real drag, which would block
    // in its own loop, is needed. "accepted" reports the drop event, not the enter event before
    // it. The caller's data has to outlive the call, as both events just point to it.
    static void drop(QWidget* target, QMimeData& data, bool* accepted = nullptr)
    {
        const QPoint at(target->width() / 2, target->height() - 10);
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        if (accepted)
            *accepted = event.isAccepted();
    }

    // Flattens the menu so that one comparison covers order, text, enabled state and object name.
    // A disabled action without a name reads "Move tasks first (3) (disabled)"; an enabled one
    // with a name reads "Rename #kanban_button_renameColumn".
    static QStringList menuTexts(const KanbanColumn& column)
    {
        QStringList out;
        for (QAction* a : column.optionsMenu()->actions())
            out << a->text() + (a->isEnabled() ? "" : " (disabled)") +
                       (a->objectName().isEmpty() ? "" : " #" + a->objectName());
        return out;
    }

    RecordingSheetPresenter sheets;
    RecordingEditorPresenter editor;
    // Answers a prompt with the button index and text that the test sets before the click, so no
    // dialog has to be operated.
    AnsweringPromptPresenter prompts;
    ManualScheduler scheduler;
};

TEST_F(KanbanBoardViewTest, ADroppedTaskIdMovesTheCardAndOtherDropsAreRefused)
{
    board("p1", KanbanColumnNames::defaultColumns());
    putOwn(task("a", "p1", QStringLiteral("todo")));
    putOwn(task("b", "p1", QStringLiteral("todo"), 1));
    waitForTasks(store(), "p1", 2);
    auto view = show("p1");
    KanbanColumn* doing = view->column("inProgress");
    ASSERT_TRUE(doing);
    EXPECT_EQ(view->column("todo")->count(), 2);
    EXPECT_TRUE(heardInWords(&*view));

    // Two ids at once: only the first line counts.
    QMimeData ids;
    // "b" moves and "a" stays behind, which leaves one card in each of the two columns.
    ids.setText("b\na");
    bool accepted = false;
    drop(doing, ids, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(doing->count(), 1);
    EXPECT_EQ(view->column("todo")->count(), 1);
    EXPECT_EQ(doing->countLabel()->text(), "1");
    // The counts above are right at once, but the card widget may be built later, so it is awaited
    // before the lines below use it.
    MK_TRY_VERIFY(doing->cardFor("b"));

    // Two kinds of refused data: text that names no task, and an image that carries no text at
    // all.
    QMimeData empty;
    empty.setText("");
    drop(doing, empty, &accepted);
    EXPECT_FALSE(accepted);
    QMimeData image;
    image.setImageData(QImage(2, 2, QImage::Format_ARGB32));
    drop(doing, image, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(doing->count(), 1);

    // The drag carries the id as plain text under a 200-pixel title preview.
    std::unique_ptr<QMimeData> payload(KanbanColumn::dragData(doing->cardFor("b")->task()));
    EXPECT_EQ(payload->text(), "b");
    // Measured in device-independent pixels, so the width is 200 on a high-density screen too. The
    // second argument says whether a compositor can blend the preview.
    EXPECT_EQ(doing->dragPreview(doing->cardFor("b")->task(), true).deviceIndependentSize().width(), 200);

    // Without a compositor the card is opaque, in the screen's colours, and
    // its title stands out from it.
    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark, AppearanceMode::light}) {
        // The mode is set on the column because the preview takes its colours from there; the
        // other columns keep theirs.
        setEnvironmentAppearanceMode(doing, mode);
        const QImage opaque =
            doing->dragPreview(doing->cardFor("b")->task(), false).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage translucent =
            doing->dragPreview(doing->cardFor("b")->task(), true).toImage().convertToFormat(QImage::Format_ARGB32);
        // A point 8 pixels from the right edge at half height, taken as a sample of the card's
        // fill.
        const QPoint inside(opaque.width() - 8, opaque.height() / 2);
        EXPECT_EQ(qAlpha(opaque.pixel(inside)), 255) << rawValue(mode).toStdString();
        EXPECT_LT(qAlpha(translucent.pixel(inside)), 255) << rawValue(mode).toStdString();
        // Its corners too: no pixel is see-through, and a corner has the
        // screen's colour, not a blank square.
        const QColor screen = ColorRoles::of(doing).flatBackground();
        for (const QPoint corner : {QPoint(0, 0), QPoint(opaque.width() - 1, 0), QPoint(0, opaque.height() - 1),
                                    QPoint(opaque.width() - 1, opaque.height() - 1)}) {
            EXPECT_EQ(qAlpha(opaque.pixel(corner)), 255) << rawValue(mode).toStdString();
            EXPECT_EQ(opaque.pixelColor(corner).rgb(), screen.rgb()) << rawValue(mode).toStdString();
        }
        const QColor fill = opaque.pixelColor(inside);
        // The title has no known pixel position, so the left half is searched for the pixel whose
        // lightness is furthest from the fill. Lightness runs from 0 to 255: on a fill of 50 some
        // pixel has to reach at least 151 to pass.
        int strongest = 0;
        for (int y = 0; y < opaque.height(); ++y)
            for (int x = 0; x < opaque.width() / 2; ++x)
                strongest = std::max(strongest, std::abs(opaque.pixelColor(x, y).lightness() - fill.lightness()));
        EXPECT_GT(strongest, 100) << rawValue(mode).toStdString() << ": the title reads on the card";
    }
}

TEST_F(KanbanBoardViewTest, TheColumnMenuGuardsDeletionWhileTasksRemain)
{
    board("p1", {"todo", "review", "done"});
    for (int i = 0; i < 3; ++i)
        putOwn(task(QStringLiteral("t%1").arg(i), "p1", QStringLiteral("todo"), i, i == 2));
    waitForTasks(store(), "p1", 3);
    auto view = show("p1");

    EXPECT_EQ(menuTexts(*view->column("todo")),
              QStringList({"Rename #kanban_button_renameColumn", "Move tasks first (3) (disabled)"}));
    KanbanColumn* review = view->column("review");
    EXPECT_EQ(menuTexts(*review),
              QStringList({"Rename #kanban_button_renameColumn", "Delete Column #kanban_button_deleteColumn"}));
    EXPECT_EQ(review->optionsButton()->objectName(), KanbanColumn::kMenuIdentifier);
    // An icon alone, heard by what it opens and for which column.
    EXPECT_EQ(review->optionsButton()->accessibleName(), QStringLiteral("Options for Review"));

    // The last action is the delete action, as the list compared above shows. Its effect is
    // retried below because the column goes only when the changed board comes back.
    review->optionsMenu()->actions().last()->trigger();
    MK_TRY_COMPARE(view->columns().size(), 2);
    EXPECT_FALSE(view->column("review"));
}

TEST_F(KanbanBoardViewTest, RenamingInPlaceTrimsSpacesAndIgnoresAnUnchangedTitle)
{
    board("p1", KanbanColumnNames::defaultColumns());
    putOwn(task("w", "p1", QStringLiteral("inProgress")));
    waitForTasks(store(), "p1", 1);
    auto view = show("p1");
    // Valid until the rename goes through; after that the column is looked up again under its new
    // key.
    KanbanColumn* column = view->column("inProgress");

    // Unchanged after trimming: back to the title, nothing saved.
    QTest::mouseClick(column->titleButton(), Qt::LeftButton);
    ASSERT_TRUE(column->isEditing());
    EXPECT_EQ(column->renameField()->text(), "In Progress");
    EXPECT_FALSE(column->optionsButton()->isVisible());
    EXPECT_TRUE(column->confirmButton()->isVisible());
    // The trimmed text is compared with the shown title, not with the key. Without that, Return
    // would turn "In Progress" into the key "inprogress", which differs from "inProgress", and
    // rename the column although the user changed nothing.
    column->renameField()->setText(" \tIn Progress ");
    QTest::keyClick(column->renameField(), Qt::Key_Return);
    EXPECT_FALSE(column->isEditing());
    EXPECT_TRUE(column->optionsButton()->isVisible());

    column->startRename();
    column->renameField()->setText("  Doing\t");
    QTest::mouseClick(column->confirmButton(), Qt::LeftButton);
    // The new key is "doing", so finding a column under it shows that the rename reached the
    // board.
    MK_TRY_VERIFY(view->column("doing"));
    EXPECT_EQ(view->column("doing")->title(), "Doing");
    // Index 1 is the place "inProgress" had. The task count is retried after this, as the card may
    // follow later than the column.
    EXPECT_EQ(view->columns().indexOf(view->column("doing")), 1);
    MK_TRY_COMPARE(view->column("doing")->count(), 1);
}

// A column named "R&D" shows its name whole and takes no Alt+D: the name is
// no mnemonic, so the key cannot start a rename.
TEST_F(KanbanBoardViewTest, AnAmpersandInAColumnNameIsShownAndMakesNoShortcut)
{
    board("p1", {"todo", "R&D", "done"});
    auto view = show("p1");
    KanbanColumn* column = nullptr;
    // The macro evaluates its expression again on each try, so the lambda searches the current
    // columns afresh. This also stands in for waiting for the board, which this test does not do
    // before it shows the view.
    MK_TRY_VERIFY([&] {
        for (KanbanColumn* c : view->columns())
            if (c->title() == QStringLiteral("R&D"))
                column = c;
        return column != nullptr;
    }());
    ASSERT_TRUE(column->titleButton());
    // In Qt button text "&&" paints one ampersand, while a single one would be swallowed and make
    // D the shortcut.
    EXPECT_EQ(column->titleButton()->text(), QStringLiteral("R&&D"));
    QTest::keyClick(view.get(), Qt::Key_D, Qt::AltModifier);
    EXPECT_FALSE(column->isEditing());
}

// An open task's ring reads on its card in every mode, measured on what the
// board paints.
TEST_F(KanbanBoardViewTest, AnOpenRingStandsOutOnItsCardInEveryMode)
{
    board("p1", KanbanColumnNames::defaultColumns());
    putOwn(task("open", "p1", QStringLiteral("todo"), 0));
    waitForTasks(store(), "p1", 1);
    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark, AppearanceMode::light}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        // A new view for each mode, so no colours painted for the mode before can carry over.
        auto view = show("p1");
        setEnvironmentAppearanceMode(view.get(), mode);
        // On the screen's own background, as the project screen shows it.
        ThemedBackground::apply(view.get());
        KanbanColumn* todo = view->column("todo");
        // The contrast is measured on the card's own checkbox, so the card has to exist first.
        MK_TRY_VERIFY(todo->cardFor("open"));
        EXPECT_GE(ringContrast(todo->cardFor("open")->checkbox()), 3.0);
    }
}

TEST_F(KanbanBoardViewTest, CardsOpenOnClickSpaceOrReturnAndShowTheirDueDate)
{
    board("p1", KanbanColumnNames::defaultColumns());
    const Calendar calendar;
    const Timestamp yesterday = *calendar.adding(CalendarUnit::Day, -1, now());
    MKTask late = task("late", "p1", QStringLiteral("todo"), 0);
    late.dueDate = yesterday;
    // Due on the same day as "late" but completed: the pair shows that the red depends on
    // completion, not on the date alone.
    MKTask lateDone = task("lateDone", "p1", QStringLiteral("done"), 0, true);
    lateDone.dueDate = yesterday;
    putOwn(late);
    putOwn(lateDone);
    putOwn(task("plain", "p1", QStringLiteral("todo"), 1));
    waitForTasks(store(), "p1", 3);
    auto view = show("p1");
    KanbanColumn* todo = view->column("todo");
    MK_TRY_VERIFY(todo->cardFor("late") && todo->cardFor("plain"));
    KanbanCard* card = todo->cardFor("late");
    EXPECT_EQ(card->objectName(), KanbanCard::kIdentifier);
    EXPECT_EQ(card->dateText(), "Yesterday");
    EXPECT_EQ(card->dateColor(), ColorRoles::systemRed());
    EXPECT_EQ(todo->cardFor("plain")->dateText(), QString());
    KanbanCard* done = view->column("done")->cardFor("lateDone");
    ASSERT_TRUE(done);
    EXPECT_NE(done->dateColor(), ColorRoles::systemRed());
    EXPECT_TRUE(done->titleText()->strikethrough());
    // At equal width the card with a due date is taller, so the date takes up a line of its own
    // and cards in one column differ in height.
    EXPECT_GT(card->heightForWidth(260), todo->cardFor("plain")->heightForWidth(260));

    // Clicks near the right edge, clear of the checkbox, which would complete the task instead of
    // opening it.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 10, card->height() / 2));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Space);
    QTest::keyClick(card, Qt::Key_Return);
    // One opening each from the click, Space and Return. ASSERT stops here on a wrong count, so
    // last() is not called on an empty list.
    ASSERT_EQ(editor.opened.size(), 3);
    EXPECT_EQ(editor.opened.last().id, "late");

    // Completing moves the task to another column, where it gets another card; "card" is not used
    // after this click.
    QTest::mouseClick(card->checkbox(), Qt::LeftButton);
    MK_TRY_VERIFY(view->column("done")->cardFor("late"));
    EXPECT_EQ(store().undoActions().size(), 1);
}

TEST_F(KanbanBoardViewTest, TheAddTileAsksForANameUnderItsIdentifiers)
{
    board("p1", KanbanColumnNames::defaultColumns());
    waitForBoard("p1");
    auto view = show("p1");
    EXPECT_EQ(view->addTile()->objectName(), KanbanAddColumnTile::kIdentifier);
    EXPECT_EQ(view->addTile()->size(), QSize(260, 100));

    // The answer has to be in place before the click, because the prompt is asked and answered
    // within it. Index 1 is the add button, as the identifiers below confirm.
    prompts.button = 1;
    prompts.text = " In Review ";
    QTest::mouseClick(view->addTile(), Qt::LeftButton);
    ASSERT_EQ(prompts.prompts.size(), 1);
    // Refers into the presenter's list, so it is read in full before the second click can add
    // another request.
    const PromptRequest& asked = prompts.prompts.first();
    EXPECT_EQ(asked.title, "New Column");
    EXPECT_EQ(asked.message, "Enter a name for the new column.");
    EXPECT_EQ(asked.placeholder, "Column name");
    EXPECT_EQ(asked.fieldIdentifier, "kanban_field_newColumnName");
    ASSERT_EQ(asked.buttons.size(), 2);
    EXPECT_EQ(asked.buttons[0].identifier, "kanban_button_cancelAddColumn");
    EXPECT_EQ(asked.buttons[1].identifier, "kanban_button_addColumn");
    // " In Review " is trimmed, loses its inner space and is lowered to "inreview".
    MK_TRY_VERIFY(view->column("inreview"));
    EXPECT_EQ(view->columns().last()->title(), "Inreview");

    // Index 0 is the cancel button, so the text given with it must be ignored. The three default
    // columns and "inreview" make the four counted below, after a wait that would let a wrongly
    // added fifth appear.
    prompts.button = 0;
    prompts.text = "Nope";
    QTest::mouseClick(view->addTile(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->columns().size(), 4);
}

// Columns past the board's right edge are announced by a horizontal bar, and
// the bar brings them and the add tile in; a board that fits shows none.
TEST_F(KanbanBoardViewTest, ColumnsPastTheRightEdgeShowABarThatReachesThem)
{
    board("p1", {"todo", "inProgress", "done", "review", "later"});
    board("p2", {"todo"});
    waitForBoard("p1");
    waitForBoard("p2");
    for (const char* id : {"p1", "p2"}) {
        auto view = show(id);
        // Both boards get the same size, so the number of columns alone decides whether the bar is
        // needed.
        view->resize(1100, 600);
        settle();
        auto* scroll = view->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->horizontalScrollBar();
        // True only if the whole tile lies inside the visible area; a tile cut off at the edge
        // counts as hidden. The position is mapped anew on each call, so it follows the scrolling.
        const auto tileShown = [&] {
            const QRect tile(view->addTile()->mapTo(scroll->viewport(), QPoint(0, 0)), view->addTile()->size());
            return scroll->viewport()->rect().contains(tile);
        };
        if (QLatin1StringView(id) == QLatin1StringView("p2")) {
            EXPECT_TRUE(tileShown());
            EXPECT_FALSE(bar->isVisible()) << "a board that fits shows no bar";
            continue;
        }
        EXPECT_FALSE(tileShown());
        ASSERT_TRUE(bar->isVisible()) << "hidden columns show a bar";
        EXPECT_GT(bar->height(), 0);
        // The handle dragged to the bar's right end.
        QStyleOptionSlider handle;
        handle.initFrom(bar);
        handle.orientation = Qt::Horizontal;
        handle.minimum = bar->minimum();
        handle.maximum = bar->maximum();
        handle.sliderPosition = bar->sliderPosition();
        handle.sliderValue = bar->value();
        handle.pageStep = bar->pageStep();
        handle.singleStep = bar->singleStep();
        const QRect grip = bar->style()->subControlRect(QStyle::CC_ScrollBar, &handle, QStyle::SC_ScrollBarSlider, bar);
        ASSERT_FALSE(grip.isEmpty());
        // The press has to hit the handle, since one beside it would page instead of drag. The
        // pointer then travels further than the handle can: with a bar of 1000 and a handle of 600
        // at the left end, it moves about 700 where 400 are free, so the value stops at the
        // maximum.
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip.center());
        QTest::mouseMove(bar, QPoint(grip.center().x() + bar->width() / 2, grip.center().y()));
        QTest::mouseMove(bar, QPoint(bar->width() - 1, grip.center().y()));
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 1, grip.center().y()));
        settle();
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(tileShown());
    }
}

TEST_F(KanbanBoardViewTest, ALongColumnBuildsOnlyTheCardsInView)
{
    board("p1", KanbanColumnNames::defaultColumns());
    for (int i = 0; i < 300; ++i)
        putOwn(task(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), "p1", QStringLiteral("todo"), i));
    waitForTasks(store(), "p1", 300);
    auto view = show("p1");
    KanbanColumn* todo = view->column("todo");
    // The count covers all the tasks of the column, whether or not a card was built for them.
    EXPECT_EQ(todo->count(), 300);
    // Waits for the first cards; otherwise the upper limit below would also hold for a list that
    // has not built any yet.
    MK_TRY_VERIFY(todo->list()->liveWidgetCount() > 0);
    EXPECT_LT(todo->list()->liveWidgetCount(), 30);
}

// Cards are far taller than the list's first guess: opening a long column
// builds the cards down to the margin below the view and none past it, each
// once, and the wheel brings the next ones in their places.
TEST_F(KanbanBoardViewTest, OpeningALongColumnBuildsNoCardPastTheMarginBelowTheView)
{
    board("p1", KanbanColumnNames::defaultColumns());
    for (int i = 0; i < 300; ++i)
        putOwn(task(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), "p1", QStringLiteral("todo"), i));
    waitForTasks(store(), "p1", 300);
    auto view = show("p1");
    KanbanColumn* todo = view->column("todo");
    TaskListView* list = todo->list();
    MK_TRY_VERIFY(list->liveWidgetCount() > 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // In the list's content coordinates: scroll position plus view height plus margin. With a
    // scroll of 0, a view of 500 and a margin of 200, an entry starting at 699 counts and one at
    // 700 does not.
    const int bottom = list->verticalScrollBar()->value() + list->viewport()->height() + TaskListView::kOverscan;
    int inRange = 0;
    for (const TaskListEntry& e : list->entries())
        if (list->entryRect(e.key).top() < bottom)
            ++inRange;
    // An exact match, so a missing card fails as well as one too many.
    EXPECT_EQ(list->liveWidgetCount(), inRange);
    EXPECT_EQ(todo->findChildren<KanbanCard*>().size(), inRange) << "no card was built and thrown away";

    // A wheel notch is 120 in Qt, so -360 stands for three notches downwards. The pixel delta
    // stays empty, as with an ordinary mouse wheel.
    const QPoint at = list->viewport()->rect().center();
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    const int scroll = list->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    for (const TaskListEntry& e : list->entries()) {
        // Entry rectangles are in content coordinates, so the scroll position is taken off to
        // compare them with widget geometry: a top of 400 at a scroll of 360 becomes 40.
        const QRect r = list->entryRect(e.key).translated(0, -scroll);
        // Skips rows wholly outside the view. QRect's bottom() is the last row of pixels inside,
        // so a bottom of 0 still leaves one pixel showing and the card is checked.
        if (r.bottom() < 0 || r.top() >= list->viewport()->height())
            continue;
        KanbanCard* card = todo->cardFor(e.key);
        ASSERT_NE(card, nullptr) << e.key.toStdString();
        EXPECT_EQ(card->geometry(), QRect(0, r.top(), list->viewport()->width(), r.height()));
        // The row has to have the card's real height at this width. A row still at the list's
        // first guess would shift all the rows below it.
        EXPECT_EQ(r.height(), card->heightForWidth(list->viewport()->width()));
    }
}

} // namespace
} // namespace mk::test
