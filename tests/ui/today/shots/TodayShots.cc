// Draws the Today screen's states that are hard to reach by hand into PNG
// files, for looking at: a seeded store over the embedded backend, the real
// widgets, one picture per state and appearance.
//
//   screenshots today <folder>
#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/MKNote.h"
#include "platform/Calendar.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "support/ComponentFakes.h"
#include "support/ScreenShots.h"
#include "support/TimeZonePin.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/FakeNotificationCenter.h"
#include "ui/components/DatePickerButton.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/FreshLaunchToast.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskRow.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/SearchView.h"
#include "ui/today/TodayExplainerSheet.h"
#include "ui/today/TodayModel.h"
#include "ui/today/TodayStore.h"
#include "ui/today/TodayView.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace mk;

namespace {

// Set by today() before the first picture is saved; every picture lands directly in this folder.
QString folder;

// Runs a fixed number of passes, so that events posted by one pass get their turn in a later one.
// It does not wait: with nothing pending a pass returns at once, so anything that needs real time,
// such as a fade, needs a timed loop instead.
void settle()
{
    for (int i = 0; i < 60; ++i)
        QCoreApplication::processEvents();
}

// Settles first, so that layouts and repaints caused by the caller's last changes are done before
// the widget is grabbed. A picture of the same name is overwritten.
void save(QWidget* w, const QString& name)
{
    settle();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    w->grab().save(path);
    qInfo("%s", qPrintable(path));
}

// Counts days from 14 January 2026: day(-2) is the start of the 12th, day(10) the start of the
// 24th, day(0, 12) noon on the 14th. The result is dereferenced unchecked, so the fields must name
// a real date; the offsets used here all stay inside January.
Timestamp day(int offset, int hour = 0)
{
    return *Calendar().date({.year = 2026, .month = 1, .day = 14 + offset, .hour = hour});
}

// The backend, the services over it and the fakes the widgets need, wired together once. The order
// of the members matters: each is declared after those it points to, so on destruction the store
// goes before the notifications, identity, log and cloud it was given.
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

