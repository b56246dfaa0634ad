// Draws the project screen into PNG files, for looking at: a seeded store
// over the embedded backend, the real widgets, one picture per state.
//
//   project_detail_screenshots <folder>
#include "support/ComponentFakes.h"
#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "store/StoreRules.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/FakeNotificationCenter.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/projects/ProjectDetailModel.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>

using namespace mk;

namespace {

QString folder;

void settle()
{
    for (int i = 0; i < 60; ++i)
        QCoreApplication::processEvents();
}

void save(QWidget* w, const QString& name)
{
    settle();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    w->grab().save(path);
    qInfo("%s", qPrintable(path));
}

const char* modeName(AppearanceMode m)
{
    return m == AppearanceMode::dark ? "dark" : m == AppearanceMode::medium ? "medium" : "light";
}

struct World {
    cloud::testkit::TestCloud cloud;
    cloud::testkit::CloudClient* client = nullptr;
    std::unique_ptr<ClientAuthAccess> auth;
    Settings logSettings;
    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<DataIdentity> identity;
    Settings settings;
    FakeNotificationCenter center;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<FirestoreService> store;
    test::ManualScheduler scheduler;
    DeferredCompletion completion{&scheduler};
    test::RecordingSheetPresenter sheets;

    World()
    {
        cloud.engine()->setRules(StoreRules::all());
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickShots"), QStringLiteral("shots"),
                                              DiagnosticLog::Services{&cloud.clock(), &logSettings, {}, false});
        client = &cloud.signIn(QStringLiteral("ann"));
        auth = std::make_unique<ClientAuthAccess>(*client->auth);
        identity = std::make_unique<DataIdentity>(auth.get(), log.get());
        notifications = std::make_unique<NotificationService>(center, settings, cloud.clock());
        FirestoreService::Services s;
        s.db = client->database.get();
        s.auth = auth.get();
        s.identity = identity.get();
        s.settings = &settings;
        s.clock = &cloud.clock();
        s.log = log.get();
        s.notifications = notifications.get();
        store = std::make_unique<FirestoreService>(s);
    }

    void put(const QString& path, const docdb::Map& data) { QCoro::waitFor(cloud.admin().document(path).set(data)); }

    TaskRowServices rows()
    {
        TaskRowServices r;
        r.store = store.get();
        r.settings = &settings;
        r.completion = &completion;
        r.sheets = &sheets;
        r.scheduler = &scheduler;
        r.clock = &cloud.clock();
        return r;
    }

    MKTask task(const QString& id, const QString& title, std::optional<QString> projectId, qint64 order)
    {
        MKTask t;
        t.id = id;
        t.title = title;
        t.projectId = std::move(projectId);
        t.sortOrder = order;
        t.createdAt = t.updatedAt = cloud.clock().now().addSeconds(order);
        return t;
    }
};

void shoot(QWidget* w, AppearanceMode mode, QSize size, const QString& name)
{
    setEnvironmentAppearanceMode(w, mode);
    w->resize(size);
    w->show();
    save(w, name + QLatin1Char('-') + QLatin1String(modeName(mode)));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    World world;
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
    const char* titles[] = {"Plant tomatoes", "Buy compost", "Fix the fence", "Water the roses", "Prune the apple tree"};
    for (int i = 0; i < 5; ++i) {
        MKTask t = world.task(QStringLiteral("g%1").arg(i), QString::fromLatin1(titles[i]), QStringLiteral("garden"), i);
        t.priority = i % 2 == 0 ? std::optional(TaskPriority::high) : std::optional(TaskPriority::low);
        t.dueDate = now.addSeconds(day * (i - 1));
        world.put("mk_users/ann/tasks/" + t.id, t.toFirestoreData());
    }
    for (int i = 0; i < 2; ++i) {
        MKTask t = world.task(QStringLiteral("gd%1").arg(i), i ? "Order seeds" : "Clean the shed", QStringLiteral("garden"), 10 + i);
        t.isCompleted = true;
        t.completedAt = now.addSeconds(-day * (i + 1));
        world.put("mk_users/ann/tasks/" + t.id, t.toFirestoreData());
    }
    for (int i = 0; i < 3; ++i) {
        MKTask t = world.task(QStringLiteral("i%1").arg(i), i == 0 ? "Call the dentist" : i == 1 ? "Renew passport" : "Reply to Sam",
                              std::nullopt, i);
        world.put("mk_users/ann/tasks/" + t.id, t.toFirestoreData());
    }
    // Bob's shared Inbox with Ann: three open, two done.
    world.put("mk_shared_projects/inbox-bob/meta/info",
              {{"ownerId", "bob"}, {"memberIds", docdb::Array{"bob", "ann"}}, {"memberLimit", 10}});
    Project inbox;
    inbox.id = "inbox-bob";
    inbox.name = "Bob & Ann";
    inbox.isShared = inbox.isSharedInbox = true;
    inbox.ownerId = QStringLiteral("bob");
    inbox.memberIds = QStringList{"bob", "ann"};
    SharedProjectMember bob;
    bob.userId = "bob";
    bob.displayName = "Bob";
    bob.permissions = SharingPermissions::all();
    bob.isOwner = true;
    inbox.members = QList<SharedProjectMember>{bob};
    inbox.createdAt = inbox.updatedAt = now;
    world.put("mk_users/ann/projects/inbox-bob", inbox.toFirestoreData());
    for (int i = 0; i < 5; ++i) {
        MKTask t = world.task(QStringLiteral("b%1").arg(i), i == 0 ? "Pick up the parcel" : i == 1 ? "Book the table" : i == 2 ? "Bring the ladder" : i == 3 ? "Return the drill" : "Split the bill",
                              QStringLiteral("inbox-bob"), i);
        t.isCompleted = i >= 3;
        world.put("mk_shared_projects/inbox-bob/tasks/" + t.id, t.toFirestoreData());
    }
    settle();
    for (int i = 0; i < 50 && world.store->sharedProjectTasks().value("inbox-bob").size() < 5; ++i)
        settle();

    ProjectDetailView::Services services;
    services.rows = world.rows();
    {
        ProjectDetailView list(services, QStringLiteral("garden"), QStringLiteral("Garden"));
        list.model().setShowFilterBar(true);
        list.model().setSortMode(TaskSortMode::dueDate);
        list.model().setPriorityFilter(TaskPriority::high);
        list.model().setShowCompleted(true);
        shoot(&list, AppearanceMode::medium, {720, 760}, QStringLiteral("project-list"));
        shoot(&list, AppearanceMode::light, {720, 760}, QStringLiteral("project-list"));
    }
    {
        ProjectDetailView box(services, std::nullopt, QStringLiteral("Inbox"));
        shoot(&box, AppearanceMode::medium, {720, 760}, QStringLiteral("inbox"));
        box.model().setSelecting(true);
        box.model().toggleSelected("i0");
        box.model().toggleSelected("i2");
        shoot(&box, AppearanceMode::dark, {720, 760}, QStringLiteral("inbox-selecting"));
    }
    {
        ProjectDetailView empty(services, QStringLiteral("nothing"), QStringLiteral("Empty"));
        shoot(&empty, AppearanceMode::light, {720, 600}, QStringLiteral("project-empty"));
        empty.showTab(QStringLiteral("notes"));
        shoot(&empty, AppearanceMode::light, {720, 600}, QStringLiteral("project-notes"));
    }
    world.store->stopListening();
    return 0;
}
