// The Today screen over a store of 10,000 tasks and 1,000 notes: the model's
// recompute after one task changed, in the default order and by title, and
// a search keystroke until the result lines are known.
#include "StoreBenchFixture.h"

#include "cloud/docdb/WriteBatch.h"
#include "models/MKNote.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskListView.h"
#include "ui/today/SearchModel.h"
#include "ui/today/SearchStore.h"
#include "ui/today/SearchView.h"
#include "ui/today/TodayModel.h"
#include "ui/today/TodayStore.h"
#include "ui/today/TodayView.h"

#include <QApplication>
#include <QLineEdit>

using namespace mk;
using namespace mk::bench;

namespace {

constexpr int kNotes = 1'000;

struct Fixture : StoreBenchFixture {
    Fixture() : StoreBenchFixture(datedTaskDocument)
    {
        docdb::WriteBatch batch = client.batch();
        for (int i = 0; i < kNotes; ++i) {
            MKNote n;
            n.id = QStringLiteral("note-%1").arg(i, 5, 10, QLatin1Char('0'));
            n.title = QStringLiteral("Note %1 on %2").arg(i).arg(i % 9 == 0 ? "invoices" : "recipes");
            n.body = QStringLiteral("A body of a few words");
            n.createdAt = Clock::system().now();
            n.updatedAt = n.createdAt;
            batch.set(client.document(QStringLiteral("mk_users/bench/notes/") + n.id), n.toFirestoreData());
        }
        QCoro::waitFor(batch.commit());
        listenUntilLoaded();
        while (store->notes().size() < kNotes)
            QCoreApplication::processEvents();
    }
    ~Fixture() { store->stopListening(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Renames one of today's tasks (outside the timing), then times the
// model's recompute that the store's change asks for.
void measureRecompute(benchmark::State& state, const char* sortMode)
{
    Fixture& f = fixture();
    f.settings.set(QStringLiteral("todaySortMode"), QString::fromLatin1(sortMode));
    TodayModel::Services services;
    services.store = FirestoreTodayStore::over(*f.store);
    services.settings = &f.settings;
    TodayModel model(services);
    // The store announces the change; the model is told by hand, timed.
    QObject::disconnect(&model.store(), nullptr, &model, nullptr);
    MKTask task = model.todayList().value(model.todayList().size() / 2);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        task.title = QStringLiteral("Renamed task %1").arg(++round);
        f.store->updateTask(task, false);
        state.ResumeTiming();
        model.recompute();
        benchmark::DoNotOptimize(model.entries().size());
    }
    state.counters["rows"] = double(model.entries().size());
}

void BM_TodayRecomputeAfterOneChange_Default(benchmark::State& state)
{
    measureRecompute(state, "Default");
}
void BM_TodayRecomputeAfterOneChange_Title(benchmark::State& state)
{
    measureRecompute(state, "Title");
}

// One keystroke more or less on a query that matches a seventh of the tasks
// and a ninth of the notes.
void BM_SearchKeystrokeToResultLines(benchmark::State& state)
{
    Fixture& f = fixture();
    SearchModel search(FirestoreSearchStore::over(*f.store));
    search.setQuery(QStringLiteral("invoice"));
    bool longer = true;
    for (auto _ : state) {
        search.setQuery(longer ? QStringLiteral("invoices") : QStringLiteral("invoice"));
        longer = !longer;
        benchmark::DoNotOptimize(search.entries().size());
    }
    state.counters["lines"] = double(search.entries().size());
}

TaskRowServices rowServices(Fixture& f)
{
    static DeferredCompletion completion;
    TaskRowServices rows;
    rows.store = f.store.get();
    rows.settings = &f.settings;
    rows.completion = &completion;
    return rows;
}

// One keystroke more or less in the search sheet, until its list has
// reconciled its rows (unchanged rows keep their widgets).
void BM_SearchKeystrokeToReconciledRows(benchmark::State& state)
{
    Fixture& f = fixture();
    SearchView view(rowServices(f));
    view.resize(560, 640);
    view.show();
    QCoreApplication::processEvents();
    view.field()->setText(QStringLiteral("invoice"));
    bool longer = true;
    for (auto _ : state) {
        view.field()->setText(longer ? QStringLiteral("invoices") : QStringLiteral("invoice"));
        longer = !longer;
        benchmark::DoNotOptimize(view.results()->liveRowCount());
    }
    state.counters["live rows"] = double(view.results()->liveRowCount());
}

// The Today screen built, laid out and painted once, as a click on the
// sidebar's Today row does.
void BM_TodayOpenedToFirstPaint(benchmark::State& state)
{
    Fixture& f = fixture();
    f.settings.set(QStringLiteral("todaySortMode"), QStringLiteral("Default"));
    QWidget window;
    window.resize(1000, 760);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        TodayView::Services services;
        services.store = FirestoreTodayStore::over(*f.store);
        services.settings = &f.settings;
        services.rows = rowServices(f);
        auto* view = new TodayView(services, &window);
        view->setGeometry(window.rect());
        view->show();
        const QPixmap painted = view->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        delete view;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_SearchKeystrokeToReconciledRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TodayOpenedToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TodayRecomputeAfterOneChange_Default)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TodayRecomputeAfterOneChange_Title)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeToResultLines)->Unit(benchmark::kMillisecond);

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
