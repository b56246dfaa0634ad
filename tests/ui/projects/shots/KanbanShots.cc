// Draws the kanban board into PNG files, for looking at: a seeded store over
// the embedded backend, the real widgets on the themed background, one
// picture per appearance, and the light board with a column menu open.
//
//   screenshots kanban <folder>
#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Calendar.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "support/ComponentFakes.h"
#include "support/ScreenShots.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/FakeNotificationCenter.h"
#include "ui/components/ThemedBackground.h"
#include "ui/projects/KanbanBoardView.h"
#include "ui/projects/KanbanColumn.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace mk;

namespace {

QString folder;

// Runs a fixed number of event loop passes, because store updates and layout each post further
// events that one pass may not reach. It does not sleep, so it gives no time to work that waits on
// a timer.
void settle()
{
    for (int i = 0; i < 60; ++i)
        QCoreApplication::processEvents();
}

const char* modeName(AppearanceMode m)
{
    return m == AppearanceMode::dark ? "dark" : m == AppearanceMode::medium ? "medium" : "light";
}

// Owns the backend, the signed-in user and the services a store needs. Members are destroyed in
// reverse order, so the store, declared after the services it points to, goes before them; keep
// that order when adding one.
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
    test::RecordingSheetPresenter sheets;

    World()
    {
        // The access rules are in place before the user signs in and before any record is written.
        cloud.engine()->setRules(AccessRules::all());
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickShots"), QStringLiteral("shots"),
                                              DiagnosticLog::Services{&cloud.clock(), &logSettings, {}, false});
        client = &cloud.signIn(QStringLiteral("ann"));
        auth = std::make_unique<ClientAuthAccess>(*client->auth);
        identity = std::make_unique<DataIdentity>(auth.get(), log.get());
        // Blocks until the identity is resolved, so the store built below starts with a known
        // user.
        QCoro::waitFor(identity->resolve(false));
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

    // Writes through the cloud's admin handle and not through the user's client, and waits until
    // the write is done.
    void put(const QString& path, const docdb::Map& data) { QCoro::waitFor(cloud.admin().document(path).set(data)); }

    void task(const QString& id, const QString& title, const QString& column, qint64 order,
              std::optional<int> dueInDays, bool done = false)
    {
        MKTask t;
        t.id = id;
        t.title = title;
        t.projectId = QStringLiteral("home");
        t.kanbanColumn = column;
        t.sortOrder = order;
        t.isCompleted = done;
        t.createdAt = t.updatedAt = cloud.clock().now();
        if (done)
            t.completedAt = t.createdAt;
        // Counts days from the cloud's clock: -2 is overdue, 0 is today, and no value leaves the
        // task without a due date.
        if (dueInDays)
            t.dueDate = Calendar().adding(CalendarUnit::Day, *dueInDays, cloud.clock().now());
        put("mk_users/ann/tasks/" + id, t.toFirestoreData());
    }
};

} // namespace

int mk::shots::kanban(int argc, char** argv)
{
    // Has to exist before any widget or pixmap. The world is declared after it and so is destroyed
    // first.
    QApplication app(argc, argv);
    // Expects the folder as the first argument after the name and falls back to the current
    // directory.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    World world;
    // Listening starts before the records are written, so they reach the store as live changes,
    // which settle() below lets through.
    world.store->startListening();

    Project home;
    home.id = QStringLiteral("home");
    home.name = QStringLiteral("Home");
    // The same strings are used as the tasks' column below, which is how a card finds its place.
    home.kanbanColumns = {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("done")};
    home.createdAt = home.updatedAt = world.cloud.clock().now();
    world.put("mk_users/ann/projects/home", home.toFirestoreData());
    // Long and with a link, to show how a card wraps its text; it is also two days overdue.
    world.task("t1", "Renew the car insurance before the end of the month, see https://example.com/policy", "todo", 0,
               -2);
    world.task("t2", "Book the plumber", "todo", 1, 1);
    world.task("t3", "Sort the garage shelves", "todo", 2, std::nullopt);
    world.task("t4", "Paint the fence", "inProgress", 0, 0);
    world.task("t5", "Order new curtains", "done", 0, -1, true);
    settle();

    TaskRowServices rows;
    rows.store = world.store.get();
    rows.settings = &world.settings;
    rows.sheets = &world.sheets;
    rows.scheduler = &world.scheduler;
    rows.clock = &world.cloud.clock();

    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::medium, AppearanceMode::light}) {
        // A fresh window per appearance. The layout and board are its children and go with it at
        // the end of the pass.
        QWidget window;
        ThemedBackground::apply(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* board = new KanbanBoardView({rows, nullptr}, QStringLiteral("home"), &window);
        layout->addWidget(board);
        // Set before the window is shown, so the first layout already uses this appearance.
        setEnvironmentAppearanceMode(&window, mode);
        window.resize(1180, 620);
        window.show();
        settle();
        QPixmap picture = window.grab();
        if (mode == AppearanceMode::light) {
            // The menu is its own window; draw it where it would drop down.
            KanbanColumn* todo = board->column(QStringLiteral("todo"));
            QToolButton* button = todo->optionsButton();
            QMenu* menu = todo->optionsMenu();
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
            // Lets the menu lay itself out and paint before it is grabbed.
            settle();
            QPainter p(&picture);
            // The popup was placed in screen coordinates, but the picture starts at the window's
            // corner, so the same point is mapped to the window here.
            p.drawPixmap(button->mapTo(&window, QPoint(0, button->height())), menu->grab());
            // Closed before the window that owns the board goes away. The painter ends with this
            // block, ahead of the save below.
            menu->hide();
        }
        const QString path = QDir(folder).filePath(
            QStringLiteral("kanban-board-%1.png").arg(QLatin1String(modeName(mode))));
        picture.save(path);
        qInfo("%s", qPrintable(path));
    }
    return 0;
}
