/*
 * Drives the account session through sign-in, restore, sign-out and account deletion, and checks
 * that everything which should follow it does. An AppRun plays one launch of the app, while the
 * Disk handed to it outlives it, so a second AppRun on the same Disk finds the session and
 * settings the first one left. A typical test signs in, waits with waitSignedIn until AuthService
 * has a user, acts, and then compares the session, AuthService, the data identity, the disk, the
 * server and the log. Calls that need the browser are started first and finished by
 * completeBrowser.
 */
#include "SessionWorld.h"

#include "account/KeychainStorage.h"
#include "cloud/docdb/DocumentReference.h"
#include "session/ConsentService.h"

#include <algorithm>

namespace mk::test {
namespace {

using Mirror = CorvaneAccountSession::FirebaseMirrorState;

// GoogleTest builds a new fixture for each test, so accounts, secrets and settings never pass from
// one test to the next. The AppRun objects are locals of the tests and are destroyed before both
// members.
class AccountSessionTest : public ::testing::Test {
protected:
    Backend backend;
    // What survives a launch: secrets hold the session, settings hold the marker of an unfinished
    // consent. Passing the same disk to a second AppRun is how a test plays a restart.
    AppRun::Disk disk;
};

// Reads the disk's secrets through a storage of its own instead of asking the session, so it tells
// what a next launch would find, whatever the running app has in memory. The slug has to be the
// one the app stores under; with another, each check for a missing session would pass for the
// wrong reason.
bool storedSessionExists(AppRun::Disk& disk)
{
    KeychainStorage storage(CorvaneAccountSession::kAppSlug, std::nullopt, disk.secrets);
    return storage.getData(KeychainStorage::Keys::session).has_value();
}

TEST_F(AccountSessionTest, BrowserSignInMirrorsIntoTheHostedDatabaseAndTheUsersOwnTree)
{
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    EXPECT_EQ(QUrlQuery(app.lastAuthorizeUrl).queryItemValue("provider"), "email");
    // The nullopt is the older uid: the server named none, so the effective data uid checked below
    // is the account id itself.
    EXPECT_EQ(app.session->firebaseMirrorState(), Mirror::signedIn(backend.accountId, std::nullopt, "marrowick"));
    // AuthService follows the database client's user, so it is given time to catch up before its
    // uid and the identity are read.
    ASSERT_TRUE(app.waitSignedIn());
    EXPECT_EQ(app.authService->authState().user->uid, backend.accountId);
    EXPECT_EQ(app.identity->effectiveDataUid(), backend.accountId);
    EXPECT_EQ(app.identity->email(), Backend::email);
    EXPECT_FALSE(app.session->isAuthorizing());
    EXPECT_EQ(app.session->lastErrorMessage(), std::nullopt);

    const auto session = app.session->currentSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->cas.startsWith("cas_"));
    EXPECT_EQ(session->accountID, backend.accountId);

    // The rules accept the user's own tree and refuse another one.
    const auto own = await(app.database->document("mk_users/" + backend.accountId + "/tasks/t1")
                               .set(docdb::Map{{"title", docdb::Value(QStringLiteral("Buy milk"))}}));
    // A write gives back an optional error, so an empty result is the success.
    EXPECT_FALSE(own.has_value()) << own->message.toStdString();
    const auto other = await(app.database->document("mk_users/someone_else/tasks/t1")
                                 .set(docdb::Map{{"title", docdb::Value(QStringLiteral("x"))}}));
    ASSERT_TRUE(other.has_value());

    // The begin line is matched by its prefix because more text follows the provider. The count of
    // exactly 1 also catches an attempt that is begun twice.
    const QStringList lines = app.logLines();
    // The log's redaction masks the transport name; the provider stays.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const QString& l) { return l.startsWith("info|auth|signInWithBrowser begin provider=email "); }),
              1);
    EXPECT_TRUE(lines.contains("info|auth|signInWithBrowser ok"));
    EXPECT_TRUE(lines.contains("info|mirror|Firestore custom-token mirror signed in (project=marrowick)"));
}

TEST_F(AccountSessionTest, LegacyAccountsResolveToTheirOlderTree)
{
    // Set before the sign-in, because the older uid reaches the app in the answer to the mint. The
    // account id stays the same; what changes is the tree the data is read from, here legacy_42.
    backend.identity.appRoutes().setLegacyUid(backend.accountId, "legacy_42");
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    EXPECT_EQ(app.session->firebaseMirrorState(), Mirror::signedIn(backend.accountId, "legacy_42", "marrowick"));
    EXPECT_EQ(app.identity->effectiveDataUid(), "legacy_42");
}

