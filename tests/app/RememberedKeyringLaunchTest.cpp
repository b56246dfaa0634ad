#include "BrowserCatcher.h"
#include "app/MarrowickMacApp.h"
#include "platform/Settings.h"
#include "session/AuthService.h"
#include "support/BrowserStandIn.h"
#include "support/EventLoopGaps.h"
#include "support/TempDir.h"
#include "support/TestKeyring.h"
#include "support/UiDriver.h"
#include "ui/shell/MacRootView.h"
#include "ui/shell/MainWindow.h"
#include "ui/signin/CorvaneProviderButtons.h"
#include "updater/UpdaterService.h"

#include <QDesktopServices>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Relaunches on a desktop whose keyring the login session already knows,
// while that keyring is slow to wake or shows its unlock prompt: the test
// kit's Secret Service on a private session bus, the whole app in local
// mode over the same files.
class RememberedKeyringLaunchTest : public TempDirTest {
protected:
    static constexpr int kPromptMs = 1500;

    void SetUp() override
    {
        TempDirTest::SetUp();
        QString why;
        if (!keyring.openBus(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(keyring.start(QStringLiteral(MK_SECRET_SERVICE_STANDIN),
                                  {QStringLiteral("--prompt-ms=%1").arg(kPromptMs)}));
        Settings::standard().set(UpdaterService::kLastKnownVersionKey, QStringLiteral("1.0.0"));
        QDesktopServices::setUrlHandler("http", &catcher, "open");
    }

    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler("http");
        keyring.close();
        TempDirTest::TearDown();
    }

    std::unique_ptr<MarrowickMacApp> makeApp()
    {
        return std::make_unique<MarrowickMacApp>(
            MarrowickMacApp::Options{QStringLiteral("1.1.0"), QStringLiteral("7"), path("backend"), {}});
    }

    static bool shows(MarrowickMacApp& app, RootScreen screen)
    {
        return QTest::qWaitFor(
            [&] {
                auto* root = app.mainWindow() ? app.mainWindow()->findChild<MacRootView*>() : nullptr;
                return root && root->currentScreen() == screen;
            },
            30'000);
    }

    test::TestKeyring keyring;
    BrowserCatcher catcher;
};

// However long the keyring takes at a relaunch, the window's event loop
// keeps turning (a timer on it fires at its interval throughout), and the
// launch still ends signed in with the session the keyring holds.
TEST_F(RememberedKeyringLaunchTest, ASlowOrPromptingKeyringNeverStopsTheWindowWhileTheLaunchWaits)
{
    QString accountId;
    {
        auto app = makeApp();
        app->start();
        ASSERT_TRUE(shows(*app, RootScreen::signIn));
        UiDriver(app->mainWindow()).clickNamed(CorvaneProviderButtons::kEmailTitle);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 10'000));
        testkit::BrowserStandIn browser;
        const auto entered = browser.get(catcher.urls.last());
        ASSERT_EQ(entered.status, 303);
        const auto answer = browser.submitSignIn(catcher.urls.last().resolved(entered.location),
                                                 QStringLiteral("ada@example.com"),
                                                 QStringLiteral("a long enough passphrase"), "create_account");
        ASSERT_EQ(answer.location.scheme(), "marrowick");
        app->openUrls({answer.location.toString(QUrl::FullyEncoded)});
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        accountId = app->authService().authState().user->uid;
    }

    struct Case {
        const char* name;
        QString member;
        QVariantList args;
        qint64 atLeastMs;
    };
    const Case cases[] = {
        {"asleep for five seconds", QStringLiteral("Sleep"), {5000}, 4000},
        {"an unlock prompt for every item", QStringLiteral("Lock"), {}, kPromptMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(keyring.control(c.member, c.args));
        EventLoopGaps gaps;
        auto app = makeApp();
        app->start();
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        gaps.stop();
        EXPECT_EQ(app->authService().authState().user->uid, accountId);
        // The keyring did take its time, and the event loop never waited
        // for it.
        EXPECT_GE(gaps.elapsedMs(), c.atLeastMs);
        EXPECT_LT(gaps.longestMs(), 1000) << "the event loop stood still for " << gaps.longestMs() << " ms";
    }
}

} // namespace
} // namespace mk::test
