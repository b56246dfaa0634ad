// All Tasks and task editor figures over a store of 10,000 tasks: the list
// model's rebuild after one change (flat, title sort, project grouping), a
// search keystroke, a Shift-click range over every row, a bulk completion
// of 1,000 tasks with its echoes, and the editor on a task with a 50-item
// checklist from creation to its first paint.
#include "StoreBenchFixture.h"

#include "testkit/platform/RecordingDesktop.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskListView.h"
#include "ui/tasks/AllTasksModel.h"
#include "ui/tasks/AllTasksView.h"
#include "ui/tasks/TaskEditSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>
#include <chrono>

using namespace mk;
using namespace mk::bench;

namespace {

constexpr int kProjects = 20;

docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("%1 task number %2 about %3")
                  .arg(QChar(u'A' + (i * 7) % 26))
                  .arg(i)
                  .arg(i % 7 == 0 ? "invoices" : "groceries");
    t.notes = QStringLiteral("Some notes for the task");
    if (i % 3 != 0)
        t.projectId = QStringLiteral("project-%1").arg(i % kProjects);
    if (i % 4 != 0)
        t.priority = allCases<TaskPriority>()[std::size_t(i % 3)];
    t.createdAt = now.addSeconds(i);
    t.updatedAt = t.createdAt;
    t.isCompleted = i % 10 == 0;
    if (i % 20 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 41 - 10));
    return t.toFirestoreData();
}

struct Fixture : StoreBenchFixture {
    Fixture() : StoreBenchFixture(taskDocument)
    {
        for (int p = 0; p < kProjects; ++p) {
            Project project;
            project.id = QStringLiteral("project-%1").arg(p);
            project.name = QStringLiteral("Project %1").arg(QChar(u'Z' - p));
            project.sortOrder = p;
            QCoro::waitFor(client.document(QStringLiteral("mk_users/bench/projects/") + project.id)
                               .set(project.toFirestoreData()));
        }
        listenUntilLoaded();
        while (store->projects().size() < kProjects)
            QCoreApplication::processEvents();
        model = std::make_unique<AllTasksModel>(*store, settings, Clock::system());
    }
    ~Fixture() { store->stopListening(); }

    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<AllTasksModel> model;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void configure(Fixture& f, const char* sort, const char* group)
{
    f.model->clearFilters();
    f.model->setSearchQuery(QString());
    f.model->setSortModeRaw(QString::fromLatin1(sort));
    f.model->setGroupModeRaw(QString::fromLatin1(group));
    f.model->finishSelecting();
    f.settle();
}

// One task's title changes through the store; the model then rebuilds its
// lists and entries.
void BM_RebuildAfterOneChange(benchmark::State& state, const char* sort, const char* group)
{
    Fixture& f = fixture();
    configure(f, sort, group);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MKTask t = f.store->tasks()[1 + (round++ % 100) * 3];
        t.title += QLatin1Char('x');
        f.store->updateTask(t, false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.model->entries().size());
    }
    state.counters["entries"] = double(f.model->entries().size());
}
BENCHMARK_CAPTURE(BM_RebuildAfterOneChange, flatDefault, "Default", "flat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RebuildAfterOneChange, titleSort, "Title", "flat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RebuildAfterOneChange, byProject, "Default", "project")->Unit(benchmark::kMillisecond);

