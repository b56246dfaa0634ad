/*
 * Drives the launch coordinator with recording fakes in place of the store, sharing and account,
 * but with a real AuthService whose state the tests set. Control reaches the coordinator in two
 * ways: through the launch task, and through auth state changes, which it follows from its
 * construction on. Both ways end in the same fakes, so the tests tell them apart by the number and
 * order of recorded calls and by one log line. Records that setting up a state leaves behind are
 * cleared before the step under test.
 */
#include "app/LaunchCoordinator.h"
#include "app/MarrowickMacAppDelegate.h"
#include "session/AuthService.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace mk;
using mk::test::UiDriver;

// The store records the same "startListening" for the handler and for the launch task, so this
// line is what shows that the launch task did the kick.
const QString kKickLine = QStringLiteral(
    "info|sync|launch kick: authState already signedIn with no data loaded — starting Firestore listeners");

class LaunchCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The delegate takes the log by reference and the coordinator gets plain pointers to both,
        // so they are built in this order.
        log = test::quietLog(settings);
        delegate = std::make_unique<MarrowickMacAppDelegate>(settings, *log, MarrowickMacAppDelegate::Hooks{});
        LaunchCoordinator::Services s;
        s.auth = &auth;
        s.store = &store;
        s.share = &share;
        s.account = &account;
        s.delegate = delegate.get();
        s.log = log.get();
        // An absent id or token is written as "-", so "context u1 -" means a user id was given
        // without a token.
        s.configureAnalyticsAuthContext = [this](const std::optional<QString>& id,
                                                 const std::optional<QString>& token) {
            analytics << "context " + id.value_or("-") + " " + token.value_or("-");
        };
        s.resetAnalytics = [this] { analytics << "reset"; };
        s.linkDiagnosticUploader = [this] { analytics << "uploader"; };
        coordinator = std::make_unique<LaunchCoordinator>(std::move(s));
    }

    // Lets the started task settle before the caller reads what the fakes recorded.
    void launch()
    {
        coordinator->runLaunchTask();
        UiDriver::settle();
    }

    static AuthState signedIn(const QString& uid = "u1") { return AuthState::signedIn({uid, {}, {}}); }

    // The services are declared ahead of the coordinator that points to them; members are
    // destroyed in reverse order, so they outlive it.
    Settings settings;
    std::unique_ptr<DiagnosticLog> log;
    AuthService auth{AuthService::Services{}};
    test::FakeShellStore store;
    test::RecordingShareService share;
    test::RecordingAccountSession account;
    std::unique_ptr<MarrowickMacAppDelegate> delegate;
    std::unique_ptr<LaunchCoordinator> coordinator;
    QStringList analytics;
};

// Restoring finds no session here, so the listeners, the share lookup and the analytics context
// must all stay untouched.
TEST_F(LaunchCoordinatorTest, LaunchWhileSignedOutLinksAndRestoresThenStops)
{
    launch();
    EXPECT_EQ(delegate->corvaneAccount(), &account);
    EXPECT_EQ(account.authService(), &auth);
    EXPECT_EQ(account.calls, (QStringList{"apply:1", "restore"}));
    EXPECT_EQ(analytics, QStringList{"uploader"});
    EXPECT_TRUE(store.calls.isEmpty());
    EXPECT_EQ(share.lookupEntries, 0);
}

TEST_F(LaunchCoordinatorTest, RestoreThatSignsInWithNothingLoadedKicksTheListeners)
{
    account.session = CorvaneSessionInfo{"cas_abc", "acct_1", {}};
    // The sign-in happens in the middle of the launch task, so the auth handler runs before the
    // task looks at the state itself.
    account.onRestore = [this] { auth.setAuthState(signedIn()); };
    launch();
    // The handler started them first; the launch task starts them again
    // because no data has arrived yet.
    EXPECT_EQ(store.calls, (QStringList{"startListening", "startListening"}));
    EXPECT_EQ(test::logLines(*log).count(kKickLine), 1);
    EXPECT_EQ(share.lookupEntries, 2);
    // The session's account id and token take the place of the published uid: "acct_1 cas_abc",
    // not "u1 -".
    EXPECT_EQ(analytics.last(), "context acct_1 cas_abc");
}

TEST_F(LaunchCoordinatorTest, ReopeningWithDataLoadedWritesContextAgainWithoutKick)
{
    // Signing in already runs the handler, so its calls are cleared to leave only those of the two
    // launches. Data is marked as loaded before them, which is what rules out the kick.
    auth.setAuthState(signedIn());
    store.calls.clear();
    share.lookupEntries = 0;
    analytics.clear();
    store.loaded = true;
    launch();
    launch();
    EXPECT_TRUE(store.calls.isEmpty());
    EXPECT_EQ(test::logLines(*log).count(kKickLine), 0);
    EXPECT_EQ(share.lookupEntries, 2);
    EXPECT_EQ(account.calls.count("restore"), 2);
    EXPECT_EQ(analytics, (QStringList{"uploader", "context u1 -", "uploader", "context u1 -"}));
}

// No launch task runs in this test: the state change alone does the work, and loaded data does not
// hold it back.
TEST_F(LaunchCoordinatorTest, SignInChangeStartsListenersEvenWhenLoadedAndUsesPublishedUid)
{
    store.loaded = true;
    auth.setAuthState(signedIn("acct_9"));
    EXPECT_EQ(store.calls, QStringList{"startListening"});
    EXPECT_EQ(share.lookupEntries, 1);
    EXPECT_EQ(analytics, QStringList{"context acct_9 -"});
    EXPECT_EQ(test::logLines(*log).count(kKickLine), 0);

    // Another signed-in value runs the branch again.
    auth.setAuthState(signedIn("u2"));
    EXPECT_EQ(store.calls.count("startListening"), 2);
    EXPECT_EQ(analytics.last(), "context u2 -");
}

TEST_F(LaunchCoordinatorTest, SignOutStopsListenersAndResetsAnalyticsWithoutAnyWindow)
{
    auth.setAuthState(signedIn());
    store.calls.clear();
    analytics.clear();
    auth.signOut();
    EXPECT_EQ(store.calls, QStringList{"stopListening"});
    EXPECT_EQ(analytics, QStringList{"reset"});
    // The account's calls were not cleared above, so only the last one is compared.
    EXPECT_EQ(account.calls.last(), "apply:1");
}

} // namespace
