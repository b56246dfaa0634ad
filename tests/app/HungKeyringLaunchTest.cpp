#include "app/KeyringWait.h"
#include "app/MarrowickMacApp.h"
#include "platform/KeyringProbe.h"
#include "platform/SessionSecureStorage.h"
#include "platform/Settings.h"
#include "support/ComponentFakes.h"
#include "support/TempDir.h"
#include "support/TestKeyring.h"
#include "support/UiDriver.h"
#include "testkit/platform/MemorySecureStorage.h"
#include "ui/shell/MacRootView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SplashView.h"
#include "updater/UpdaterService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// A launch on a desktop whose keyring takes every call and answers none (a
// keyring process that is stuck, still listed on the bus): the test kit's
// Secret Service on a private session bus, the whole app in local mode, the
// launch's patience timed by the test.
class HungKeyringLaunchTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QString why;
        if (!keyring.openBus(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(keyring.start(QStringLiteral(MK_SECRET_SERVICE_STANDIN), {QStringLiteral("--hang")}));
        Settings::standard().set(UpdaterService::kLastKnownVersionKey, QStringLiteral("1.0.0"));
    }

    void TearDown() override
    {
        keyring.close();
        TempDirTest::TearDown();
    }

    static SplashView* visibleSplash()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* splash = qobject_cast<SplashView*>(w); splash && splash->isVisible())
                return splash;
        return nullptr;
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
};

// Whether the launch is still finding out if the keyring answers (its
// probe hangs) or trusts the keyring the login session used before (its
// reads hang): until the bound the splash waits quietly, then it says what
// it waits for and offers to go on; going on opens the window over the
// files. A later launch's request meanwhile finds the splash, and is not
// lost.
TEST_F(HungKeyringLaunchTest, AfterABoundTheSplashSaysWhatItWaitsForAndGoesOnWhenAsked)
{
    struct Case {
        const char* name;
        bool remembered;
    };
    for (const Case c : {Case{"the probe hangs", false}, Case{"a remembered keyring hangs", true}}) {
        SCOPED_TRACE(c.name);
        const QString remembered = SessionSecureStorage::defaultRememberedAnswerPath();
        ASSERT_FALSE(remembered.isEmpty());
        QFile::remove(remembered);
        if (c.remembered) {
            QDir().mkpath(QFileInfo(remembered).path());
            QFile file(remembered);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("keyring");
        }
        ManualScheduler patience;
        MarrowickMacApp::Options options{QStringLiteral("1.1.0"), QStringLiteral("7"), path("backend"), {}};
        options.keyringWaitScheduler = &patience;
        auto app = std::make_unique<MarrowickMacApp>(options);
        app->start();
        SplashView* splash = visibleSplash();
        ASSERT_TRUE(splash);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
        UiDriver driver(splash);
        auto* goOn = driver.require<QPushButton>(QStringLiteral("splash_button_goOn"));
        auto* waiting = driver.require<QLabel>(QStringLiteral("splash_text_waiting"));
        ASSERT_TRUE(goOn && waiting);

        patience.advance(KeyringWait::kPatienceMs - 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(goOn->isVisible());
        EXPECT_FALSE(app->mainWindow());
        // A second launch hands over meanwhile: the splash is what it finds.
        app->openUrls({});
        EXPECT_EQ(visibleSplash(), splash);

        patience.advance(1);
        EXPECT_TRUE(waiting->isVisible());
        EXPECT_EQ(waiting->text(), KeyringWait::kWaitingText);
        EXPECT_TRUE(goOn->isVisible());
        EXPECT_EQ(goOn->text(), KeyringWait::kGoOnTitle);
        driver.click(QStringLiteral("splash_button_goOn"));

        ASSERT_TRUE(shows(*app, RootScreen::signIn));
        EXPECT_TRUE(QTest::qWaitFor([] { return visibleSplash() == nullptr; }, 5000));
        // The install id the launch made went to the files.
        EXPECT_FALSE(QDir(dataHome() + QStringLiteral("/Marrowick/secrets"))
                         .entryList(QDir::Files | QDir::NoDotAndDotDot)
                         .isEmpty());
        app.reset();
    }
}

// Never answered.
class SilentProbe final : public KeyringProbe {
public:
    void start() override {}
};

// Closing the splash while the keyring is waited for quits the app: there
// is no process left with no window for a later launch to hand over to. The
// splash the launch itself closes quits nothing.
TEST_F(HungKeyringLaunchTest, ClosingTheSplashWhileWaitingQuitsTheApp)
{
    struct Case {
        const char* name;
        bool finishedFirst;
        int quits;
    };
    for (const Case c : {Case{"closed while waiting", false, 1}, Case{"closed by the launch", true, 0}}) {
        SCOPED_TRACE(c.name);
        SessionSecureStorage::Parts parts;
        parts.probe = std::make_unique<SilentProbe>();
        parts.files = std::make_unique<MemorySecureStorage>();
        parts.keyringOnBus = [] { return true; };
        SessionSecureStorage storage(std::move(parts));
        ASSERT_FALSE(storage.isDecided());
        ManualScheduler patience;
        auto* splash = new SplashView(Qt::blue);
        splash->setAttribute(Qt::WA_DeleteOnClose);
        int quits = 0;
        KeyringWait wait(*splash, storage, patience, [&quits] { ++quits; });
        splash->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
        if (c.finishedFirst)
            wait.finish();
        else
            splash->close();
        EXPECT_EQ(quits, c.quits);
        EXPECT_EQ(visibleSplash(), nullptr);
    }
}

} // namespace
} // namespace mk::test