TEST_F(AccountSessionTest, CancelledInTheBrowserIsNoError)
{
    AppRun app(backend, disk);
    // Started lets the sign-in run while the test plays the browser's part. Awaiting the call
    // right here would hang, since it can't finish before completeBrowser has answered it.
    Started<bool> started(app.session->signInWithBrowser(std::nullopt));
    ASSERT_TRUE(app.completeBrowser("cancel"));
    started.wait();
    // A cancel and a failure both end in false. What tells them apart is the error message, which
    // has to stay empty here.
    EXPECT_EQ(started.value(), false);
    EXPECT_EQ(app.session->lastErrorMessage(), std::nullopt);
    EXPECT_FALSE(app.session->lastErrorWasNetwork());
    EXPECT_FALSE(app.session->isAuthorizing());
    EXPECT_TRUE(app.logLines().contains("info|auth|signInWithBrowser cancelled by user"));
}

TEST_F(AccountSessionTest, LosingTheNetworkIsReportedAsSuch)
{
    AppRun app(backend, disk);
    // Only the exchange is cut, so the browser step still succeeds and the failure comes late,
    // after the user has already agreed.
    app.http.cutPaths << "/api/app-sessions/exchange";
    Started<bool> started(app.session->signInWithBrowser(OAuthProviderHint::Google));
    ASSERT_TRUE(app.completeBrowser());
    started.wait();
    EXPECT_EQ(started.value(), false);
    EXPECT_TRUE(app.session->lastErrorWasNetwork());
    EXPECT_TRUE(app.session->lastErrorMessage().has_value());
    EXPECT_TRUE(app.logLines().filter("error|auth|signInWithBrowser CorvaneError").size() == 1);
}

// Discovery is the first call, so an offline machine meets it first: the
// screen must learn that the network is gone, not see a raw code.
TEST_F(AccountSessionTest, AnUnreachableIssuerIsANetworkFailure)
{
    // The third argument changes the session's services for this run. Each endpoint now points at
    // a loopback port where no server is expected, so the connection fails without leaving the
    // machine.
    AppRun app(backend, disk, [](CorvaneAccountSession::Services& s) {
        s.endpoints = SessionEndpoints::allAt(QUrl("http://127.0.0.1:9"));
    });
    EXPECT_FALSE(await(app.session->signInWithBrowser(OAuthProviderHint::Google)));
    EXPECT_TRUE(app.session->lastErrorWasNetwork());
    EXPECT_NE(app.session->lastErrorMessage(), "Sign-in failed: discovery_unreachable");
    EXPECT_FALSE(app.session->isAuthorizing());
}

TEST_F(AccountSessionTest, WithoutAWindowNothingStarts)
{
    AppRun app(backend, disk);
    // Both ways to sign in need a window to appear over. The browser way reports its absence as a
    // sentence, the native way as the code no_anchor in its outcome, and the last check shows that
    // no page was opened by either.
    app.hasWindow = false;
    EXPECT_FALSE(await(app.session->signInWithBrowser(OAuthProviderHint::Email)));
    EXPECT_EQ(app.session->lastErrorMessage(), "Couldn't find a presentation anchor.");
    EXPECT_TRUE(app.logLines().contains("error|auth|signInWithBrowser aborted: no presentation anchor"));
    EXPECT_EQ(await(app.session->signInWithApple()), CorvaneAccountSession::AppleSignInOutcome::failed("no_anchor"));
    EXPECT_TRUE(app.desktop.openedUrls().isEmpty());
}