    // Builds from the bottom up, because each service takes pointers to earlier ones: the clock is
    // set before the log is made, and the sign-in comes before the auth access that wraps it.
    World()
    {
        cloud.engine()->setRules(AccessRules::all());
        // Noon on the day that offset 0 stands for, so a seeded task with offset 0 is due today
        // and one with -2 is two days late.
        cloud.clock().set(day(0, 12));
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

    // Writes through the backend's admin side and blocks until the write has finished, so the data
    // is in place when the caller goes on.
    void put(const QString& path, const docdb::Map& data) { QCoro::waitFor(cloud.admin().document(path).set(data)); }

    // Without an offset the task has no due date at all. With one it is due at the start of that
    // day, and a time of day is added by the caller through dueTime.
    MKTask task(const QString& id, const QString& title, std::optional<int> offset, qint64 order)
    {
        MKTask t;
        t.id = id;
        t.title = title;
        t.createdAt = cloud.clock().now();
        t.updatedAt = t.createdAt;
        t.sortOrder = order;
        if (offset)
            t.dueDate = day(*offset);
        return t;
    }

    // Fills the account signed in by the constructor, hence the paths under mk_users/ann. The nine
    // tasks spread over the cases the screen tells apart: one overdue, three due today, three due
    // 1, 3 and 10 days ahead, and two without a date.
    void seed()
    {
        // Tasks t1 and t7 point to this project by its id.
        Project work;
        work.id = QStringLiteral("work");
        work.name = QStringLiteral("Work");
        work.color = QStringLiteral("orange");
        work.createdAt = work.updatedAt = cloud.clock().now();
        put(QStringLiteral("mk_users/ann/projects/work"), work.toFirestoreData());

        QList<MKTask> tasks;
        MKTask overdue = task("t1", "Send the quarterly report", -2, 1);
        overdue.priority = TaskPriority::high;
        overdue.projectId = QStringLiteral("work");
        tasks << overdue;
        MKTask link = task("t2", "Read https://www.example.com/docs/guide before the call", 0, 2);
        link.dueTime = QStringLiteral("09:30");
        tasks << link;
        MKTask subtasks = task("t3", "Pack for the trip", 0, 3);
        subtasks.priority = TaskPriority::medium;
        // The list has to be set before the loop below can append through it.
        subtasks.subtasks = QList<SubTask>{};
        for (int i = 0; i < 3; ++i) {
            SubTask st;
            st.id = QStringLiteral("s%1").arg(i);
            st.title = QStringLiteral("Item %1").arg(i);
            // Items 0 and 1 are done and item 2 is open, so the row has a progress of two out of
            // three to show.
            st.isCompleted = i < 2;
            subtasks.subtasks->append(st);
        }
        tasks << subtasks;
        // The title carries tags and an ampersand, so the picture shows how a row draws markup
        // characters.
        MKTask badges = task("t4", "Plan the <b>team</b> offsite & dinner", 0, 4);
        badges.priority = TaskPriority::low;
        badges.assigneeNames = QMap<QString, QString>{{"u1", "Olga"}, {"u2", "Ben"}};
        tasks << badges;
        MKTask repeat = task("t5", "Water the plants", 1, 5);
        RecurringRule rule;
        rule.frequency = RecurringFrequency::weekly;
        rule.interval = 1;
        repeat.recurringRule = rule;
        tasks << repeat;
        tasks << task("t6", "Call the plumber", 3, 6);
        MKTask far = task("t7", "Renew the passport", 10, 7);
        far.projectId = QStringLiteral("work");
        tasks << far;
        tasks << task("t8", "Buy a new lamp", std::nullopt, 8);
        tasks << task("t9", "Sort the photo albums", std::nullopt, 9);
        for (const MKTask& t : tasks)
            put(QStringLiteral("mk_users/ann/tasks/") + t.id, t.toFirestoreData());

        MKNote note;
        note.id = QStringLiteral("n1");
        note.title = QStringLiteral("Trip packing list");
        note.body = QStringLiteral("Passport, chargers, the plants need water twice a week.");
        note.createdAt = note.updatedAt = cloud.clock().now();
        put(QStringLiteral("mk_users/ann/notes/n1"), note.toFirestoreData());
    }

    // Hands out pointers to this world's own members, so every widget built from them must be gone
    // before the world is. All views share the one completion and scheduler.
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

    // Makes and shows a fresh view over the shared store and settings. The settings outlive it, so
    // a value changed for one picture still holds in the next view unless it is put back. The
    // random source returns a constant, which makes the pictures repeatable.
    std::unique_ptr<TodayView> view(AppearanceMode mode, int messageIndex = 13)
    {
        TodayView::Services s;
        s.store = FirestoreTodayStore::over(*store);
        s.settings = &settings;
        s.rows = rows();
        s.random = [messageIndex] { return messageIndex; };
        auto v = std::make_unique<TodayView>(s);
        setEnvironmentAppearanceMode(v.get(), mode);
        v->resize(900, 760);
        v->show();
        settle();
        return v;
    }
};

// The suffix of the picture names; a mode that is neither dark nor medium counts as light.
const char* modeName(AppearanceMode m)
{
    return m == AppearanceMode::dark ? "dark" : m == AppearanceMode::medium ? "medium" : "light";
}

} // namespace

