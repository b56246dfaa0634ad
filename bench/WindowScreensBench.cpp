// Opening the big screens of the signed-in main window (drawn offscreen, over
// a database file): a project's board of 1,000 cards in a store of 10,000
// tasks, All Tasks over 10,000, 100,000 and 300,000 tasks (again over the
// same lists, and after a task was edited since) and Statistics over
// 100,000. Each round is
// timed on the GUI thread from the user's choice until the event loop has
// run dry and the window has painted the screen; the way back to the
// screen before is untimed.
#include "BenchWindow.h"

#include "app/FirestoreShellStore.h"
#include "session/AuthService.h"
#include "support/ShellFakes.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/projects/KanbanBoardView.h"
#include "ui/projects/KanbanCard.h"
#include "ui/projects/ProjectListView.h"
#include "ui/shell/MainWindow.h"
#include "ui/stats/StatsView.h"
#include "ui/tasks/AllTasksView.h"

#include <QStackedWidget>

#include <QApplication>
#include <QTest>

using namespace mk;
using namespace mk::bench;

namespace {

const QString kBoard = QStringLiteral("board");
const QStringList kColumns = {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("review"),
                              QStringLiteral("done")};
// The board holds one task in ten of the first 10,000.
constexpr int kBoardSpan = 10'000;

// Due dates from ten days ago to thirty days ahead, a third of them timed,
// a quarter with a priority, one in ten completed, a few without a date;
// every tenth of the first 10,000 a card of the board, spread over its four
// columns, some titles with a link.
docdb::Map screensDocument(int i, Timestamp now)
{
    MKTask t = datedTask(i, now);
    if (i % 10 == 0 && i < kBoardSpan) {
        const int card = i / 10;
        t.projectId = kBoard;
        t.kanbanColumn = kColumns[card % kColumns.size()];
        t.isCompleted = card % kColumns.size() == 3;
        t.sortOrder = card;
        if (card % 7 == 0)
            t.title = QStringLiteral("Card %1 about invoices https://example.com/x").arg(card);
        else if (card % 3 == 0)
            t.title = QStringLiteral("Card %1 about groceries, the long list for the whole week ahead").arg(card);
        else
            t.title = QStringLiteral("Card %1 about groceries").arg(card);
    }
    if (t.isCompleted)
        t.completedAt = now;
    return t.toFirestoreData();
}

// The board's project, written before the store listens so the window opens
// with it; it opens as its board.
void writeBoardProject(StoreBenchFixture& store)
{
    Project board;
    board.id = kBoard;
    board.name = QStringLiteral("Board");
    board.kanbanColumns = kColumns;
    board.defaultView = ProjectViewMode::kanban;
    board.createdAt = board.updatedAt = Clock::system().now();
    QCoro::waitFor(
        store.client.document(QStringLiteral("mk_users/bench/projects/") + kBoard).set(board.toFirestoreData()));
}

std::unique_ptr<BenchWindow> g_screens;

BenchWindow& screensWindow(int tasks)
{
    if (!g_screens || g_screens->store.count != tasks) {
        g_screens.reset();
        BenchWindow::Setup setup;
        setup.document = screensDocument;
        setup.beforeLoad = writeBoardProject;
        setup.loaded = [](const FirestoreService& store) { return !store.projects().isEmpty(); };
        g_screens = std::make_unique<BenchWindow>(tasks, setup);
        // Gone before the application's widgets are.
        static const bool registered = [] {
            qAddPostRoutine([] { g_screens.reset(); });
            return true;
        }();
        Q_UNUSED(registered);
    }
    return *g_screens;
}

// The board's project opened from the Projects screen, until its board is
// built and painted; the screen goes back to the list between rounds.
void BM_WindowOpenBoard(benchmark::State& state)
{
    BenchWindow& w = screensWindow(int(state.range(0)));
    w.nav.setSelection(MacSidebarItem::projects);
    drainEvents();
    auto* list = w.window->findChild<ProjectListView*>();
    if (!list) {
        state.SkipWithError("the window shows no Projects screen");
        return;
    }
    int cards = 0;
    for (auto _ : state) {
        list->openProject(kBoard, QStringLiteral("Board"));
        drainEvents();
        state.PauseTiming();
        // The page pushed last; pages popped earlier may still await deletion.
        auto* board = list->stack()->currentWidget()->findChild<KanbanBoardView*>();
        if (!board || !board->isVisible()) {
            state.SkipWithError("the project opened without its board");
            break;
        }
        cards = int(board->findChildren<KanbanCard*>().size());
        list->pop();
        drainEvents();
        state.ResumeTiming();
    }
    state.counters["live cards"] = cards;
}

// A sidebar screen chosen, until it is built and painted; Today is chosen
// again between rounds.
// With `changeBetween`, one task is edited while Today shows, before each
// round, so the screen opens over lists that changed since it last showed.
template <typename Screen>
void openFromSidebar(benchmark::State& state, MacSidebarItem item, bool changeBetween = false)
{
    BenchWindow& w = screensWindow(int(state.range(0)));
    w.nav.setSelection(MacSidebarItem::today);
    drainEvents();
    int round = 0;
    for (auto _ : state) {
        if (changeBetween) {
            state.PauseTiming();
            const QString id = taskId((round++ * 7919) % w.store.count);
            Deliveries deliveries(w.store.client, windowTaskPath(id));
            const qint64 seen = deliveries.version();
            MKTask edited = w.task(id);
            edited.title = QStringLiteral("Edited %1").arg(round);
            w.store.store->updateTask(edited, false);
            deliveries.waitPast(seen);
            state.ResumeTiming();
        }
        w.nav.setSelection(item);
        drainEvents();
        state.PauseTiming();
        if (!w.window->findChild<Screen*>()) {
            state.SkipWithError("the window does not show the screen");
            break;
        }
        w.nav.setSelection(MacSidebarItem::today);
        drainEvents();
        state.ResumeTiming();
    }
}

void BM_WindowOpenAllTasks(benchmark::State& state)
{
    openFromSidebar<AllTasksView>(state, MacSidebarItem::tasks);
}

void BM_WindowOpenAllTasksAfterAnEdit(benchmark::State& state)
{
    openFromSidebar<AllTasksView>(state, MacSidebarItem::tasks, true);
}

void BM_WindowOpenStatisticsLarge(benchmark::State& state)
{
    openFromSidebar<StatsView>(state, MacSidebarItem::stats);
}

} // namespace

BENCHMARK(BM_WindowOpenBoard)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WindowOpenAllTasks)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(300'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_WindowOpenAllTasksAfterAnEdit)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(300'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_WindowOpenStatisticsLarge)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10);