TEST_F(AccountSessionTest, ARestoreWhoseMintFoundNoNetworkMintsAgainOnceItIsBack)
{
    {
        // The block ends this run before the next one is built, so the second has nothing but the
        // disk to start from.
        AppRun first(backend, disk);
        ASSERT_TRUE(first.signIn());
    }
    // Short retry delays, 20 ms with a maximum of 80 ms, let three failed attempts fit into the
    // wait below.
    AppRun second(backend, disk, [](CorvaneAccountSession::Services& s) {
        s.mirrorRetryDelay = std::chrono::milliseconds(20);
        s.mirrorRetryMaxDelay = std::chrono::milliseconds(80);
    });
    // Cuts the mint alone. The restore still answers true, because the stored session is good;
    // just the sign-in to the database is outstanding, which is why the mirror says failed and
    // AuthService is not signed in.
    second.http.cutPaths << QStringLiteral("/api/account/firebase-mirror/marrowick");
    EXPECT_TRUE(await(second.session->restoreOnLaunch()));
    EXPECT_EQ(second.session->firebaseMirrorState().kind, Mirror::Kind::failed);
    EXPECT_FALSE(second.authService->authState().isSignedIn());
    // Tries more than once while the network stays away.
    EXPECT_TRUE(spinUntil([&] { return second.logLines().filter("Firestore mirror sign-in failed").size() >= 3; }));
    // From here nothing in the test asks for the mirror again, so a sign-in can come only from the
    // session's own retry.
    second.http.cutPaths.clear();
    EXPECT_TRUE(second.waitSignedIn()) << "nothing tried again once the network was back";
    // Polled as well, so the test doesn't depend on whether AuthService or the mirror state turns
    // first.
    EXPECT_TRUE(spinUntil([&] { return second.session->firebaseMirrorState().kind == Mirror::Kind::signedIn; }));
}

TEST_F(AccountSessionTest, ALaterLaunchRestoresMintsAgainAndShowsTheToastBriefly)
{
    {
        AppRun first(backend, disk);
        ASSERT_TRUE(first.signIn());
    }
    AppRun second(backend, disk);
    EXPECT_TRUE(await(second.session->restoreOnLaunch()));
    EXPECT_EQ(second.session->firebaseMirrorState().kind, Mirror::Kind::signedIn);
    EXPECT_TRUE(second.waitSignedIn());
    EXPECT_FALSE(second.session->needsConsentConfirm());
    // The flag is raised by the restore and falls again by itself. The 5 seconds below are the
    // longest the test waits for that, not the time the toast is shown.
    EXPECT_TRUE(second.session->didJustRestore());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second.session->didJustRestore(); }, 5'000));
    EXPECT_TRUE(second.desktop.openedUrls().isEmpty());
}

TEST_F(AccountSessionTest, RestoreCarriesAnUnfinishedConsentOnlyForTheSameAccount)
{
    {
        AppRun first(backend, disk);
        ASSERT_TRUE(first.signIn());
    }
    // The marker is what an earlier launch left in the settings; raised says whether the restore
    // must ask for the consent again.
    struct Case {
        const char* name;
        QString marker;
        bool raised;
    };
    // For an id such as ca_0190ab the first marker becomes "  ca_0190AB ": the prefix is put back
    // in lower case, the rest stays upper, and spaces surround it. It must still count as the same
    // account, so neither case nor outer spaces may matter.
    const Case cases[] = {
        {"same account, upper case", "  " + backend.accountId.toUpper().replace("CA_", "ca_") + " ", true},
        {"another account", "ca_0190a0b1-0000-7000-8000-000000000001", false},
        {"no marker", QString(), false},
    };
    for (const Case& c : cases) {
        // The cases share one disk, so the key is set or removed each time; otherwise the marker
        // of the case before would still be there.
        if (c.marker.isEmpty())
            disk.settings.remove(ConsentService::kPendingConfirmKey);
        else
            disk.settings.set(ConsentService::kPendingConfirmKey, SettingValue(c.marker));
        AppRun run(backend, disk);
        EXPECT_TRUE(await(run.session->restoreOnLaunch())) << c.name;
        EXPECT_EQ(run.session->needsConsentConfirm(), c.raised) << c.name;
    }
}

// Runs what is queued on this thread, a few rounds deep.
void drainEvents()
{
    // A handler may queue further events while it runs, so one pass isn't enough. The rounds don't
    // wait for anything: a timer due later or an answer still on its way is not covered.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
}

