#include "app/MarrowickMacApp.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Counts the times the GUI thread's event loop runs (a wake of its
// dispatcher) while armed. Start-up runs before the app's event loop does:
// any run in it is a nested loop, which carries out deletes and timers that
// Qt queued in the middle of showing the window.
class EventLoopEntries {
public:
    EventLoopEntries()
    {
        m_watch = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                   [this] { m_count += m_armed ? 1 : 0; });
    }
    ~EventLoopEntries() { QObject::disconnect(m_watch); }
    void arm() { m_armed = true; }
    void disarm() { m_armed = false; }
    int count() const { return m_count; }

private:
    QMetaObject::Connection m_watch;
    bool m_armed = false;
    int m_count = 0;
};

// The whole application started over a login session that remembers a
// keyring from earlier, on a bus that has none now (nor a notification
// server): what the crash at launch needed.
class LaunchReentryTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QString why;
        if (!bus.start(&why))
            GTEST_SKIP() << why.toStdString();
        // Each test runs in its own process, before anything opened the
        // session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("KDE_SESSION_VERSION", "5");
        ASSERT_TRUE(QDir().mkpath(runtimeDir() + QStringLiteral("/Marrowick")));
        QFile remembered(runtimeDir() + QStringLiteral("/Marrowick/keyring"));
        ASSERT_TRUE(remembered.open(QIODevice::WriteOnly));
        remembered.write("keyring");
    }

    PrivateBus bus;
};

TEST_F(LaunchReentryTest, NothingRunsTheEventLoopWhileTheMainWindowShows)
{
    EventLoopEntries entries;
    auto app = std::make_unique<MarrowickMacApp>(
        MarrowickMacApp::Options{QStringLiteral("1.1.0"), QStringLiteral("7"), path(QStringLiteral("backend")), {}});
    entries.arm();
    app->start();
    entries.disarm();
    EXPECT_EQ(entries.count(), 0);
    ASSERT_TRUE(app->mainWindow());
    EXPECT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));

    // Shown again after closing, as the tray and a second launch do.
    app->mainWindow()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->mainWindow(); }, 5000));
    entries.arm();
    app->showMainWindow();
    entries.disarm();
    EXPECT_EQ(entries.count(), 0);
    EXPECT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
}

} // namespace
} // namespace mk::test
