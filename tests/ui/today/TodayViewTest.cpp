// The Today screen's widgets over a real store, offscreen: typing, ticking,
// the footer, the filter strip, the explainer sheet, search requests and the
// zero screens.
#include "TodayTestKit.h"
#include "platform/AppQuit.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/PermissionAlertPresenter.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskRow.h"
#include "ui/components/UndoToast.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/shell/QuitKey.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/SearchView.h"
#include "ui/today/TodayColors.h"
#include "ui/today/TodayExplainerSheet.h"
#include "ui/today/TodayFilterBar.h"
#include "ui/today/TodayTitleToggle.h"
#include "ui/today/TodayView.h"
#include "ui/today/TodayZeroScreen.h"

#include "store/StoreParts.h"
#include "store/TaskLists.h"
#include "store/TaskQueries.h"
#include "support/AccessibleTree.h"
#include "support/WaitUntil.h"
#include "ui/EveryMode.h"
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

using namespace mk;
using namespace mk::test;

namespace {

class TodayViewTest : public TodayTest {
protected:
    void TearDown() override
    {
        view.reset();
        TodayTest::TearDown();
    }

    TodayView& show(
        std::function<int()> random = [] { return 13; }, SheetPresenter* presenter = nullptr)
    {
        TodayView::Services s;
        s.store = FirestoreTodayStore::over(*ann().store);
        s.settings = ann().settings.get();
        s.nav = &nav;
        s.random = std::move(random);
        s.rows.store = ann().store.get();
        s.rows.settings = ann().settings.get();
        s.rows.completion = &completion;
        s.rows.sheets = presenter ? presenter : &sheets;
        s.rows.editor = &editor;
        s.rows.scheduler = &scheduler;
        s.rows.clock = &cloud->clock();
        view = std::make_unique<TodayView>(std::move(s));
        view->resize(900, 700);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return *view;
    }

    void typeTask(const QString& text)
    {
        QLineEdit* field = view->inputBar()->field();
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }

    DeferredCompletion completion{&scheduler};
    RecordingSheetPresenter sheets;
    RecordingEditorPresenter editor;
    std::unique_ptr<TodayView> view;
};

// The paints each watched widget receives and the area they cover.
class PaintLog : public QObject {
public:
    explicit PaintLog(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* w : widgets)
            w->installEventFilter(this);
    }
    int count(const QWidget* w) const { return m_counts.value(w); }
    QRegion covered(const QWidget* w) const { return m_covered.value(w); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_counts[watched];
            m_covered[watched] += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QHash<const QObject*, int> m_counts;
    QHash<const QObject*, QRegion> m_covered;
};

MKTask* findIn(QList<MKTask>& list, const QString& title)
{
    for (MKTask& t : list)
        if (t.title == title)
            return &t;
    return nullptr;
}

} // namespace

TEST_F(TodayViewTest, ATypedTaskAppearsAndCompletesOnceWithUndo)
{
    TodayView& v = show();
    typeTask("Walk the dog today");
    QList<MKTask> tasks = ann().store->tasks();
    MKTask* walk = findIn(tasks, "Walk the dog");
    ASSERT_NE(walk, nullptr);
    TaskRow* row = nullptr;
    MK_TRY_VERIFY((row = v.list()->rowFor(walk->id)) != nullptr);

    // A second click during the fade completes nothing more.
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    QTest::mouseClick(row->checkbox(), Qt::LeftButton);
    EXPECT_TRUE(v.historyButton()->isVisible()) << "nothing completed before the pause ends";
    scheduler.advance(DeferredCompletion::kDelayMilliseconds);
    settle();
    ASSERT_EQ(ann().store->undoActions().size(), 1);
    MK_TRY_VERIFY(v.undoBanner()->isVisible());
    EXPECT_EQ(v.undoBanner()->messageLabel()->text(), "Task completed");
    EXPECT_FALSE(v.historyButton()->isVisible());
    EXPECT_EQ(v.list()->rowFor(walk->id), nullptr) << "a completed task leaves Today";

    QTest::mouseClick(v.undoBanner()->undoButton(), Qt::LeftButton);
    settle();
    MK_TRY_VERIFY(v.list()->rowFor(walk->id) != nullptr);
    EXPECT_TRUE(v.historyButton()->isVisible());
}