// A letter typed into the search box to the rebuilt entries.
void BM_SearchKeystroke(benchmark::State& state)
{
    Fixture& f = fixture();
    configure(f, "Default", "flat");
    const QStringList queries{QStringLiteral("g"), QStringLiteral("gr"), QStringLiteral("gro"), QStringLiteral("groc")};
    int round = 0;
    for (auto _ : state) {
        f.model->setSearchQuery(queries[round++ % queries.size()]);
        benchmark::DoNotOptimize(f.model->entries().size());
    }
    f.model->setSearchQuery(QString());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// A Shift-click from the first visible row to the last.
void BM_ShiftClickRange(benchmark::State& state)
{
    Fixture& f = fixture();
    configure(f, "Default", "flat");
    f.model->setShowCompleted(true);
    const QStringList ids = f.model->visibleTaskIds();
    for (auto _ : state) {
        f.model->handleTaskClick(ids.first(), Qt::ControlModifier);
        f.model->handleTaskClick(ids.last(), Qt::ShiftModifier);
        benchmark::DoNotOptimize(f.model->selectedTaskIds().size());
    }
    state.counters["selected"] = double(f.model->selectedTaskIds().size());
    f.model->finishSelecting();
}
BENCHMARK(BM_ShiftClickRange)->Unit(benchmark::kMillisecond);

// 1,000 selected open tasks completed at once: the store's batch, the undo
// entries, the model's rebuild and the listener's echoes of the writes.
void BM_BulkComplete1000(benchmark::State& state)
{
    Fixture& f = fixture();
    configure(f, "Default", "flat");
    qint64 store = 0, rebuild = 0, echoes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<MKTask>& active = f.model->activeTasks();
        f.model->startSelecting();
        for (int i = 0; i < 1000; ++i)
            f.model->handleTaskClick(active[i].id, Qt::NoModifier);
        const QStringList chosen(f.model->selectedTaskIds().begin(), f.model->selectedTaskIds().end());
        f.settle();
        state.ResumeTiming();
        QElapsedTimer phase;
        phase.start();
        f.model->bulkComplete();
        store += phase.nsecsElapsed();
        phase.restart();
        benchmark::DoNotOptimize(f.model->entries().size());
        rebuild += phase.nsecsElapsed();
        phase.restart();
        f.settle();
        echoes += phase.nsecsElapsed();
        state.PauseTiming();
        // Reopened for the next round, outside the measurement.
        f.store->undoAllActions();
        f.settle();
        state.ResumeTiming();
    }
    // Where the time goes, per round: the store's batch and undo entries,
    // the model's rebuild, and the deliveries of the writes.
    const double rounds = double(state.iterations());
    state.counters["storeMs"] = double(store) / 1e6 / rounds;
    state.counters["rebuildMs"] = double(rebuild) / 1e6 / rounds;
    state.counters["echoesMs"] = double(echoes) / 1e6 / rounds;
}
BENCHMARK(BM_BulkComplete1000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole screen over the store, offscreen.
struct Screen {
    DeferredCompletion completion;
    std::unique_ptr<AllTasksView> view;
    explicit Screen(Fixture& f)
    {
        AllTasksView::Services services;
        services.rows.store = f.store.get();
        services.rows.settings = &f.settings;
        services.rows.completion = &completion;
        view = std::make_unique<AllTasksView>(services);
        view->resize(900, 900);
        view->show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// A letter typed into the screen's search box until the list has taken the
// new rows and repainted.
void BM_SearchKeystrokeToRows(benchmark::State& state)
{
    Fixture& f = fixture();
    configure(f, "Default", "flat");
    Screen screen(f);
    const QStringList queries{QStringLiteral("g"), QStringLiteral("gr"), QStringLiteral("gro"), QStringLiteral("groc")};
    int round = 0;
    for (auto _ : state) {
        screen.view->model().setSearchQuery(queries[round++ % queries.size()]);
        // The model announces its rebuild on the next turn of the loop.
        QCoreApplication::processEvents();
        screen.view->list()->viewport()->repaint();
    }
    screen.view->model().setSearchQuery(QString());
    QCoreApplication::processEvents();
}
BENCHMARK(BM_SearchKeystrokeToRows)->Unit(benchmark::kMillisecond);

// Scrolling the whole list a page per step, with task rows and in selection
// mode with selectable rows.
void BM_ScrollAPagePerStep(benchmark::State& state)
{
    Fixture& f = fixture();
    configure(f, "Default", "flat");
    Screen screen(f);
    if (state.range(0) == 1)
        screen.view->model().startSelecting();
    QCoreApplication::processEvents();
    QScrollBar* bar = screen.view->list()->verticalScrollBar();
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        screen.view->list()->viewport()->repaint();
        worst = std::max(worst,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["live"] = screen.view->list()->liveWidgetCount();
    screen.view->model().finishSelecting();
}
BENCHMARK(BM_ScrollAPagePerStep)->ArgName("selectable")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

// The editor built on a task with 50 checklist items, shown and painted.
void BM_EditorFirstPaint(benchmark::State& state)
{
    Fixture& f = fixture();
    RecordingDesktop desktop;
    MKTask task = f.store->tasks()[1];
    QList<SubTask> items;
    for (int i = 0; i < 50; ++i)
        items.append(SubTask{QStringLiteral("item-%1").arg(i), QStringLiteral("Checklist item %1").arg(i), i % 3 == 0});
    task.subtasks = items;
    RecurringRule rule;
    rule.frequency = RecurringFrequency::weekly;
    rule.daysOfWeek = QList<qint64>{1, 5};
    task.recurringRule = rule;
    for (auto _ : state) {
        TaskEditSheet sheet({f.store.get(), &f.settings, &Clock::system(), &desktop, nullptr}, task, false);
        sheet.show();
        QPixmap frame = sheet.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(BM_EditorFirstPaint)->Unit(benchmark::kMillisecond);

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
