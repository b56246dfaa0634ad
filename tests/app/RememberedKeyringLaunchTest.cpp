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

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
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

    // Signs in through the browser from the sign-in screen; the account's id.
    QString signInThroughBrowser(MarrowickMacApp& app, const char* action)
    {
        const qsizetype opened = catcher.urls.size();
        UiDriver(app.mainWindow()).clickNamed(CorvaneProviderButtons::kEmailTitle);
        if (!QTest::qWaitFor([&] { return catcher.urls.size() > opened; }, 10'000))
            return {};
        testkit::BrowserStandIn browser;
        const auto entered = browser.get(catcher.urls.last());
        if (entered.status != 303)
            return {};
        const auto answer = browser.submitSignIn(catcher.urls.last().resolved(entered.location),
                                                 QStringLiteral("ada@example.com"),
                                                 QStringLiteral("a long enough passphrase"), action);
        if (answer.location.scheme() != QLatin1String("marrowick"))
            return {};
        app.openUrls({answer.location.toString(QUrl::FullyEncoded)});
        if (!shows(app, RootScreen::sidebar))
            return {};
        return app.authService().authState().user->uid;
    }

    // The message boxes on the screen that say the keyring stayed locked.
    static int lockedKeyringNotices()
    {
        int count = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->isVisible() && box->text().contains(QLatin1String("keyring stayed locked")))
                ++count;
        return count;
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

// The keyring was locked again and the user dismisses its unlock prompt at
// the relaunch: one prompt in all, the sign-in screen, a sign-in that goes
// through (kept in the files) without another prompt and without a storage
// error, and one notice of what the app did.
TEST_F(RememberedKeyringLaunchTest, ADismissedUnlockPromptIsShownOnceAndTheUserCanStillSignIn)
{
    QString accountId;
    {
        auto app = makeApp();
        app->start();
        ASSERT_TRUE(shows(*app, RootScreen::signIn));
        accountId = signInThroughBrowser(*app, "create_account");
        ASSERT_FALSE(accountId.isEmpty());
    }
    ASSERT_TRUE(keyring.control(QStringLiteral("Lock")));
    ASSERT_TRUE(keyring.control(QStringLiteral("DismissPrompts"), {true}));
    const int promptsBefore = keyring.promptsShown();

    auto app = makeApp();
    app->start();
    ASSERT_TRUE(shows(*app, RootScreen::signIn));
    EXPECT_EQ(keyring.promptsShown() - promptsBefore, 1);
    EXPECT_EQ(signInThroughBrowser(*app, "sign_in"), accountId);
    EXPECT_EQ(keyring.promptsShown() - promptsBefore, 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return lockedKeyringNotices() == 1; }, 10'000));
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible()) {
            EXPECT_FALSE(label->text().contains(QLatin1String("-25"))) << label->text().toStdString();
        }
    }
    EXPECT_EQ(lockedKeyringNotices(), 1);
}

} // namespace
} // namespace mk::test
