/*
 * The ShotWorld constructor builds its parts in the order they need each other, ending with the
 * store, which is given the addresses of the rest. A program sets `folder`, writes documents with
 * put(), builds a widget on rows() and passes it to shoot(). That sets the mode and size, shows
 * the widget and leaves save() to let events settle before it takes the picture.
 */
#pragma once

// What the screenshot programs share: a store over the embedded backend
// with the access rules on, signed in as "ann" and not yet listening, the
// row services for screens, and the functions that draw a widget into a
// PNG file in the folder the program was given.
#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "support/ComponentFakes.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/FakeNotificationCenter.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskRowServices.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QWidget>

namespace mk::test {

// One variable for the whole program, to be set before the first save(); while it is empty,
// pictures go to the working folder.
inline QString folder;

inline void settle()
{
    // Handling one event can post others, such as a layout followed by a repaint, so one pass may
    // not be enough. The fixed count keeps a widget that animates without end from holding the
    // program here.
    for (int i = 0; i < 60; ++i)
        QCoreApplication::processEvents();
}

inline void save(QWidget* w, const QString& name)
{
    settle();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    w->grab().save(path);
    qInfo("%s", qPrintable(path));
}

inline const char* modeName(AppearanceMode m)
{
    return m == AppearanceMode::dark ? "dark" : m == AppearanceMode::medium ? "medium" : "light";
}

// Members are destroyed in reverse order, so the store goes before the services it points to, and
// `cloud`, whose clock and database they use, goes last. Declare a new member below whatever it
// refers to.
struct ShotWorld {
    cloud::testkit::TestCloud cloud;
    // Points at the client signIn() returned by reference; it is not owned here.
    cloud::testkit::CloudClient* client = nullptr;
    std::unique_ptr<ClientAuthAccess> auth;
    Settings logSettings;
    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<DataIdentity> identity;
    Settings settings;
    FakeNotificationCenter center;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<FirestoreService> store;
    ManualScheduler scheduler;
    DeferredCompletion completion{&scheduler};
    RecordingSheetPresenter sheets;

    ShotWorld()
    {
        cloud.engine()->setRules(AccessRules::all());
        // The log has settings of its own, apart from those the store and the rows share.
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

    // Blocks until the write is done, so a screen built after this call finds the document in the
    // backend.
    void put(const QString& path, const docdb::Map& data) { QCoro::waitFor(cloud.admin().document(path).set(data)); }

    // The result holds addresses of this world's members, so a widget that uses it must be gone
    // before the world is.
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
};

inline void shoot(QWidget* w, AppearanceMode mode, QSize size, const QString& name)
{
    setEnvironmentAppearanceMode(w, mode);
    w->resize(size);
    w->show();
    // The mode is part of the file name, so "today" drawn in dark mode becomes "today-dark.png"
    // and does not overwrite the light one.
    save(w, name + QLatin1Char('-') + QLatin1String(modeName(mode)));
}

} // namespace mk::test