// Ctrl+Z undoes the newest entry of the banner, as its Undo button does;
// typed into the input bar it undoes the typing instead.
TEST_F(TodayViewTest, CtrlZUndoesACompletionWhileTheBannerShows)
{
    TodayView& v = show();
    typeTask("Walk the dog today");
    typeTask("Feed the cat today");
    QList<MKTask> tasks = ann().store->tasks();
    MKTask* walk = findIn(tasks, "Walk the dog");
    MKTask* feed = findIn(tasks, "Feed the cat");
    ASSERT_TRUE(walk && feed);
    for (const MKTask* t : {walk, feed}) {
        TaskRow* row = nullptr;
        MK_TRY_VERIFY((row = v.list()->rowFor(t->id)) != nullptr);
        QTest::mouseClick(row->checkbox(), Qt::LeftButton);
        scheduler.advance(DeferredCompletion::kDelayMilliseconds);
        settle();
    }
    ASSERT_EQ(ann().store->undoActions().size(), 2);
    MK_TRY_VERIFY(v.undoBanner()->isVisible());

    // In the field the key belongs to the text.
    QLineEdit* field = v.inputBar()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(ann().store->undoActions().size(), 2) << "the field's own undo";

    v.list()->setFocus();
    QTest::keyClick(v.list(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    MK_TRY_VERIFY(v.list()->rowFor(feed->id) != nullptr);
    EXPECT_EQ(v.list()->rowFor(walk->id), nullptr) << "the newest entry only";
    EXPECT_EQ(ann().store->undoActions().size(), 1);
    QTest::keyClick(v.list(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    MK_TRY_VERIFY(v.list()->rowFor(walk->id) != nullptr);
    EXPECT_FALSE(v.undoBanner()->isVisible());
    // No entry left: the key does nothing more.
    QTest::keyClick(v.list(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(ann().store->undoActions().isEmpty());
}

// The keyboard's way to the full editor: Return on any of a row's own
// controls, reached with Tab, opens the task as a click on it does.
TEST_F(TodayViewTest, ReturnOnARowsControlOpensTheFullEditor)
{
    TodayView& v = show();
    typeTask("Walk the dog today");
    QList<MKTask> tasks = ann().store->tasks();
    MKTask* walk = findIn(tasks, "Walk the dog");
    ASSERT_NE(walk, nullptr);
    TaskRow* row = nullptr;
    MK_TRY_VERIFY((row = v.list()->rowFor(walk->id)) != nullptr);
    QList<QWidget*> controls;
    for (QWidget* w : row->findChildren<QWidget*>())
        if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
            controls << w;
    ASSERT_FALSE(controls.isEmpty());
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        editor.opened.clear();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        QTest::keyClick(control, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(editor.opened.isEmpty()) << "Ctrl+Return is not the key";
        QTest::keyClick(control, Qt::Key_Return);
        ASSERT_EQ(editor.opened.size(), 1);
        EXPECT_EQ(editor.opened.at(0).id, walk->id);
        QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(editor.opened.size(), 2);
    }
    EXPECT_FALSE(ann().store->tasks().isEmpty());
    EXPECT_FALSE(findIn(tasks, "Walk the dog")->isCompleted) << "Return completes nothing";
}

// Text half typed into the bar when the user quits with Ctrl+Q, or switches
// to another section, is kept: the next bar shows it again, once; an empty
// field keeps nothing.
TEST_F(TodayViewTest, TextHalfTypedIsKeptAcrossCtrlQAndASwitchOfSection)
{
    const auto quitWithCtrlQ = [](QWidget* target) {
        QuitKey::install([] { quitApplication(); });
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        guard.start(5000);
        QTimer::singleShot(0, target, [target] { QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier); });
        QCoreApplication::exec();
        QuitKey::install({});
        return !timedOut;
    };
    Settings& settings = *ann().settings;
    TodayView* v = &show();
    QLineEdit* field = v->inputBar()->field();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("Buy stamps tomo"));
    ASSERT_TRUE(quitWithCtrlQ(field));
    EXPECT_TRUE(ann().store->tasks().isEmpty()) << "a draft is no task";

    // The next launch.
    view.reset();
    v = &show();
    EXPECT_EQ(v->inputBar()->field()->text(), QStringLiteral("Buy stamps tomo"));
    QTest::mouseClick(v->inputBar()->field(), Qt::LeftButton);
    QTest::keyClick(v->inputBar()->field(), Qt::Key_Return);
    settle();
    ASSERT_EQ(ann().store->tasks().size(), 1);
    ASSERT_TRUE(quitWithCtrlQ(v->inputBar()->field()));
    view.reset();
    v = &show();
    EXPECT_EQ(v->inputBar()->field()->text(), QString()) << "an added draft does not come back";
    EXPECT_FALSE(settings.contains(QStringLiteral("todayInputDraft")));

    // A switch of section takes the screen away and builds it anew.
    QTest::mouseClick(v->inputBar()->field(), Qt::LeftButton);
    QTest::keyClicks(v->inputBar()->field(), QStringLiteral("Call Ann"));
    view.reset();
    v = &show();
    EXPECT_EQ(v->inputBar()->field()->text(), QStringLiteral("Call Ann"));
}

// Today over thousands of tasks holds their keys and makes the rows in
// sight: opening it copies no task per row, and rows completed, added or
// scrolled to are still the store's tasks of now.
TEST_F(TodayViewTest, ALongTodayListMakesOnlyTheRowsItShows)
{
    for (const int count : {400, 2500}) {
        SCOPED_TRACE(testing::Message() << count << " tasks");
        QList<MKTask> tasks;
        for (int i = 0; i < count; ++i)
            tasks.append(task(QStringLiteral("d%1-%2").arg(count).arg(i, 4, 10, QLatin1Char('0')), -(i % 3),
                              QStringLiteral("Due %1").arg(i)));
        putOwn(tasks);
        TodayView& v = show();
        TaskListView& list = *v.list();
        const qsizetype rows = qsizetype(ann().store->parts().queries.todayTaskRefs().size());
        ASSERT_GE(rows, count);
        EXPECT_EQ(list.entryCount(), rows + 1) << "every row and the end's space";
        EXPECT_LT(list.heldEntryCount(), 64);
        const QString firstKey = list.keyAt(0);
        ASSERT_NE(list.rowFor(firstKey), nullptr);

        MKTask renamed = ann().store->tasks().at(ann().store->parts().taskLists.ownIndex(firstKey));
        renamed.title = QStringLiteral("Renamed at the top");
        ann().store->updateTask(renamed, false);
        settle();
        MK_TRY_VERIFY(list.rowFor(firstKey) && list.rowFor(firstKey)->task().title == renamed.title);
        const QString lastKey = list.keyAt(list.entryCount() - 2);
        list.scrollToEntry(lastKey);
        MK_TRY_VERIFY(list.rowFor(lastKey) != nullptr);
        EXPECT_EQ(list.rowFor(lastKey)->task(),
                  ann().store->tasks().at(ann().store->parts().taskLists.ownIndex(lastKey)));
        EXPECT_LT(list.heldEntryCount(), 64);
        view.reset();
    }
}

// Opening Today over thousands of tasks compares no entries: there is no
// list before it to compare with. The first layout's change, read later,
// still names every entry, and a change of sort compares as before.
TEST_F(TodayViewTest, OpeningALongTodayListComparesNoEntries)
{
    for (const int count : {300, 3000}) {
        SCOPED_TRACE(testing::Message() << count << " tasks");
        QList<MKTask> tasks;
        for (int i = 0; i < count; ++i)
            tasks.append(task(QStringLiteral("o%1-%2").arg(count).arg(i, 4, 10, QLatin1Char('0')), -(i % 4),
                              QStringLiteral("Open %1").arg(i)));
        putOwn(tasks);
        TodayView& v = show();
        TodayModel& m = v.model();
        const qsizetype shown = m.entries().size();
        ASSERT_GE(shown, count);
        EXPECT_LT(m.entriesCompared(), 64u);
        EXPECT_EQ(v.list()->entryCount(), shown);
        if (m.fullRecomputes() == 1) {
            QStringList every;
            for (const TodayEntry& e : m.entries())
                every.append(e.id());
            EXPECT_EQ(m.lastDiff().added, every);
            EXPECT_TRUE(m.lastDiff().changed.isEmpty() && m.lastDiff().removed.isEmpty());
        }
        const quint64 before = m.entriesCompared();
        m.setSortModeRaw(m.sortModeRaw() == u"Title" ? QStringLiteral("Priority") : QStringLiteral("Title"));
        settle();
        EXPECT_GE(m.entriesCompared(), before + quint64(shown));
        EXPECT_EQ(v.list()->entryCount(), m.entries().size());
        view.reset();
    }
}

TEST_F(TodayViewTest, TheBannerCountsWaitingEntriesAndTheLinkOpensHistory)
{
    putOwn({task("a", 0), task("b", 0), task("c", 0)});
    TodayView& v = show();
    const struct {
        int entries;
        const char* message;
        bool undoAll;
    } rows[] = {
        {1, "Task completed", false}, {2, "Task completed (1 more)", true}, {3, "Task completed (2 more)", true}};
    const char* ids[] = {"a", "b", "c"};
    for (const auto& r : rows) {
        v.model().completeWithUndo(*WriteTest::find(ann().store->tasks(), ids[r.entries - 1]));
        settle();
        EXPECT_EQ(v.undoBanner()->messageLabel()->text(), r.message);
        EXPECT_EQ(v.undoBanner()->undoAllButton()->isVisible(), r.undoAll) << r.entries;
    }
    QTest::mouseClick(v.undoBanner()->undoAllButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(v.historyButton()->isVisible());
    QTest::mouseClick(v.historyButton(), Qt::LeftButton);
    EXPECT_EQ(nav.selection(), MacSidebarItem::history);
}

// The link's symbol and text stand apart, not glued together.
TEST_F(TodayViewTest, TheHistoryLinksSymbolKeepsAGapBeforeItsText)
{
    TodayView& v = show();
    ASSERT_TRUE(v.historyButton()->isVisible());
    const QImage shot = v.historyButton()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QColor ground = shot.pixelColor(0, 0);
    auto inked = [&](int x) {
        for (int y = 0; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) >
                60)
                return true;
        }
        return false;
    };
    int x = 0;
    while (x < shot.width() && !inked(x))
        ++x;
    ASSERT_LT(x, shot.width()) << "nothing drawn";
    while (x < shot.width() && inked(x))
        ++x;
    const int symbolEnd = x;
    while (x < shot.width() && !inked(x))
        ++x;
    ASSERT_LT(x, shot.width()) << "no text after the symbol";
    EXPECT_GE((x - symbolEnd) / ratio, 6.0);
}

TEST_F(TodayViewTest, TheFilterButtonShowsTheStripAndSaysWhenAFilterIsOn)
{
    TodayView& v = show();
    EXPECT_FALSE(v.filterBar()->isVisible());
    EXPECT_EQ(v.filterButton()->toolTip(), "Filter tasks");
    QTest::mouseClick(v.filterButton(), Qt::LeftButton);
    EXPECT_TRUE(v.filterBar()->isVisible());
    EXPECT_FALSE(v.filterBar()->clearButton()->isVisible());

    v.model().setPriorityFilterRaw("high");
    EXPECT_EQ(v.filterButton()->toolTip(), "Filter tasks (filter active)");
    EXPECT_TRUE(TodayFilterBar::isActive(v.filterBar()->priorityChip()));
    EXPECT_EQ(v.filterBar()->priorityChip()->text(), "High");
    ASSERT_TRUE(v.filterBar()->clearButton()->isVisible());
    QTest::mouseClick(v.filterBar()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(v.model().priorityFilterRaw(), "");
    EXPECT_FALSE(v.filterBar()->clearButton()->isVisible());
    EXPECT_EQ(v.filterButton()->toolTip(), "Filter tasks");
}

TEST_F(TodayViewTest, AnUndatedTaskOpensTheExplainerOnceAndOpenInboxSwitchesTheScreen)
{
    TodayView& v = show();
    typeTask("Someday maybe");
    TodayExplainerSheet* panel = v.explainerSheet();
    ASSERT_NE(panel, nullptr) << "at the add";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isWindow()) << "inside the screen";
    EXPECT_TRUE(v.inputBar()->field()->hasFocus()) << "the bar keeps the keyboard";
    EXPECT_TRUE(v.model().hasSeenTodayTaskVisibilityExplainer()) << "spent as it shows";
    EXPECT_TRUE(heardInWords(panel));
    QTest::mouseClick(panel->primaryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(v.model().viewMode(), "inbox");
    EXPECT_EQ(v.explainerSheet(), nullptr);
    EXPECT_FALSE(v.model().taskVisibilityExplainer()) << "closing clears the explainer";

    v.model().setViewMode("today");
    typeTask("Another someday");
    EXPECT_EQ(v.explainerSheet(), nullptr) << "offered once";
}

// A typer sends each key to the window that has the keyboard, as X11 does:
// lines typed back to back, each sent with Return, all become tasks. The
// explainer the first one earns comes at that add, beside the bar, which
// keeps the keyboard: none of the lines after it is swallowed or cut short.
TEST_F(TodayViewTest, LinesTypedBackToBackAllBecomeTasks)
{
    // The app's own sheets: window-modal, they take the keyboard.
    TodayView& v = show([] { return 13; }, &SheetPresenter::windowModal());
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    QLineEdit* field = v.inputBar()->field();
    QTest::mouseClick(field, Qt::LeftButton);
    MK_TRY_VERIFY(field->hasFocus());

    // A key while no window has the keyboard goes nowhere.
    const auto press = [](auto key) {
        if (QWindow* target = QGuiApplication::focusWindow())
            QTest::keyClick(target, key);
    };
    QStringList typed;
    int explainedAt = -1;
    for (int i = 0; i < 40; ++i) {
        typed << QStringLiteral("Errand number %1 of the list").arg(i);
        for (const QChar c : typed.last())
            press(c.toLatin1());
        press(Qt::Key_Return);
        if (explainedAt < 0 && v.explainerSheet() && v.explainerSheet()->isVisible())
            explainedAt = i;
    }
    settle();
    EXPECT_EQ(explainedAt, 0) << "presented at the first add";
    // Each line whole: a line cut short by keys going elsewhere is lost too.
    QStringList stored;
    for (const MKTask& t : ann().store->tasks())
        stored << t.title;
    stored.sort();
    typed.sort();
    EXPECT_EQ(stored, typed);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(v.isActiveWindow());
    ASSERT_NE(v.explainerSheet(), nullptr) << "still there for the user to read";
    QTest::mouseClick(v.explainerSheet()->gotItButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(v.explainerSheet(), nullptr);
    EXPECT_FALSE(v.model().taskVisibilityExplainer());
}

// The panel explains why Today leaves the task out. Once the user turns to
// the Inbox by other means, it goes, and it does not come back on Today.
TEST_F(TodayViewTest, AChangeOfModeTakesTheExplainerAway)
{
    TodayView& v = show();
    typeTask("Someday maybe");
    ASSERT_NE(v.explainerSheet(), nullptr);
    QTest::mouseClick(v.titleToggle()->inboxButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(v.model().viewMode(), "inbox");
    EXPECT_EQ(v.explainerSheet(), nullptr);
    EXPECT_FALSE(v.model().taskVisibilityExplainer());
    QTest::mouseClick(v.titleToggle()->todayButton(), Qt::LeftButton);
    settle();
    typeTask("Another someday");
    EXPECT_EQ(v.explainerSheet(), nullptr) << "seen once, spent";
}

TEST_F(TodayViewTest, SearchOpensFromTheToolbarAndFromARequestOnce)
{
    nav.setSelection(MacSidebarItem::projects);
    nav.requestSearch(); // selects Today: the screen about to show finds it
    TodayView& v = show();
    ASSERT_NE(sheets.open<SearchView>(), nullptr) << "a pending request opens on appearing";
    EXPECT_TRUE(heardInWords(sheets.open<SearchView>()));
    EXPECT_FALSE(nav.pendingSearch());
    sheets.open<SearchView>()->doneButton()->click();
    settle();
    EXPECT_EQ(sheets.open<SearchView>(), nullptr);

    QTest::mouseClick(v.searchButton(), Qt::LeftButton);
    ASSERT_NE(sheets.open<SearchView>(), nullptr);
    sheets.open<SearchView>()->closeControl()->click();
    settle();

    nav.requestSearch();
    ASSERT_NE(sheets.open<SearchView>(), nullptr) << "a request while on screen";
    EXPECT_TRUE(sheets.open<SearchView>()->field()->text().isEmpty()) << "every presentation starts empty";
}

TEST_F(TodayViewTest, ZeroScreensShowThePairOfTheDrawnIndex)
{
    int draws = 0;
    TodayView& v = show([&] { return draws++ == 0 ? 13 : 7; });
    auto* zero = v.findChild<TodayZeroScreen*>();
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->title(), "Clean Sweep");
    EXPECT_EQ(zero->message(), QString::fromUtf16(u"Every last thing \u2014 done.\nNot a crumb left."));
    EXPECT_EQ(zero->tips().size(), 4);

    QTest::mouseClick(v.titleToggle()->inboxButton(), Qt::LeftButton);
    ASSERT_EQ(v.model().viewMode(), "inbox");
    MK_TRY_VERIFY(v.findChild<TodayZeroScreen*>() && v.findChild<TodayZeroScreen*>()->title() == "Inbox? What Inbox?");
    EXPECT_TRUE(v.findChild<TodayZeroScreen*>()->tips().isEmpty());
}

TEST_F(TodayViewTest, ARefusedCompletionMakesNoUndoEntryAndAlertsEveryTime)
{
    shareProject("view", {{"ann", SharingPermissions::viewOnly()}});
    MKTask theirs = task("v", 0, "Their task");
    theirs.projectId = QString("view");
    putTask("mk_shared_projects/view/tasks/v", theirs);
    settle();
    TodayView& v = show();
    RecordingAlertPresenter alerts;
    PermissionAlertPresenter presenter(*ann().store, alerts, &v);
    // Ann's rights in the project, as the owner sets them.
    const auto grant = [&](SharingPermissions rights) {
        put("mk_shared_projects/view/meta/info",
            docdb::Map{
                {"ownerId", "olga"},
                {"memberIds", docdb::Array{"olga", "ann"}},
                {"members", docdb::Array{member("olga", SharingPermissions::all(), true), member("ann", rights)}},
                {"memberLimit", 10}});
        MK_TRY_VERIFY(
            std::any_of(ann().store->projects().begin(), ann().store->projects().end(),
                        [&](const Project& p) { return p.id == QStringLiteral("view") && p.myPermissions == rights; }));
    };

    TaskRow* row = nullptr;
    MK_TRY_VERIFY((row = v.list()->rowFor("v")) != nullptr);
    EXPECT_FALSE(row->checkbox()->isEnabled()) << "view only: no tick to refuse";

    // Ticked while allowed, refused because the right went during the fade.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        grant(SharingPermissions::all());
        MK_TRY_VERIFY((row = v.list()->rowFor("v")) != nullptr && row->checkbox()->isEnabled());
        QTest::mouseClick(row->checkbox(), Qt::LeftButton);
        grant(SharingPermissions::viewOnly());
        scheduler.advance(DeferredCompletion::kDelayMilliseconds);
        settle();
        EXPECT_TRUE(ann().store->undoActions().isEmpty()) << attempt;
        EXPECT_FALSE(v.undoBanner()->isVisible()) << attempt;
        ASSERT_EQ(alerts.alerts.size(), attempt) << "the same sentence alerts again";
        EXPECT_EQ(alerts.alerts.last().messageText, "Permission Denied");
        EXPECT_EQ(alerts.alerts.last().informativeText, "You don't have permission to complete tasks in this project.");
    }
    EXPECT_NE(v.list()->rowFor("v"), nullptr) << "the task stays open and listed";
}

TEST_F(TodayViewTest, TheCalendarAndTheStreakPushScreensWithAWayBack)
{
    put("mk_users/ann/profile/streaks", docdb::Map{{"currentStreak", 3}, {"longestStreak", 3}});
    settle();
    TodayView& v = show();
    ASSERT_TRUE(v.streakButton()->isVisible());
    EXPECT_EQ(v.streakButton()->text(), "3");
    ASSERT_EQ(v.stack()->count(), 1);
    QTest::mouseClick(v.calendarButton(), Qt::LeftButton);
    ASSERT_EQ(v.stack()->count(), 2);
    EXPECT_EQ(v.stack()->currentIndex(), 1);
    auto* back = v.stack()->currentWidget()->findChild<QToolButton*>("today_button_back");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    MK_TRY_COMPARE(v.stack()->count(), 1);
    EXPECT_EQ(v.stack()->currentIndex(), 0);
    QTest::mouseClick(v.streakButton(), Qt::LeftButton);
    EXPECT_EQ(v.stack()->count(), 2) << "the statistics screen";
}

TEST_F(TodayViewTest, ThePillSwitchesOnlyTheCurrentModesOption)
{
    putOwn({task("x", {}), task("y", 2)});
    TodayView& v = show();
    QPushButton* pill = v.titleToggle()->optionPill();
    EXPECT_EQ(pill->text(), "Upcoming");
    EXPECT_EQ(v.titleToggle()->inboxButton()->badge(), 2);
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_TRUE(v.model().includeUpcoming());

    QTest::mouseClick(v.titleToggle()->inboxButton(), Qt::LeftButton);
    EXPECT_EQ(pill->text(), "No Date");
    EXPECT_TRUE(pill->isChecked());
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_FALSE(v.model().showNoDueDateInInbox());
    EXPECT_TRUE(v.model().includeUpcoming()) << "the Today option is untouched";
    QTest::mouseClick(v.titleToggle()->todayButton(), Qt::LeftButton);
    EXPECT_EQ(pill->text(), "Upcoming");
    EXPECT_TRUE(pill->isChecked());
}

TEST_F(TodayViewTest, ARisingInboxCountRedrawsTheBadgeAloneWhileItBounces)
{
    putOwn({task("today", 0), task("filed", {})});
    TodayView& v = show();
    settle();
    TodayTitleButton* inbox = v.titleToggle()->inboxButton();
    ASSERT_EQ(inbox->badge(), 2);
    PaintLog paints{inbox};

    putOwn({task("another", {})});
    MK_TRY_COMPARE(inbox->badge(), 3);
    // The count's change and the frames of the bounce after it.
    MK_TRY_VERIFY(paints.count(inbox) >= 3);
    const QRect titleStart(0, 0, 20, inbox->height());
    EXPECT_FALSE(paints.covered(inbox).intersects(titleStart))
        << "the title stays as drawn: covered " << paints.covered(inbox).boundingRect().x();
    EXPECT_FALSE(paints.covered(inbox).isEmpty());
}

// A frame of the bounce is drawn only when the badge spans other whole
// device pixels than the frame before it, and the badge at rest is drawn
// whatever came before: a spring's sixty frames a second that differ by
// less than a pixel cost no paint.
TEST_F(TodayViewTest, TheBouncingBadgeIsDrawnOncePerWholePixelItGrowsOrShrinks)
{
    putOwn({task("today", 0), task("filed", {})});
    TodayView& v = show();
    settle();
    TodayTitleButton* inbox = v.titleToggle()->inboxButton();
    ASSERT_EQ(inbox->badge(), 2);
    PaintLog paints{inbox};
    // Up to 1.3 and back in steps far finer than a pixel, as a fast frame
    // rate gives them.
    std::vector<qreal> scales;
    for (int i = 1; i <= 120; ++i)
        scales.push_back(1 + 0.3 * (i <= 60 ? i : 120 - i) / 60.0);
    for (const qreal scale : scales) {
        inbox->setBadgeScale(scale);
        settle();
    }
    const int bounced = paints.count(inbox);
    EXPECT_GE(bounced, 2) << "it grows and shrinks visibly";
    EXPECT_LE(bounced, int(scales.size()) / 2) << "a paint for every frame: " << bounced;
    inbox->setBadgeScale(1.0001);
    settle();
    inbox->setBadgeScale(1);
    settle();
    EXPECT_EQ(paints.count(inbox), bounced + 1) << "at rest it is drawn again, though within a pixel of the last";
}

// The title panel keeps its drawing for the frames of the badge's bounce,
// and draws itself again for the other mode's tint and for another
// appearance: going there and back shows each state as it was.
TEST_F(TodayViewTest, TheTitlePanelShowsTheTintAndColoursOfItsMoment)
{
    putOwn({task("today", 0), task("filed", {})});
    TodayView& v = show();
    settle();
    QWidget* panel = v.titleToggle()->todayButton()->parentWidget();
    // The panel alone, without the titles on it.
    const auto drawn = [&] {
        settle();
        QImage out((QSizeF(panel->size()) * panel->devicePixelRatioF()).toSize(), QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(panel->devicePixelRatioF());
        out.fill(Qt::transparent);
        panel->render(&out, {}, {}, QWidget::RenderFlags());
        return out;
    };
    const QImage start = drawn();
    v.model().setViewMode("inbox");
    EXPECT_FALSE(drawn() == start) << "the Today half keeps its tint";
    v.model().setViewMode("today");
    EXPECT_TRUE(drawn() == start);

    const AppTheme theme = environmentTheme(&v);
    AppearanceMode was = environmentAppearanceMode(&v);
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::medium}) {
        SCOPED_TRACE(int(mode));
        const QImage before = drawn();
        setEnvironmentAppearanceMode(&v, mode);
        const TodayColors a = TodayColors::of(theme, was);
        const TodayColors b = TodayColors::of(theme, mode);
        EXPECT_EQ(drawn() == before, a.accent == b.accent && a.panelBorder == b.panelBorder);
        was = mode;
    }
}

namespace {

// Today over a list longer than the window, in each appearance mode.
class TodayViewBarRowsTest : public TodayViewTest, public testing::WithParamInterface<ModeCase> {};

// What the window shows against the view drawn anew from scratch.
bool onScreenAsDrawnAnew(QWidget& view)
{
    const QImage onScreen = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return onScreen.copy(view.rect()) == fresh.copy(view.rect());
}

} // namespace

// The rows the input bar shows while the user types (a chip, the project
// picker) lie over the foot of the list instead of taking its room. As they
// come and go the window shows what a fresh paint draws, and the list's last
// row still scrolls into view above the footer and the bar.
TEST_P(TodayViewBarRowsTest, TheBarsRowsComeAndGoOverTheListAndItsLastRowStaysReachable)
{
    QList<MKTask> tasks;
    for (int i = 0; i < 24; ++i)
        tasks.append(task(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), 0));
    putOwn(tasks);
    TodayView& v = show();
    setEnvironmentAppearanceMode(&v, GetParam().mode);
    settle();
    QLineEdit* field = v.inputBar()->field();
    field->setFocus();
    settle();
    TaskListView* list = v.list();
    QScrollBar* scroll = list->verticalScrollBar();
    QWidget* footer = v.historyButton()->parentWidget();
    const int listHeight = list->height();
    const int restingBarTop = v.inputBar()->mapTo(&v, QPoint()).y() + v.inputBar()->height();
    QString lastRow;
    for (const TaskListEntry& e : list->entries())
        if (e.kind == TaskListEntry::Kind::row)
            lastRow = e.key;
    ASSERT_FALSE(lastRow.isEmpty());

    struct Step {
        const char* typed; // "\b" is Backspace
        const char* shows;
        bool rows; // the bar shows rows above its field
    };
    // One line, typed on: a date chip forms, the picker opens with it, then
    // Backspace takes the picker and the chip away again.
    const Step steps[] = {
        {"Call tomorrow", "a date chip", true},   {" #", "the picker and a chip", true},
        {"Wo", "the picker narrowed", true},      {"\b\b\b", "the date chip alone", true},
        {"\b\b\b\b\b\b\b\b\b", "nothing", false},
    };
    for (const Step& step : steps) {
        for (const char* c = step.typed; *c; ++c) {
            if (*c == '\b')
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClick(field, *c);
        }
        settle();
        const std::string where = std::string(GetParam().name) + ", showing " + step.shows;
        EXPECT_EQ(v.inputBar()->height() > v.inputBar()->restingHeight(), step.rows) << where;
        EXPECT_EQ(list->height(), listHeight) << where;
        EXPECT_EQ(v.inputBar()->mapTo(&v, QPoint()).y() + v.inputBar()->height(), restingBarTop) << where;
        EXPECT_TRUE(onScreenAsDrawnAnew(v)) << where;

        // Scrolled to its end, the last row lies whole above what covers
        // the foot of the list.
        scroll->setValue(scroll->maximum());
        settle();
        const QRect row = list->entryRect(lastRow).translated(0, -scroll->value());
        const int rowBottom = list->viewport()->mapTo(&v, row.bottomLeft()).y();
        EXPECT_LT(rowBottom, footer->mapTo(&v, QPoint()).y()) << where;
        EXPECT_NE(list->rowFor(lastRow), nullptr) << where;
        EXPECT_TRUE(onScreenAsDrawnAnew(v)) << where;
        scroll->setValue(0);
        settle();
    }
    EXPECT_EQ(field->text(), QStringLiteral("Call "));
}

INSTANTIATE_TEST_SUITE_P(Modes, TodayViewBarRowsTest, everyMode(), modeName);
