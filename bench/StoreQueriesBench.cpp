// Query figures over a store holding 1,000, 10,000 and 100,000 tasks: the
// Today list, the Upcoming list of 14 days, a text search, a project's tasks
// and its count, each computed afresh as a view update would.
#include "StoreBenchFixture.h"
#include "store/StoreParts.h"
#include "store/TaskQueries.h"

#include <QCoreApplication>

using namespace mk;
using namespace mk::bench;

namespace {

struct Fixture : StoreBenchFixture {
    explicit Fixture(int n) : StoreBenchFixture(datedTaskDocument, n) { listenUntilLoaded(); }
    ~Fixture() { store->stopListening(); }
    // Every write from elsewhere to this store, whichever benchmark made it:
    // a value written twice would change nothing and publish nothing.
    int writes = 0;
};

// One store per size, kept for every query of that size; the previous size
// goes first so only one is held.
Fixture& fixture(int n)
{
    static std::unique_ptr<Fixture> f;
    if (!f || f->count != n) {
        f.reset();
        f = std::make_unique<Fixture>(n);
    }
    return *f;
}

// Each round computes the list afresh from the published tasks.
template <typename Query>
void measureQuery(benchmark::State& state, Query query)
{
    Fixture& f = fixture(int(state.range(0)));
    size_t n = 0;
    for (auto _ : state) {
        const auto list = query(*f.store);
        n = size_t(list.size());
        benchmark::DoNotOptimize(list);
    }
    state.counters["results"] = double(n);
}

// The lists as screens read them: pointers into the published tasks.
void BM_TodayTasks(benchmark::State& state)
{
    measureQuery(state, [](const FirestoreService& store) { return store.parts().queries.todayTaskRefs(); });
}

void BM_UpcomingTasks14Days(benchmark::State& state)
{
    measureQuery(state, [](const FirestoreService& store) { return store.parts().queries.upcomingTaskRefs(14); });
}

void BM_SearchTasks(benchmark::State& state)
{
    measureQuery(state, [](const FirestoreService& store) {
        return store.parts().queries.searchTaskRefs(QStringLiteral("Invoices"));
    });
}

// The copying form, for comparison: every kept task copied out.
void BM_TodayTasksCopied(benchmark::State& state)
{
    measureQuery(state, [](const FirestoreService& store) { return store.parts().queries.todayTasks(); });
}

void BM_TasksForProject(benchmark::State& state)
{
    measureQuery(state,
                 [](const FirestoreService& store) { return store.tasksForProject(QStringLiteral("project-1")); });
}

void BM_TaskCount(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store->taskCount(std::nullopt));
}

// The first answer after a write from elsewhere changed one task's
// sortOrder (0) or added a task (1), as a screen asking again after each
// change pays it. The write and its delivery are not timed.
template <typename Query>
void measureAfterWrite(benchmark::State& state, Query query)
{
    Fixture& f = fixture(int(state.range(0)));
    const bool adds = state.range(1) != 0;
    int emissions = 0;
    const auto counting = QObject::connect(f.store.get(), &FirestoreService::tasksChanged, [&] { ++emissions; });
    for (auto _ : state) {
        state.PauseTiming();
        const int before = emissions;
        const int next = ++f.writes;
        if (adds) {
            // A task id of its own: a copy of a held id would only replace it.
            const int added = f.count + next;
            f.client.document(QStringLiteral("mk_users/bench/tasks/") + taskId(added))
                .set(datedTaskDocument(added, Clock::system().now()), docdb::SetOptions{}, docdb::WriteCallback{});
        } else {
            f.client.document(QStringLiteral("mk_users/bench/tasks/") + taskId((next * 7919) % f.count))
                .set({{"sortOrder", qint64(next)}}, docdb::SetOptions::merge(), docdb::WriteCallback{});
        }
        while (emissions == before)
            QCoreApplication::processEvents();
        state.ResumeTiming();
        const auto answer = query(*f.store);
        benchmark::DoNotOptimize(answer);
    }
    QObject::disconnect(counting);
}

