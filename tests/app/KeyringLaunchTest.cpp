#include "app/MarrowickMacApp.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Settings.h"
#include "support/TempDir.h"
#include "support/TestKeyring.h"
#include "ui/shell/MainWindow.h"
#include "updater/UpdaterService.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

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
        if (!keyring.openBus(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(
            keyring.start(QStringLiteral(MK_SECRET_SERVICE_STANDIN), {QStringLiteral("--answer-delay-ms=3000")}));
        ASSERT_TRUE(identity.listen());
        Settings::standard().set(UpdaterService::kLastKnownVersionKey, QStringLiteral("1.0.0"));
    }

    void TearDown() override
    {
        app.reset();
        keyring.close();
        TempDirTest::TearDown();
    }

    static QWidget* visibleSplash()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("root_splash"))
                return w;
        return nullptr;
    }

    test::TestKeyring keyring;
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
