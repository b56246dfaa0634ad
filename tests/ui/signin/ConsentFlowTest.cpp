/*
 * Plays two launches of the app against one backend and one disk, to see what a quit leaves
 * behind. The fixture owns what survives a launch, and launch and rootFor build what does not: the
 * session and the window over it. The first run signs in and stops at the consent screen; the
 * second restores the session and goes on from there.
 */
#include "session/ConsentService.h"
#include "session/SessionWorld.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacRootView.h"
#include "ui/signin/ConsentConfirmView.h"

namespace mk::test {
namespace {

// A new account from the native sign-in (a scripted driver: this desktop
// has none) passes the consent screen in the root view; quitting before
// Continue brings the screen back at the next launch.
class ConsentFlowTest : public ::testing::Test {
protected:
    // The driver is scripted to hand back an authorization code that the backend has just issued
    // for a new address, so the account has no consent on record.
    std::unique_ptr<AppRun> launch()
    {
        return std::make_unique<AppRun>(backend, disk, [this](CorvaneAccountSession::Services& s) {
            s.appleDriverFactory = [this](const CorvaneConfig&) {
                auto driver = std::make_unique<ScriptedAppleDriver>();
                const QString code = backend.identity.accounts().issueAppleAuthCode("newcomer@example.com");
                driver->answer = [code] {
                    return SignInWithAppleDriver::AppleAuthorization{code, {}, "apple-1", {}, {}, {}};
                };
                return driver;
            };
        });
    }

    std::unique_ptr<MacRootView> rootFor(AppRun& app)
    {
        auto root = std::make_unique<MacRootView>(
            ShellServices{app.authService.get(), app.session.get(), &store, &nav, &disk.settings, app.log.get()});
        root->resize(720, 640);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        return root;
    }

    Backend backend;
    AppRun::Disk disk;
    FakeShellStore store;
    MacNavModel nav;
};

TEST_F(ConsentFlowTest, NewNativeAccountConfirmsOnceAndAnUnfinishedOneComesBack)
{
    {
        auto app = launch();
        auto root = rootFor(*app);
        ASSERT_TRUE(spinUntil([&] { return root->currentScreen() == RootScreen::signIn; }));
        UiDriver(root.get()).clickNamed("Sign in with Apple");
        ASSERT_TRUE(spinUntil([&] { return root->currentScreen() == RootScreen::consent; }));
        EXPECT_TRUE(ConsentService::pendingConfirmCaId(disk.settings).has_value());
        // Quit here, before Continue.
    }
    auto app = launch();
    auto root = rootFor(*app);
    // The second run signs in from what the disk holds; nobody clicks a sign-in button here.
    EXPECT_TRUE(await(app->session->restoreOnLaunch()));
    ASSERT_TRUE(spinUntil([&] { return root->currentScreen() == RootScreen::consent; }));
    UiDriver(root.get()).clickNamed(ConsentConfirmView::kContinue);
    ASSERT_TRUE(spinUntil([&] { return root->currentScreen() == RootScreen::sidebar; }));
    EXPECT_FALSE(ConsentService::pendingConfirmCaId(disk.settings).has_value());
    // Both runs share the backend, so this counts across them. Confirming once leaves 2 entries,
    // and the abandoned run must not have added its own.
    EXPECT_EQ(backend.identity.appRoutes().consents().size(), 2);
}

} // namespace
} // namespace mk::test
