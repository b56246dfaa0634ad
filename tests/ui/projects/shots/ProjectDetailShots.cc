// Draws the project screen into PNG files, for looking at: a seeded store
// over the embedded backend, the real widgets, one picture per state.
//
//   screenshots project-detail <folder>
#include "support/ScreenShots.h"
#include "support/ShotWorld.h"
#include "ui/projects/ProjectDetailModel.h"
#include "ui/projects/ProjectDetailView.h"

#include <QApplication>

using namespace mk;

namespace {

using test::folder;
using test::settle;
using test::shoot;

// Adds a task builder to the shared screenshot world. It stays inside the fixture because it reads
// the fake cloud's clock, so task times agree with the `now` used for the rest of the seed data.
struct World : test::ShotWorld {
    MKTask task(const QString& id, const QString& title, std::optional<QString> projectId, qint64 order)
    {
        MKTask t;
        t.id = id;
        t.title = title;
        t.projectId = std::move(projectId);
        t.sortOrder = order;
        // The sort order doubles as an offset in seconds, so creation time and sort order rank the
        // tasks alike: order 10 gives a task created ten seconds after order 0.
        t.createdAt = t.updatedAt = cloud.clock().now().addSeconds(order);
        return t;
    }
};

} // namespace

int mk::shots::projectDetail(int argc, char** argv)
{
    // Qt needs the application object before any widget exists, and it has to outlive the views
    // built below.
    QApplication app(argc, argv);
    // Set before the first `shoot` call. Without an argument the pictures go to the current
    // directory.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    World world;
    // Shared trees are followed once the data identity is known.
    QCoro::waitFor(world.identity->resolve(false));
    world.store->startListening();
    settle();
    const Timestamp now = world.cloud.clock().now();
    constexpr qint64 day = 86'400;

    Project garden;
    garden.id = "garden";
    garden.name = "Garden";
    garden.icon = "leaf.fill";
    garden.createdAt = garden.updatedAt = now;
    world.put("mk_users/ann/projects/garden", garden.toFirestoreData());
    const char* titles[] = {"Plant tomatoes", "Buy compost", "Fix the fence", "Water the roses",
                            "Prune the apple tree"};
    // Varied on purpose so that filtering and sorting have something to show: g0, g2 and g4 get
    // high priority, g1 and g3 low. Due dates run from one day before `now` (g0, i - 1 = -1)
    // through `now` itself (g1) to three days after it (g4).
    for (int i = 0; i < 5; ++i) {
        MKTask t = world.task(QStringLiteral("g%1").arg(i), QString::fromLatin1(titles[i]), QStringLiteral("garden"),
                              i);
        t.priority = i % 2 == 0 ? std::optional(TaskPriority::high) : std::optional(TaskPriority::low);
        t.dueDate = now.addSeconds(day * (i - 1));
        world.put("mk_users/ann/tasks/" + t.id, t.toFirestoreData());
    }
    // Completed tasks, finished one and two days before `now`. Sort orders 10 and 11 put them
    // behind the open ones, which use 0 to 4.
    for (int i = 0; i < 2; ++i) {
        MKTask t = world.task(QStringLiteral("gd%1").arg(i), i ? "Order seeds" : "Clean the shed",
                              QStringLiteral("garden"), 10 + i);
        t.isCompleted = true;
        t.completedAt = now.addSeconds(-day * (i + 1));
        world.put("mk_users/ann/tasks/" + t.id, t.toFirestoreData());
    }
    // With no project id these are the tasks for the Inbox picture. Ids i0 and i2 are selected by
    // name further down, so keep both in step.
    for (int i = 0; i < 3; ++i) {
        MKTask t = world.task(QStringLiteral("i%1").arg(i),
                              i == 0   ? "Call the dentist"
                              : i == 1 ? "Renew passport"
                                       : "Reply to Sam",
                              std::nullopt, i);
        world.put("mk_users/ann/tasks/" + t.id, t.toFirestoreData());
    }
    // Bob's shared Inbox with Ann: three open, two done.
    SharedProjectMember bob;
    bob.userId = "bob";
    bob.displayName = "Bob";
    bob.permissions = SharingPermissions::all();
    bob.isOwner = true;
    // Ann starts as a copy of Bob and so keeps his full permissions. The owner flag is copied too
    // and has to be cleared.
    SharedProjectMember ann = bob;
    ann.userId = "ann";
    ann.displayName = "Ann";
    ann.isOwner = false;
    // Membership is written twice: here on the shared project, and below in Ann's own copy of the
    // project. Owner, member ids and members must agree in both.
    world.put("mk_shared_projects/inbox-bob/meta/info",
              {{"ownerId", "bob"},
               {"memberIds", docdb::Array{"bob", "ann"}},
               {"members", docdb::Array{docdb::Value(bob.toFirestoreData()), docdb::Value(ann.toFirestoreData())}},
               {"memberLimit", 10}});
    Project inbox;
    inbox.id = "inbox-bob";
    inbox.name = "Bob & Ann";
    inbox.isShared = inbox.isSharedInbox = true;
    inbox.ownerId = QStringLiteral("bob");
    inbox.memberIds = QStringList{"bob", "ann"};
    inbox.members = QList<SharedProjectMember>{bob, ann};
    inbox.createdAt = inbox.updatedAt = now;
    world.put("mk_users/ann/projects/inbox-bob", inbox.toFirestoreData());
    for (int i = 0; i < 5; ++i) {
        MKTask t = world.task(QStringLiteral("b%1").arg(i),
                              i == 0   ? "Pick up the parcel"
                              : i == 1 ? "Book the table"
                              : i == 2 ? "Bring the ladder"
                              : i == 3 ? "Return the drill"
                                       : "Split the bill",
                              QStringLiteral("inbox-bob"), i);
        // b0 to b2 stay open, b3 and b4 are done.
        t.isCompleted = i >= 3;
        world.put("mk_shared_projects/inbox-bob/tasks/" + t.id, t.toFirestoreData());
    }
    // Shared tasks arrive through the listener after some turns of the event loop. The wait ends
    // at five tasks or after 500 rounds, and then carries on with what has arrived; the logged
    // count tells which it was.
    for (int i = 0; i < 500 && world.store->sharedProjectTasks().value("inbox-bob").size() < 5; ++i)
        settle();
    qInfo("shared inbox tasks: %lld", qlonglong(world.store->sharedProjectTasks().value("inbox-bob").size()));

    ProjectDetailView::Services services;
    services.rows = world.rows();
    {
        // Each view lives in its own block, so it is destroyed before the next one is built and
        // before listening stops.
        ProjectDetailView list(services, QStringLiteral("garden"), QStringLiteral("Garden"));
        list.model().setShowFilterBar(true);
        list.model().setSortMode(TaskSortMode::dueDate);
        // Of the open garden tasks only g0, g2 and g4 carry this priority.
        list.model().setPriorityFilter(TaskPriority::high);
        list.model().setShowCompleted(true);
        shoot(&list, AppearanceMode::medium, {720, 760}, QStringLiteral("project-list"));
        shoot(&list, AppearanceMode::light, {720, 760}, QStringLiteral("project-list"));
    }
    {
        ProjectDetailView box(services, std::nullopt, QStringLiteral("Inbox"));
        setEnvironmentAccountUid(&box, QStringLiteral("ann"));
        shoot(&box, AppearanceMode::medium, {720, 760}, QStringLiteral("inbox"));
        box.model().setSelecting(true);
        // Selects "Call the dentist" and "Reply to Sam", leaving the task between them unselected
        // so both looks appear in one picture.
        box.model().toggleSelected("i0");
        box.model().toggleSelected("i2");
        shoot(&box, AppearanceMode::dark, {720, 760}, QStringLiteral("inbox-selecting"));
    }
    {
        // No project or task was written under this id, which is what makes the view empty.
        ProjectDetailView empty(services, QStringLiteral("nothing"), QStringLiteral("Empty"));
        shoot(&empty, AppearanceMode::light, {720, 600}, QStringLiteral("project-empty"));
        empty.showTab(QStringLiteral("notes"));
        shoot(&empty, AppearanceMode::light, {720, 600}, QStringLiteral("project-notes"));
    }
    world.store->stopListening();
    return 0;
}
