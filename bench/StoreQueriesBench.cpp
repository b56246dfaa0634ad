// Query figures over a store holding 10,000 tasks: the Today list, the
// Upcoming list of 14 days and a text search, each computed afresh as a view
// update would.
#include "StoreBenchFixture.h"

#include <QCoreApplication>

using namespace mk;
using namespace mk::bench;

namespace {

// Due dates from ten days ago to thirty days ahead, a third of them timed,
// one in ten completed, a few without a date.
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1 about %2").arg(i).arg(i % 7 == 0 ? "invoices" : "groceries");
    t.notes = QStringLiteral("Some notes for the task");
    t.sortOrder = taskCount - i;
    t.createdAt = now;
    t.updatedAt = now;
    t.isCompleted = i % 10 == 0;
    if (i % 20 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 41 - 10) + (i % 24) * 3600);
    if (i % 3 == 0)
        t.dueTime = QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    return t.toFirestoreData();
}

struct Fixture : StoreBenchFixture {
    Fixture() : StoreBenchFixture(taskDocument) { listenUntilLoaded(); }
    ~Fixture() { store->stopListening(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Each round computes the list afresh from the published tasks.
template <typename Query>
void measureQuery(benchmark::State& state, Query query)
{
    Fixture& f = fixture();
    qsizetype n = 0;
    for (auto _ : state) {
        const QList<MKTask> list = query(*f.store);
        n = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["results"] = double(n);
}

void BM_TodayTasks(benchmark::State& state)
{
    measureQuery(state, [](const FirestoreService& store) { return store.todayTasks(); });
}

void BM_UpcomingTasks14Days(benchmark::State& state)
{
    measureQuery(state, [](const FirestoreService& store) { return store.upcomingTasks(14); });
}

void BM_SearchTasks(benchmark::State& state)
{
    measureQuery(state, [](const FirestoreService& store) { return store.searchTasks(QStringLiteral("Invoices")); });
}

} // namespace

BENCHMARK(BM_TodayTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpcomingTasks14Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTasks)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return mk::bench::runBenchmarks(argc, argv);
}
