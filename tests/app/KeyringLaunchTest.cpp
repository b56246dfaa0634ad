#include "app/MarrowickMacApp.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Settings.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "ui/shell/MainWindow.h"
#include "updater/UpdaterService.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace mk;

// A launch on a desktop whose keyring takes three seconds to wake (a
// suspend, a fingerprint login): the test kit's Secret Service on a private
// session bus.
class KeyringLaunchTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QString why;
        if (!bus.start(&why))
            GTEST_SKIP() << why.toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        keyring.setProgram(QStringLiteral(MK_SECRET_SERVICE_STANDIN));
        keyring.setArguments({QStringLiteral("--answer-delay-ms=3000")});
        keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring.start();
        ASSERT_TRUE(keyring.waitForStarted(5000));
        while (!keyring.canReadLine() && keyring.waitForReadyRead(10000)) {}
        ASSERT_EQ(keyring.readLine().trimmed(), "ready");
        ASSERT_TRUE(identity.listen());
        Settings::standard().set(UpdaterService::kLastKnownVersionKey, QStringLiteral("1.0.0"));
    }

    void TearDown() override
    {
        app.reset();
        keyring.kill();
        keyring.waitForFinished(5000);
        // The keyring library's bus connection ends the process when its
        // bus goes; this one goes with the test.
        std::signal(SIGTERM, SIG_IGN);
        bus.stop();
        TempDirTest::TearDown();
    }

    static QWidget* visibleSplash()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("root_splash"))
                return w;
        return nullptr;
    }

    test::PrivateBus bus;
    QProcess keyring;
    IdentityServer identity;
    std::unique_ptr<MarrowickMacApp> app;
};

// Nothing reads the sign-in before the keyring answers: meanwhile the splash
// is on the screen, then the main window comes, and the app's secrets went
// to the keyring, none to the files.
TEST_F(KeyringLaunchTest, TheLaunchWaitsForASlowKeyringWithTheSplashShown)
{
    app = std::make_unique<MarrowickMacApp>(MarrowickMacApp::Options{
        QStringLiteral("1.1.0"), QStringLiteral("7"), path(QStringLiteral("backend")), identity.baseUrl()});
    app->start();
    EXPECT_FALSE(app->mainWindow());
    QWidget* splash = visibleSplash();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(splash));

    ASSERT_TRUE(QTest::qWaitFor([&] { return app->mainWindow() != nullptr; }, 30'000));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
    EXPECT_TRUE(QTest::qWaitFor([] { return visibleSplash() == nullptr; }, 5000));
    const QStringList inFiles =
        QDir(dataHome() + QStringLiteral("/Marrowick/secrets")).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_TRUE(inFiles.isEmpty()) << inFiles.join(QLatin1Char(' ')).toStdString();
}

} // namespace