void BM_TodayTasksAfterWrite(benchmark::State& state)
{
    measureAfterWrite(state, [](const FirestoreService& store) { return store.parts().queries.todayTaskRefs(); });
}

void BM_TaskCountAfterWrite(benchmark::State& state)
{
    measureAfterWrite(state,
                      [](const FirestoreService& store) { return store.taskCount(QStringLiteral("project-1")); });
}

} // namespace

// Sizes in the outer order, so each store is built once.
#define MK_QUERY_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)
MK_QUERY_BENCH(BM_TodayTasks)->Arg(1'000);
MK_QUERY_BENCH(BM_UpcomingTasks14Days)->Arg(1'000);
MK_QUERY_BENCH(BM_SearchTasks)->Arg(1'000);
MK_QUERY_BENCH(BM_TasksForProject)->Arg(1'000);
MK_QUERY_BENCH(BM_TaskCount)->Arg(1'000);
MK_QUERY_BENCH(BM_TodayTasksCopied)->Arg(1'000);
MK_QUERY_BENCH(BM_TodayTasksAfterWrite)->ArgNames({"tasks", "adds"})->Args({1'000, 0})->Iterations(200);
MK_QUERY_BENCH(BM_TodayTasksAfterWrite)->ArgNames({"tasks", "adds"})->Args({1'000, 1})->Iterations(200);
MK_QUERY_BENCH(BM_TaskCountAfterWrite)->ArgNames({"tasks", "adds"})->Args({1'000, 0})->Iterations(200);
MK_QUERY_BENCH(BM_TaskCountAfterWrite)->ArgNames({"tasks", "adds"})->Args({1'000, 1})->Iterations(200);
MK_QUERY_BENCH(BM_TodayTasks)->Arg(10'000);
MK_QUERY_BENCH(BM_UpcomingTasks14Days)->Arg(10'000);
MK_QUERY_BENCH(BM_SearchTasks)->Arg(10'000);
MK_QUERY_BENCH(BM_TasksForProject)->Arg(10'000);
MK_QUERY_BENCH(BM_TaskCount)->Arg(10'000);
MK_QUERY_BENCH(BM_TodayTasksCopied)->Arg(10'000);
MK_QUERY_BENCH(BM_TodayTasksAfterWrite)->ArgNames({"tasks", "adds"})->Args({10'000, 0})->Iterations(200);
MK_QUERY_BENCH(BM_TodayTasksAfterWrite)->ArgNames({"tasks", "adds"})->Args({10'000, 1})->Iterations(200);
MK_QUERY_BENCH(BM_TaskCountAfterWrite)->ArgNames({"tasks", "adds"})->Args({10'000, 0})->Iterations(200);
MK_QUERY_BENCH(BM_TaskCountAfterWrite)->ArgNames({"tasks", "adds"})->Args({10'000, 1})->Iterations(200);
MK_QUERY_BENCH(BM_TodayTasks)->Arg(100'000);
MK_QUERY_BENCH(BM_UpcomingTasks14Days)->Arg(100'000);
MK_QUERY_BENCH(BM_SearchTasks)->Arg(100'000);
MK_QUERY_BENCH(BM_TasksForProject)->Arg(100'000);
MK_QUERY_BENCH(BM_TaskCount)->Arg(100'000);
MK_QUERY_BENCH(BM_TodayTasksCopied)->Arg(100'000);
MK_QUERY_BENCH(BM_TodayTasksAfterWrite)->ArgNames({"tasks", "adds"})->Args({100'000, 0})->Iterations(200);
MK_QUERY_BENCH(BM_TodayTasksAfterWrite)->ArgNames({"tasks", "adds"})->Args({100'000, 1})->Iterations(200);
MK_QUERY_BENCH(BM_TaskCountAfterWrite)->ArgNames({"tasks", "adds"})->Args({100'000, 0})->Iterations(200);
MK_QUERY_BENCH(BM_TaskCountAfterWrite)->ArgNames({"tasks", "adds"})->Args({100'000, 1})->Iterations(200);

int main(int argc, char** argv)
{
    return mk::bench::runBenchmarks(argc, argv);
}