int mk::shots::today(int argc, char** argv)
{
    QTemporaryDir state;
    // Set before the application object exists, so that state files looked up through this
    // variable go to a temporary folder that disappears with the function.
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    QApplication app(argc, argv);
    // Read after the application is built, because QApplication takes the options it knows out of
    // argc and argv. Without an argument the current folder is used.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    // Pinned before the world is built, since its constructor already works out a date.
    test::TimeZonePin zone(QStringLiteral("Europe/Berlin"));

    World world;
    world.seed();
    // Listening starts once the seed is complete, and the settling lets the first results arrive
    // before a view is made.
    world.store->startListening();
    settle();
    // Brings the tasks due after today into the pictures; it stays on until the zero screen turns
    // it off.
    world.settings.set(todayKeys::includeUpcoming, true);

    // Three pictures per appearance, each round on a new view, so no typed text or scroll position
    // carries over.
    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark, AppearanceMode::light}) {
        auto v = world.view(mode);
        save(v.get(), QStringLiteral("today-sections-%1").arg(modeName(mode)));
        // A line being typed: its chips and the project picker show above
        // the field.
        v->inputBar()->field()->setFocus();
        v->inputBar()->field()->setText(QStringLiteral("Call Bob tomorrow #Pro"));
        save(v.get(), QStringLiteral("today-typing-%1").arg(modeName(mode)));
        // The save above has already run the layout with the typed text in place, so the maximum
        // read here is the end of the list as it now stands.
        v->list()->verticalScrollBar()->setValue(v->list()->verticalScrollBar()->maximum());
        save(v.get(), QStringLiteral("today-typing-end-%1").arg(modeName(mode)));
    }

    {
        // One view serves this whole block, so the expansion and the filter are taken back before
        // the next picture.
        auto v = world.view(AppearanceMode::medium);
        if (TaskRow* row = v->list()->rowFor(QStringLiteral("t3"))) {
            row->setExpanded(true);
            save(v.get(), QStringLiteral("today-expanded-row"));
            row->setExpanded(false);
        }
        v->model().setShowFilterBar(true);
        // Only t1 is seeded with high priority.
        v->model().setPriorityFilterRaw(QStringLiteral("high"));
        save(v.get(), QStringLiteral("today-filter-active"));
        v->model().clearFilters();

        v->model().setViewMode(QStringLiteral("inbox"));
        save(v.get(), QStringLiteral("inbox-sections"));

        v->model().setViewMode(QStringLiteral("today"));
        // Completed one after another in this order without an undo in between, so t4 is the
        // latest entry and two more lie behind it.
        for (const char* id : {"t2", "t3", "t4"})
            for (const MKTask& t : world.store->tasks())
                if (t.id == QLatin1String(id))
                    world.store->completeTaskWithUndo(t);
        save(v.get(), QStringLiteral("today-undo-two-more"));

        if (TaskRow* row = v->list()->rowFor(QStringLiteral("t1"))) {
            // The presenter records the sheet that the click opens. The picture is skipped when
            // nothing was recorded or the last sheet is already gone.
            row->dateButton()->click();
            settle();
            if (!world.sheets.sheets.isEmpty() && world.sheets.sheets.last())
                save(world.sheets.sheets.last(), QStringLiteral("date-sheet"));
        }
    }

    {
        world.settings.set(todayKeys::includeUpcoming, false);
        // No seeded project has this id. The filter is put back below because the settings are
        // shared with the later views, while the upcoming tasks stay off from here on.
        world.settings.set(todayKeys::projectFilter, QStringLiteral("nothing"));
        auto v = world.view(AppearanceMode::medium, 13);
        save(v.get(), QStringLiteral("today-zero-screen"));
        world.settings.set(todayKeys::projectFilter, todayKeys::allProjects);
    }

    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::light}) {
        auto v = world.view(mode);
        auto* search = new SearchView(world.rows(), v.get());
        // The search view is a child of the screen; the flag makes it a window of its own, to be
        // sized and grabbed alone. Changing the flag hides a widget, so it comes before show().
        search->setWindowFlag(Qt::Window);
        setEnvironmentAppearanceMode(search, mode);
        search->resize(560, 640);
        search->show();
        // These letters occur in the titles of t4 and t5 and in the note's body, so there are both
        // tasks and a note to find.
        search->field()->setText(QStringLiteral("pla"));
        save(search, QStringLiteral("search-%1").arg(modeName(mode)));
        delete search;

        // The undated task is made for the explainer only and never put into the store.
        TodayTaskVisibilityExplainer e = *v->model().makeTaskVisibilityExplainer(world.task("x", "x", std::nullopt, 0));
        auto* sheet = new TodayExplainerSheet(e, {}, v.get());
        sheet->setWindowFlag(Qt::Window);
        setEnvironmentAppearanceMode(sheet, mode);
        sheet->resize(460, 560);
        sheet->show();
        save(sheet, QStringLiteral("explainer-%1").arg(modeName(mode)));
        delete sheet;
    }

    {
        QWidget host;
        host.resize(520, 120);
        // Stands in for the launch state: the toast's first function reads it and the second
        // clears it.
        bool restored = true;
        auto* toast = new FreshLaunchToast({[&] { return restored; }, [&] { restored = false; }}, &world.scheduler,
                                           &host);
        toast->resize(toast->sizeHint());
        // Centred, 14 pixels above the lower edge: a toast of 300 by 40 in the host of 520 by 120
        // goes to x 110, y 66.
        toast->move((host.width() - toast->width()) / 2, host.height() - toast->height() - 14);
        QPalette p = host.palette();
        p.setColor(QPalette::Window, QColor(0x1E, 0x3A, 0x6B));
        host.setPalette(p);
        host.setAutoFillBackground(true);
        host.show();
        // The fade-in runs on the event loop's clock.
        QElapsedTimer fade;
        fade.start();
        // Turns the event loop for 400 ms of real time; settle() alone could be through its passes
        // while the toast is still nearly transparent.
        while (fade.elapsed() < 400)
            QCoreApplication::processEvents();
        save(&host, QStringLiteral("launch-toast"));
    }

    // Ends the listeners while the backend they hang on still exists.
    world.store->stopListening();
    return 0;
}