TEST_F(AccountSessionTest, NeitherARestoreNorALostClientUserShowsASignedInUserAsSignedOut)
{
    {
        AppRun first(backend, disk);
        ASSERT_TRUE(first.signIn());
    }
    AppRun app(backend, disk);
    // Records each change as it is signalled, so a signed-out state that lasts for a moment is
    // caught too. Reading authState() afterwards would miss it, and the connection has to be made
    // before the restore starts.
    QList<AuthState::Kind> seen;
    QObject::connect(app.authService.get(), &AuthService::authStateChanged,
                     [&seen](const AuthState& state) { seen << state.kind; });

    // A launch: the client starts without a user while the stored session is
    // restored; the screen waits on the splash rather than offering sign-in.
    EXPECT_TRUE(await(app.session->restoreOnLaunch()));
    ASSERT_TRUE(app.waitSignedIn());
    // Exactly one entry: no signedOut on the way, and no second signedIn.
    EXPECT_EQ(seen, QList<AuthState::Kind>{AuthState::Kind::signedIn});

    // The client drops its user on its own (a refused token refresh, say):
    // the account is still signed in, so the client is signed in again.
    seen.clear();
    // Signs out the database client beneath AuthService and leaves the account session alone. That
    // difference decides whether the user is brought back, as here, or stays out, as after the
    // session's own signOut below.
    app.auth->signOut();
    ASSERT_TRUE(spinUntil([&] { return app.auth->currentUser().has_value(); }));
    drainEvents();
    EXPECT_TRUE(app.authService->authState().isSignedIn());
    EXPECT_FALSE(seen.contains(AuthState::Kind::signedOut));

    // A real sign-out ends it.
    await(app.session->signOut());
    EXPECT_EQ(app.authService->authState().kind, AuthState::Kind::signedOut);
    // Gives a queued attempt to sign in again the chance to run, so the check after it would
    // notice one.
    drainEvents();
    EXPECT_EQ(app.authService->authState().kind, AuthState::Kind::signedOut) << "and nothing brings it back";
}

TEST_F(AccountSessionTest, NoStoredSessionRestoresNothing)
{
    AppRun app(backend, disk);
    // False is no failure here. The mirror stays idle rather than failed, since no mint was tried.
    EXPECT_FALSE(await(app.session->restoreOnLaunch()));
    EXPECT_EQ(app.session->firebaseMirrorState(), Mirror::idle());
    EXPECT_FALSE(app.session->didJustRestore());
}

TEST_F(AccountSessionTest, SignOutRevokesForgetsAndSignsOutOfTheDatabase)
{
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    ASSERT_TRUE(app.waitSignedIn());
    // Copied now, because currentSession() is empty after the sign-out and the server must still
    // be asked about this very token.
    const QString cas = app.session->currentSession()->cas;
    // Leaves an unfinished consent both on the disk and in memory, so the checks below prove that
    // sign-out clears them, not that they were never set.
    disk.settings.set(ConsentService::kPendingConfirmKey, SettingValue(backend.accountId));
    app.session->setNeedsConsentConfirm(true);

    await(app.session->signOut());
    // Asks the server's own records: forgetting the token on this side would leave it usable for
    // whoever holds a copy.
    EXPECT_FALSE(backend.identity.accounts().isLiveSessionToken(cas));
    EXPECT_FALSE(storedSessionExists(disk));
    EXPECT_EQ(app.authService->authState(), AuthState::signedOut());
    EXPECT_EQ(app.identity->effectiveDataUid(), std::nullopt);
    EXPECT_EQ(app.session->firebaseMirrorState(), Mirror::idle());
    EXPECT_EQ(app.session->corvaneAccountUID(), std::nullopt);
    EXPECT_FALSE(disk.settings.contains(ConsentService::kPendingConfirmKey));
    EXPECT_FALSE(app.session->needsConsentConfirm());
    EXPECT_EQ(app.session->currentSession(), std::nullopt);
}

TEST_F(AccountSessionTest, SignOutWithTheServerGoneStillEndsLocally)
{
    auto backendGone = std::make_unique<Backend>();
    AppRun::Disk localDisk;
    {
        AppRun app(*backendGone, localDisk);
        ASSERT_TRUE(app.signIn());
        ASSERT_TRUE(app.waitSignedIn());
        // The server still answers, but refuses the revoke with a 503. The user must end up signed
        // out all the same, with the stored session gone, or the next launch would restore an
        // account they had left.
        app.backend.identity.respondNext("/api/sessions/revoke", 503, "{}");
        await(app.session->signOut());
        EXPECT_EQ(app.authService->authState(), AuthState::signedOut());
        EXPECT_EQ(app.session->firebaseMirrorState(), Mirror::idle());
        EXPECT_FALSE(storedSessionExists(localDisk));
    }
}

