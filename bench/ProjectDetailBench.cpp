// Project detail figures over a store of 10,000 tasks in one project: the
// open-task list (query, filter, sort) in each sort mode against the
// store's query alone. Run Release; compare medians.
#include "StoreBenchFixture.h"

#include "ui/projects/ProjectDetailModel.h"

using namespace mk;
using namespace mk::bench;

namespace {

const QString kProject = QStringLiteral("project-1");

// Every field follows from i and now, so each run sorts and filters the same mix. Task 7, for
// example, is titled "X task number 7 about invoices".
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("%1 task number %2 about %3")
                  .arg(QChar(u'A' + (i * 7) % 26))
                  .arg(i)
                  .arg(i % 7 == 0 ? "invoices" : "groceries");
    t.projectId = kProject;
    if (i % 4 != 0)
        t.priority = allCases<TaskPriority>()[std::size_t(i % 3)];
    // 7919 shares no factor with 10,000, so consecutive tasks get distinct offsets in scrambled
    // order: 7919 s for i = 1, 5838 s for i = 2.
    t.createdAt = now.addSeconds((i * 7919) % 10'000);
    t.updatedAt = t.createdAt;
    t.sortOrder = (i * 104'729) % 10'000;
    t.isCompleted = i % 10 == 0;
    // Due dates run from 10 days before now (i % 41 == 0) to 30 days after it (i % 41 == 40).
    if (i % 20 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 41 - 10));
    return t.toFirestoreData();
}

struct DetailFixture : StoreBenchFixture {
    DetailFixture() : StoreBenchFixture(taskDocument)
    {
        Project project;
        project.id = kProject;
        project.name = QStringLiteral("Bench");
        QCoro::waitFor(
            client.document(QStringLiteral("mk_users/bench/projects/") + kProject).set(project.toFirestoreData()));
        listenUntilLoaded();
        // The loop has no time limit; it ends once the listener has delivered the project written
        // above.
        while (store->projects().isEmpty())
            QCoreApplication::processEvents();
        model = std::make_unique<ProjectDetailModel>(*store, settings, Clock::system(), kProject);
    }
    ~DetailFixture() { store->stopListening(); }

    std::unique_ptr<ProjectDetailModel> model;
};

// Built on the first call and shared by both benchmarks. They call it ahead of their timed loops,
// so loading the store is not measured.
DetailFixture& detailFixture()
{
    static DetailFixture f;
    return f;
}

void BM_TasksForProject(benchmark::State& state)
{
    DetailFixture& f = detailFixture();
    for (auto _ : state) {
        QList<MKTask> tasks = f.store->tasksForProject(kProject);
        benchmark::DoNotOptimize(tasks.size());
    }
}

// The whole open-task list of one sort mode: the store's query, the
// filters and the sort.
void BM_ActiveTasks(benchmark::State& state)
{
    DetailFixture& f = detailFixture();
    // The argument indexes the list of sort modes, so DenseRange(0, 4) below needs at least five
    // of them.
    const TaskSortMode mode = allCases<TaskSortMode>()[std::size_t(state.range(0))];
    state.SetLabel(rawValue(mode).toStdString());
    f.model->setSortMode(mode);
    for (auto _ : state) {
        f.model->rebuild();
        benchmark::DoNotOptimize(f.model->activeRefs().size());
    }
    // The model outlives this run, so the mode is put back for whatever uses it next.
    f.model->setSortMode(TaskSortMode::manual);
}

} // namespace

BENCHMARK(BM_TasksForProject)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ActiveTasks)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
