// The kanban board of a 2,000-task project in four columns, the store
// holding just those tasks: the board model's rebuild (comparing every card,
// and as after a one-task edit) against the store's own query for the
// project, the board built and first painted offscreen,
// and a card dropped on another column until that column has repainted.
// Then a board of 1,000 cards in a store of 10,000 tasks, built and first
// painted: what opening a project's board costs when the rest of the store
// is large.
#include "StoreBenchFixture.h"
#include "ui/projects/KanbanBoardModel.h"
#include "ui/projects/KanbanBoardView.h"
#include "ui/projects/KanbanColumn.h"
#include "ui/projects/KanbanStore.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <chrono>

using namespace mk;
using namespace mk::bench;

namespace {

constexpr int kBoardTasks = 2'000;
const QString kProject = QStringLiteral("board");
const QStringList kColumns = {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("review"),
                              QStringLiteral("done")};

MKTask card(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title =
        QStringLiteral("Card %1 about %2").arg(i).arg(i % 7 == 0 ? "invoices https://example.com/x" : "groceries");
    t.projectId = kProject;
    t.kanbanColumn = kColumns[i % kColumns.size()];
    t.isCompleted = i % kColumns.size() == 3;
    if (t.isCompleted)
        t.completedAt = now;
    t.sortOrder = i / 4;
    t.createdAt = now;
    t.updatedAt = now;
    if (i % 5 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 21 - 10));
    return t;
}

docdb::Map taskDocument(int i, Timestamp now)
{
    return card(i, now).toFirestoreData();
}

// One task in ten on the board, the others in the Inbox or in nine other
// projects.
docdb::Map mixedDocument(int i, Timestamp now)
{
    MKTask t = card(i / 10, now);
    t.id = taskId(i);
    if (i % 10 != 0) {
        t.kanbanColumn.reset();
        if (i % 3 == 0)
            t.projectId.reset();
        else
            t.projectId = QStringLiteral("other-%1").arg(i % 9);
    }
    return t.toFirestoreData();
}

struct BoardFixture {
    StoreBenchFixture store;

    explicit BoardFixture(const StoreBenchFixture::TaskDocument& document = taskDocument, int tasks = kBoardTasks)
        : store(document, tasks)
    {
        Project p;
        p.id = kProject;
        p.name = QStringLiteral("Board");
        p.kanbanColumns = kColumns;
        p.createdAt = p.updatedAt = Clock::system().now();
        QCoro::waitFor(
            store.client.document(QStringLiteral("mk_users/bench/projects/") + kProject).set(p.toFirestoreData()));
        store.listenUntilLoaded();
        while (store.store->projects().isEmpty())
            QCoreApplication::processEvents();
    }
    ~BoardFixture() { store.store->stopListening(); }

    KanbanBoardView::Services services() const
    {
        KanbanBoardView::Services s;
        s.rows.store = store.store.get();
        return s;
    }
};

void BM_TasksForProject(benchmark::State& state)
{
    BoardFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store.store->tasksForProject(kProject));
}
BENCHMARK(BM_TasksForProject)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly();

void BM_BoardModelRebuild(benchmark::State& state)
{
    BoardFixture fixture;
    FirestoreKanbanStore door(*fixture.store.store);
    KanbanBoardModel model({&door, nullptr}, kProject);
    for (auto _ : state)
        model.recompute();
}
BENCHMARK(BM_BoardModelRebuild)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly();

// The rebuild as it runs after one task was edited: the store's change set
// names the task, so only its card is compared.
void BM_BoardModelRebuildAfterOneEdit(benchmark::State& state)
{
    BoardFixture fixture;
    FirestoreKanbanStore door(*fixture.store.store);
    KanbanBoardModel model({&door, nullptr}, kProject);
    ListChange change;
    change.changed = {taskId(2)};
    for (auto _ : state)
        model.recomputeAfter(change);
}
BENCHMARK(BM_BoardModelRebuildAfterOneEdit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The board built, shown and painted once; torn down untimed.
void builtAndFirstPainted(benchmark::State& state, const BoardFixture& fixture)
{
    int cards = 0;
    for (auto _ : state) {
        auto view = std::make_unique<KanbanBoardView>(fixture.services(), kProject);
        view->resize(1400, 800);
        view->show();
        QCoreApplication::sendPostedEvents();
        view->repaint();
        state.PauseTiming();
        cards = 0;
        for (KanbanColumn* column : view->columns())
            cards += column->findChildren<QWidget*>(QStringLiteral("kanban_button_card")).size();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cards_built"] = cards;
}

void BM_BoardBuiltAndFirstPainted(benchmark::State& state)
{
    BoardFixture fixture;
    builtAndFirstPainted(state, fixture);
}
BENCHMARK(BM_BoardBuiltAndFirstPainted)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_DropUntilTargetColumnRepainted(benchmark::State& state)
{
    BoardFixture fixture;
    KanbanBoardView view(fixture.services(), kProject);
    view.resize(1400, 800);
    view.show();
    QCoreApplication::processEvents();
    // A card near the top of "todo" travels to "inProgress" and back.
    const QString id = taskId(0);
    int round = 0;
    for (auto _ : state) {
        KanbanColumn* target = view.column(round++ % 2 == 0 ? QStringLiteral("inProgress") : QStringLiteral("todo"));
        QMimeData data;
        data.setText(id);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        target->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DropUntilTargetColumnRepainted)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void BM_ThousandCardBoardInTenThousandTasksBuiltAndFirstPainted(benchmark::State& state)
{
    BoardFixture fixture(mixedDocument, 10'000);
    builtAndFirstPainted(state, fixture);
    state.counters["store_tasks"] = double(fixture.store.store->tasks().size());
}
BENCHMARK(BM_ThousandCardBoardInTenThousandTasksBuiltAndFirstPainted)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