TEST_F(AccountSessionTest, DeletingTheAccountAlsoEndsTheAccountSession)
{
    {
        AppRun app(backend, disk);
        ASSERT_TRUE(app.signIn());
        ASSERT_TRUE(app.waitSignedIn());
        const QString tree = "mk_users/" + backend.accountId;
        ASSERT_FALSE(await(
            app.database->document(tree + "/tasks/t1").set(docdb::Map{{"title", docdb::Value(QStringLiteral("a"))}})));
        ASSERT_FALSE(await(app.database->document(tree + "/profile/settings")
                               .set(docdb::Map{{"displayName", docdb::Value(QStringLiteral("Ada"))}})));
        // This entry lies outside the user's tree and points back to the account, so deleting the
        // tree alone would leave it behind.
        ASSERT_FALSE(await(backend.cloud.admin()
                               .document("mk_user_emails/ada@example.com")
                               .set(docdb::Map{{"userId", docdb::Value(backend.accountId)}})));
        // Belongs to somebody else and has to survive; a deletion that reaches too far would show
        // here.
        ASSERT_FALSE(await(backend.cloud.admin()
                               .document("mk_users/someone_else/tasks/t9")
                               .set(docdb::Map{{"title", docdb::Value(QStringLiteral("keep"))}})));
        const QString cas = app.session->currentSession()->cas;

        EXPECT_TRUE(await(app.authService->deleteAccount()));
        EXPECT_EQ(app.authService->authState(), AuthState::signedOut());
        EXPECT_FALSE(app.authService->isLoading());
        EXPECT_EQ(app.identity->effectiveDataUid(), std::nullopt);
        EXPECT_FALSE(storedSessionExists(disk));
        EXPECT_FALSE(backend.identity.accounts().isLiveSessionToken(cas));
        // Read through the admin side, because the app has no signed-in user any more to read them
        // with.
        for (const QString& path : QStringList{tree + "/tasks/t1", tree + "/profile/settings",
                                               QStringLiteral("mk_user_emails/ada@example.com")})
            EXPECT_FALSE(await(backend.cloud.admin().document(path).get())->exists()) << path.toStdString();
        EXPECT_TRUE(await(backend.cloud.admin().document("mk_users/someone_else/tasks/t9").get())->exists());
    }
    // The next launch finds nothing to restore: no silent sign-in into a
    // fresh, empty account.
    AppRun next(backend, disk);
    EXPECT_FALSE(await(next.session->restoreOnLaunch()));
    EXPECT_FALSE(next.authService->authState().isSignedIn());
}

TEST_F(AccountSessionTest, AFailedDeletionKeepsTheUserSignedIn)
{
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    ASSERT_TRUE(app.waitSignedIn());
    // Replaces the backend's delete function with one that fails, after the sign-in so that
    // nothing else is disturbed. The account session may not end before the deletion has
    // succeeded: the user stays signed in, sees the message and can try again.
    backend.cloud.functionsServer().registerHandler(AuthService::kDeleteFunction,
                                                    [](functions::CallContext) -> QCoro::Task<functions::CallResult> {
                                                        co_return docdb::Error::unavailable(QStringLiteral("down"));
                                                    });
    EXPECT_FALSE(await(app.authService->deleteAccount()));
    EXPECT_TRUE(app.authService->authState().isSignedIn());
    EXPECT_EQ(app.authService->errorMessage(), AuthService::kDeleteFailedMessage);
    EXPECT_FALSE(app.authService->isLoading());
    EXPECT_TRUE(storedSessionExists(disk));
}

TEST_F(AccountSessionTest, NobodySignedInCannotDelete)
{
    AppRun app(backend, disk);
    // Turned down before anything begins, so there is neither a message to show nor a loading flag
    // left standing.
    EXPECT_FALSE(await(app.authService->deleteAccount()));
    EXPECT_EQ(app.authService->errorMessage(), std::nullopt);
    EXPECT_FALSE(app.authService->isLoading());
}

TEST(AuthServiceTest, UnconfiguredIsSignedOutAndSameUidIsNoChange)
{
    DataIdentity identity;
    // Only the identity is given and the other services are null. The service must start signed
    // out like this, and signOut() at the end has to work without them too.
    AuthService service(AuthService::Services{nullptr, nullptr, &identity, nullptr});
    EXPECT_EQ(service.authState(), AuthState::signedOut());
    int changes = 0;
    QObject::connect(&service, &AuthService::authStateChanged, [&] { ++changes; });
    service.setAuthState(AuthState::signedIn({"u1", QStringLiteral("a@x.org"), {}}));
    // The same uid u1 with another address and a name. The signal follows the uid, so the two
    // calls make one change; the count is read before signOut(), which changes the state again.
    service.setAuthState(AuthState::signedIn({"u1", QStringLiteral("b@x.org"), QStringLiteral("B")}));
    EXPECT_EQ(changes, 1);
    service.signOut();
    EXPECT_EQ(service.authState(), AuthState::signedOut());
    EXPECT_FALSE(service.isLoading());
}

} // namespace
} // namespace mk::test
