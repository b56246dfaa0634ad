// The project list over a store of 10,000 tasks, 200 projects in 20 groups
// and 200 templates: the projects tab's model rebuild against 200 per-row
// task counts, the screen's update after one rename, icon suggestions for a
// three-word name, and one template move up to the re-evaluated tab.
#include "StoreBenchFixture.h"

#include "models/ProjectGroup.h"
#include "ui/components/ProjectAppearance.h"
#include "ui/projects/ProjectListModel.h"
#include "ui/projects/ProjectListView.h"
#include "ui/projects/ProjectsTabView.h"
#include "ui/projects/TemplatesTabModel.h"

#include <QApplication>

using namespace mk;
using namespace mk::bench;

namespace {

constexpr int kProjects = 200;
constexpr int kGroups = 20;
constexpr int kTemplates = 200;

// Pads the number to three digits (7 gives project-007), so text order equals number order up to
// 999. Tasks, project documents and the count benchmark all build their ids here and must agree.
QString projectId(int i)
{
    return QStringLiteral("project-%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Four in five tasks belong to a project, one in ten is completed.
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task %1").arg(i);
    // 200 is a multiple of 5, so projects 0, 5, 10 and so on get no tasks, while the other 160 get
    // 50 each. Task 203 goes to project-003; task 205 has no project.
    if (i % 5 != 0)
        t.projectId = projectId(i % kProjects);
    t.isCompleted = i % 10 == 0;
    t.createdAt = now;
    t.updatedAt = now;
    return t.toFirestoreData();
}

struct Fixture : StoreBenchFixture {
    Fixture() : StoreBenchFixture(taskDocument)
    {
        const Timestamp now = Clock::system().now();
        docdb::WriteBatch batch = client.batch();
        for (int g = 0; g < kGroups; ++g) {
            const QString id = QStringLiteral("group-%1").arg(g);
            batch.set(client.document(QStringLiteral("mk_users/bench/projectGroups/") + id),
                      ProjectGroup{id, QStringLiteral("Group %1").arg(g), g + 1, now, now}.toFirestoreData());
        }
        for (int i = 0; i < kProjects; ++i) {
            Project p;
            p.id = projectId(i);
            p.name = QStringLiteral("Project %1").arg(i);
            // Quotient and remainder together give each group ten projects with sort orders 0 to
            // 9: project 45 lands in group-5 with order 2.
            p.sortOrder = i / kGroups;
            p.groupId = QStringLiteral("group-%1").arg(i % kGroups);
            p.createdAt = p.updatedAt = now;
            batch.set(client.document(QStringLiteral("mk_users/bench/projects/") + p.id), p.toFirestoreData());
        }
        QCoro::waitFor(batch.commit());
        docdb::WriteBatch templates = client.batch();
        for (int i = 0; i < kTemplates; ++i) {
            TaskTemplate t;
            t.id = QStringLiteral("template-%1").arg(i, 3, 10, QLatin1Char('0'));
            t.name = QStringLiteral("Template %1").arg(i);
            t.sortOrder = i;
            t.createdAt = t.updatedAt = now;
            templates.set(client.document(QStringLiteral("mk_users/bench/templates/") + t.id), t.toFirestoreData());
        }
        QCoro::waitFor(templates.commit());
        listenUntilLoaded();
        // All three lists must be full before a benchmark reads them, since they may arrive in
        // separate deliveries. There is no time limit, so a count raised here without matching
        // writes above would hang the run.
        while (store->regularProjects().size() < kProjects || store->projectGroups().size() < kGroups ||
               store->templates().size() < kTemplates)
            QCoreApplication::processEvents();
    }
    ~Fixture() { store->stopListening(); }

    // The pointers refer to the fixture's own store and settings, so a model built from them must
    // not outlive the fixture.
    ProjectListModel::Services services() { return {store.get(), nullptr, nullptr, &settings, nullptr}; }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ProjectsTabModelRebuild(benchmark::State& state)
{
    Fixture& f = fixture();
    // The model is built once, outside the timing; the loop measures only the projectsTab() call.
    ProjectListModel model(f.services(), ProjectListModel::kProjects);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.projectsTab());
}

void BM_TwoHundredTaskCountCalls(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        int total = 0;
        // Asks the store once per project, including the 40 that have no tasks. Building each id
        // is part of the measured time.
        for (int i = 0; i < kProjects; ++i)
            total += f.store->taskCount(projectId(i));
        benchmark::DoNotOptimize(total);
    }
}

// Renames one project through the store (outside the timing) and times the
// screen taking in the delivered list and repainting.
void BM_ScreenUpdateAfterOneRename(benchmark::State& state)
{
    Fixture& f = fixture();
    ProjectListView::Services services;
    services.model = f.services();
    services.rows.store = f.store.get();
    services.rows.settings = &f.settings;
    ProjectListView view(std::move(services), ProjectListModel::kProjects);
    view.resize(720, 900);
    view.show();
    // Lets the events of the first show run now, so they do not fall into the first timed round.
    QCoreApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Project p = f.store->regularProjects().first();
        // The counter gives each round a new name, which is how the wait below tells this delivery
        // from the previous one.
        p.name = QStringLiteral("Renamed %1").arg(++round);
        const QString name = p.name;
        f.store->updateProject(p);
        // Looks at the first project again, so the rename must leave it in first place or the loop
        // would not end.
        while (f.store->regularProjects().first().name != name)
            QCoreApplication::processEvents();
        state.ResumeTiming();
        view.projectsTab()->refresh();
        // repaint() paints at once, whereas update() would only queue the painting and leave it
        // out of the measured time.
        view.repaint();
    }
}

void BM_SuggestedIconsThreeWords(benchmark::State& state)
{
    const QString name = QStringLiteral("Marathon training plan");
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectAppearance::suggestedIcons(name));
}

void BM_TemplateMoveToReevaluatedTab(benchmark::State& state)
{
    Fixture& f = fixture();
    ProjectListModel model(f.services(), ProjectListModel::kTemplates);
    TemplatesTabModel& tabs = model.templates();
    for (auto _ : state) {
        // Read anew each round, because the last move may have put another template first. The
        // lookup counts towards the measured time, and first() needs a group that is not empty.
        const TaskTemplate first = tabs.templatesInGroup(QStringLiteral("__default__")).first();
        tabs.moveTemplate(first, ProjectMoveDirection::down);
        benchmark::DoNotOptimize(tabs.content());
        // Events left pending by the move are handled off the clock, before the next round starts.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ProjectsTabModelRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoHundredTaskCountCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenUpdateAfterOneRename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuggestedIconsThreeWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TemplateMoveToReevaluatedTab)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Declared before the application object, so the directory is removed only after the
    // application is gone.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    // Qt reads this variable while QApplication is constructed, so it has to be set first. A value
    // given by the caller is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
