// The day's copy of the task database around the whole application: it
// never holds up the window, and a quit during it ends cleanly with the
// earlier copies kept.
#include "app/BackgroundBackup.h"
#include "app/DatabaseBackups.h"
#include "app/LocalBackend.h"
#include "app/MarrowickMacApp.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Settings.h"
#include "support/TempDir.h"
#include "testkit/cloud/docdb/TestDatabase.h"
#include "ui/shell/MainWindow.h"
#include "updater/UpdaterService.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTest>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace mk;

namespace {

// Holds every copy at its steps until opened, or until the copy is asked
// to stop: a copy as slow as the test wants, without a clock.
struct Gate {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool open = false;
    int steps = 0;

    docdb::Status pass(std::stop_token stop)
    {
        std::unique_lock lock(mutex);
        ++steps;
        changed.notify_all();
        changed.wait(lock, stop, [this] { return open; });
        return std::nullopt;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    int stepsTaken()
    {
        std::lock_guard lock(mutex);
        return steps;
    }
};

class BackgroundBackupTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(identity.listen());
        Settings::standard().set(UpdaterService::kLastKnownVersionKey, QStringLiteral("1.0.0"));
        BackgroundBackup::setStepHook([this](std::stop_token stop) { return gate.pass(stop); });
    }
    void TearDown() override
    {
        gate.release();
        app.reset();
        BackgroundBackup::setStepHook({});
        TempDirTest::TearDown();
    }

    QString data() const { return path(QStringLiteral("backend")); }
    QString backupsFolder() const { return DatabaseBackups(data()).folder(); }

    void startApp()
    {
        app = std::make_unique<MarrowickMacApp>(
            MarrowickMacApp::Options{QStringLiteral("1.1.0"), QStringLiteral("7"), data(), identity.baseUrl()});
        app->start();
        ASSERT_TRUE(app->mainWindow());
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
    }

    Gate gate;
    IdentityServer identity;
    std::unique_ptr<MarrowickMacApp> app;
};

} // namespace

TEST_F(BackgroundBackupTest, TheWindowIsUpBeforeTheDaysFirstCopyHasFinished)
{
    startApp();
    EXPECT_FALSE(DatabaseBackups(data()).newest()) << "the window waited for the copy";

    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DatabaseBackups(data()).newest().has_value(); }, 20'000));
    EXPECT_EQ(DatabaseBackups(data()).newest()->made.toLocalTime().date(), QDate::currentDate());
}

TEST_F(BackgroundBackupTest, AQuitDuringTheCopyEndsWithTheEarlierCopiesKept)
{
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    {
        QDir().mkpath(data());
        docdb::testkit::TestDatabase db(QDir(data()).filePath(LocalBackend::databaseFileName));
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        docdb::FileBackupOptions unhindered;
        ASSERT_FALSE(DatabaseBackups(data()).keep(yesterday, false, unhindered));
    }
    const QString yesterdaysCopy = DatabaseBackups(data()).newest()->file;

    startApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.stepsTaken() > 0; }, 20'000));
    // The copy never gets past its step by itself: the quit has to stop it
    // and wait for its thread.
    app.reset();

    EXPECT_EQ(QDir(backupsFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(yesterdaysCopy).fileName()});
    docdb::testkit::TestDatabase copy(yesterdaysCopy);
    EXPECT_TRUE(copy.stored("items/a"));
}
