// The project settings sheet over a store of 10,000 tasks, 200 projects in
// 20 groups: building the sheet for a shared kanban project (form loaded,
// 81 icon tiles, 15 colour choices, group picker, member rows, columns) and
// painting its first frame offscreen.
#include "StoreBenchFixture.h"

#include "models/ProjectGroup.h"
#include "ui/projects/ProjectSettingsSheet.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>

using namespace mk;
using namespace mk::bench;

namespace {

constexpr int kProjects = 200;
constexpr int kGroups = 20;

QString projectId(int i)
{
    return QStringLiteral("project-%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Spreads the tasks evenly: 10,000 tasks over 200 projects make 50 each, and task 203 goes to
// project-003.
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task %1").arg(i);
    t.projectId = projectId(i % kProjects);
    t.createdAt = now;
    t.updatedAt = now;
    return t.toFirestoreData();
}

// Each member holds all permissions, owner or not, so the rows differ only in name, address and
// the owner flag.
SharedProjectMember member(const QString& id, bool owner, Timestamp now)
{
    SharedProjectMember m;
    m.userId = id;
    m.displayName = QStringLiteral("Member ") + id;
    m.email = id + QStringLiteral("@example.com");
    m.permissions = SharingPermissions::all();
    m.isOwner = owner;
    m.joinedAt = now;
    return m;
}

// Fills the store like a user's account, then prepares one shared project in memory that the
// benchmark hands to every sheet it builds.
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
            p.name = QStringLiteral("Garden project %1").arg(i);
            p.sortOrder = i;
            // Deals the projects out in turn, ten to a group: project 100, the one shown later,
            // belongs to group-0.
            p.groupId = QStringLiteral("group-%1").arg(i % kGroups);
            p.createdAt = p.updatedAt = now;
            batch.set(client.document(QStringLiteral("mk_users/bench/projects/") + p.id), p.toFirestoreData());
        }
        QCoro::waitFor(batch.commit());
        listenUntilLoaded();
        // The lookup at index 100 below needs the full list, so this pumps events until all
        // projects and groups have been delivered. It has no time limit.
        while (store->regularProjects().size() < kProjects || store->projectGroups().size() < kGroups)
            QCoreApplication::processEvents();
        // Shown as opened, before the store lists it: a shared record needs
        // the sharing backend, which this store has not got.
        shown = store->regularProjects().at(kProjects / 2);
        // The new id keeps the changed copy apart from project-100, which stays in the store as it
        // was.
        shown.id = QStringLiteral("shared-project");
        shown.isShared = true;
        shown.ownerId = QStringLiteral("bench");
        shown.defaultView = ProjectViewMode::kanban;
        shown.kanbanColumns = {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("review"),
                               QStringLiteral("blocked"), QStringLiteral("done")};
        // The lists are assigned before the loop appends through them, as each must hold a value
        // first. members and memberIds are filled in step and end with six entries each: the owner
        // and five friends.
        shown.members = QList<SharedProjectMember>{member(QStringLiteral("bench"), true, now)};
        shown.memberIds = QStringList{QStringLiteral("bench")};
        for (int m = 0; m < 5; ++m) {
            shown.members->append(member(QStringLiteral("friend%1").arg(m), false, now));
            shown.memberIds->append(QStringLiteral("friend%1").arg(m));
        }
    }
    // Ends the listeners while the store, which the base fixture holds, still exists.
    ~Fixture() { store->stopListening(); }

    Project shown;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_SettingsSheetLoadedAndPainted(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        ProjectSettingsSheet::Services services;
        // The last value is the same id as the project's ownerId and its owner member, so the
        // sheet is opened for the owner.
        services.model = {f.store.get(), nullptr, nullptr, QStringLiteral("bench")};
        // A new sheet per round keeps construction and form loading inside the measured time;
        // reusing one would measure only repainting.
        auto sheet = std::make_unique<ProjectSettingsSheet>(std::move(services), f.shown.id, f.shown);
        // Set before show(), so the first frame is already painted in the dark appearance.
        setEnvironmentAppearanceMode(sheet.get(), AppearanceMode::dark);
        sheet->show();
        // Runs the events that showing the sheet has queued; the repaint() after it then paints
        // without waiting for the event loop.
        QCoreApplication::processEvents();
        sheet->repaint();
        // Tearing the sheet down is not measured, and the events it leaves behind are handled here
        // so that they do not count towards the next round.
        state.PauseTiming();
        sheet.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

// Runs the benchmark five times and prints only the aggregates, such as mean and median.
BENCHMARK(BM_SettingsSheetLoadedAndPainted)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    // Has to precede QApplication, which picks its platform plugin when constructed. A platform
    // chosen by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
