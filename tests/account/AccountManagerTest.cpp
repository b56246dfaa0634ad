/*
 * Checks the account manager's state changes, restore, recovery, sign-out and sign-in flows
 * against scripted HTTP answers, fake storage and a fake clock. Requests pass through the
 * fixture's answer(), which looks up the path in a table at that moment, so a test can change an
 * answer between two calls. The manager is built on the first use of manager(), so settings for it
 * must be in place before then. Browser sign-ins stay pending in the fixture until the test hands
 * back a redirect, cancels or lets them time out; afterwards it inspects the result, the stored
 * item, the requests and the log.
 */
#include "AccountTestKit.h"

#include "account/CorvaneAccountManager.h"
#include "account/CorvaneJSON.h"
#include "account/KeychainStorage.h"
#include "platform/Clock.h"
#include "testkit/platform/FakeClock.h"
#include "testkit/platform/FakeHttpClient.h"
#include "testkit/platform/RecordingDesktop.h"

#include "support/WaitUntil.h"
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using mk::CorvaneAccountManager;
using mk::CorvaneError;
using mk::HttpRequest;
using mk::HttpResponse;
using mk::StoredSession;
using mk::test::run;
using State = mk::CorvaneAccountState;

namespace {

// Used for raw access to the storage. It must name the same service that KeychainStorage derives
// for "marrowick", or store() and stored() would look at different items.
const QString kService = QStringLiteral("com.corvane.account.marrowick");
const QUrl kBase(QStringLiteral("https://id.test"));

// The account and email differ from those in session(), so a test can tell a renewed session
// (ca_new) from one that was merely kept (ca_old).
QByteArray casBody(const QString& cas, const std::optional<QString>& refresh, mk::Timestamp expiresAt,
                   const QString& account = QStringLiteral("ca_new"))
{
    nlohmann::json o = {{"ok", true},
                        {"cas", cas.toStdString()},
                        {"expires_at", mk::CorvaneJSON::encodeDate(expiresAt)},
                        {"corvane_account_id", account.toStdString()},
                        {"email", "new@b.c"},
                        {"app_slug", "marrowick"}};
    // Without a refresh token the key is left out altogether, not sent as null.
    if (refresh)
        o["refresh_token"] = refresh->toStdString();
    return mk::CorvaneJSON::serialize(o);
}

// With its defaults this passes the manager's checks. The discovery table changes one argument at
// a time to break a single rule.
QByteArray discovery(const QString& issuer = QStringLiteral("https://id.test"),
                     const QString& authorize = QStringLiteral("https://id.test/authorize"))
{
    return mk::CorvaneJSON::serialize({{"issuer", issuer.toStdString()},
                                       {"authorization_endpoint", authorize.toStdString()},
                                       {"code_challenge_methods_supported", {"S256"}}});
}

class FakeAppleDriver final : public mk::SignInWithAppleDriver {
public:
    explicit FakeAppleDriver(std::optional<CorvaneError> failure) : m_failure(std::move(failure)) {}
    QCoro::Task<AppleAuthorization> authorize(std::optional<mk::WindowAnchor>) override
    {
        // The function is a coroutine, so the exception is kept in the task and reaches the caller
        // when it awaits the result.
        if (m_failure)
            throw *m_failure;
        co_return AppleAuthorization{"apple_code", QStringLiteral("id_token"), "user", {}, {}, {}};
    }

private:
    std::optional<CorvaneError> m_failure;
};

class AccountManagerTest : public ::testing::Test {
protected:
    AccountManagerTest()
    {
        // Installed before a manager exists, so its first request already finds an answer.
        http.setHandler([this](const HttpRequest& r) { return answer(r); });
    }

    // Builds the manager on the first call and returns the same one afterwards. Changing
    // browserTimeout or appleFailure later has no effect on whether and how the services were set
    // up, so set them first. A test that needs other services fills m_manager itself.
    CorvaneAccountManager& manager()
    {
        if (!m_manager) {
            CorvaneAccountManager::Services services{secrets, desktop, clock};
            services.browserTimeout = browserTimeout;
            if (appleFailure)
                services.appleDriverFactory = [this](const mk::CorvaneConfig&) {
                    return std::make_unique<FakeAppleDriver>(*appleFailure);
                };
            m_manager = std::make_unique<CorvaneAccountManager>(mk::test::makeConfig(http, kBase, log.logger()),
                                                                services);
        }
        return *m_manager;
    }

    // Test routes come first, so a test can replace even the discovery document. Other paths get
    // 404, which makes an unexpected call fail visibly. The query is not part of the lookup.
    HttpResponse answer(const HttpRequest& r)
    {
        const QString path = r.url.path();
        if (routes.contains(path))
            return routes.value(path)(r);
        if (path == "/.well-known/openid-configuration")
            return HttpResponse::reply(200, discovery());
        return HttpResponse::reply(404);
    }

    // Writes the item behind the manager's back, as if an earlier run had left it. The manager's
    // state does not change until it reads the item, for example in restore().
    void store(const StoredSession& s)
    {
        secrets.set(kService, "corvane_session", mk::CorvaneJSON::serialize(s.toJson()));
    }
    std::optional<StoredSession> stored()
    {
        return mk::KeychainStorage("marrowick", std::nullopt, secrets).getJSON<StoredSession>("corvane_session");
    }
    // The expiry is relative to the fake clock: session(3600) has an hour left, session(-5) ran
    // out five seconds ago, and session(0) counts as expired too.
    StoredSession session(qint64 secondsLeft, std::optional<QString> refresh = QStringLiteral("rt_1"))
    {
        return StoredSession{
            "cas_old",   refresh,    clock.now().addSeconds(secondsLeft), {{"ca_old"}, "old@b.c", std::nullopt},
            "marrowick", clock.now()};
    }
    int requestsTo(const QString& path) const
    {
        // Adds the comparison itself, which is 1 for a matching path and 0 otherwise.
        int n = 0;
        for (const HttpRequest& r : http.requests())
            n += r.url.path() == path;
        return n;
    }

    // Starts a browser sign-in and waits until the browser is opened.
    QUrl startBrowserSignIn(std::optional<mk::OAuthProviderHint> hint = std::nullopt)
    {
        const qsizetype before = desktop.openedUrls().size();
        // Replaces whatever was pending. A test that still needs the earlier task must move it out
        // first.
        pending.emplace(manager().signIn(std::nullopt, hint, std::nullopt));
        // Also stops when the task ends without opening a page, so an early failure does not use
        // up the whole wait. The caller then gets an empty URL.
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.openedUrls().size() > before || pending->done(); }));
        return desktop.openedUrls().size() > before ? desktop.openedUrls().constLast() : QUrl();
    }
    // Appends the pairs exactly as given, repeated keys included, so that a test can build
    // incomplete or ambiguous redirects.
    static QUrl redirect(const QUrl& authorize, const QList<QPair<QString, QString>>& extra)
    {
        QUrlQuery query;
        for (const auto& [k, v] : extra)
            query.addQueryItem(k, v);
        QUrl url(QStringLiteral("marrowick://auth/callback"));
        url.setQuery(query);
        Q_UNUSED(authorize);
        return url;
    }
    static QString param(const QUrl& url, const QString& key)
    {
        // Fully decoded, so the scopes can be compared as "openid email" with a plain space.
        return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
    }

    mk::FakeClock clock;
    mk::FakeHttpClient http;
    mk::test::FlakySecureStorage secrets;
    mk::RecordingDesktop desktop;
    mk::test::RecordingLogger log;
    std::chrono::milliseconds browserTimeout = std::chrono::seconds(300);
    std::optional<CorvaneError> appleFailure;
    // Answers by URL path, looked up anew for each request.
    QHash<QString, std::function<HttpResponse(const HttpRequest&)>> routes;
    std::optional<mk::test::Started<mk::CorvaneAccount>> pending;
    // Declared last and so destroyed first, while the storage, desktop, clock and HTTP client it
    // was built from still exist.
    std::unique_ptr<CorvaneAccountManager> m_manager;
};

// ---- state and subscriptions ----------------------------------------------

TEST_F(AccountManagerTest, SubscribersHearEveryTransitionObserversOnlyChanges)
{
    QList<State> heard;
    auto subscription = manager().onStateChange([&](const State& s) { heard.append(s); });
    // A subscriber is called with the current state while it subscribes, before anything has
    // changed.
    EXPECT_EQ(heard, QList<State>{State::signedOut()});
    QSignalSpy changed(&manager(), &CorvaneAccountManager::stateChanged);

    // Already signed out, so the state is set to an equal value: the subscriber hears it a second
    // time, but the signal stays silent.
    run(manager().signOut());
    EXPECT_EQ(heard.size(), 2);
    EXPECT_EQ(changed.count(), 0);

    store(session(3600));
    run(manager().restore(true));
    EXPECT_EQ(heard.constLast(), State::signedIn({{"ca_old"}, "old@b.c", std::nullopt}));
    EXPECT_EQ(changed.count(), 1);

    subscription.release();
    // A repeated release must have no effect.
    subscription.release();
    run(manager().signOut());
    // Still the three calls from before: the first state, the repeated sign-out and the signed-in
    // state. The signal, which does not depend on the subscription, goes on to two.
    EXPECT_EQ(heard.size(), 3);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AccountManagerTest, AHandlerMayReleaseItselfAndSubscriptionsOutliveTheManager)
{
    // Optional because the handler already runs inside onStateChange(), before there is a
    // subscription to store. That is why it releases itself on the second call and not on the
    // first.
    std::optional<mk::StateSubscription> self;
    int calls = 0;
    self.emplace(manager().onStateChange([&](const State&) {
        ++calls;
        if (calls == 2)
            self->release();
    }));
    int other = 0;
    mk::StateSubscription dropped = manager().onStateChange([&](const State&) { ++other; });
    int released = 0;
    {
        // Leaving the block destroys the subscription, which releases it. Its count stays at the
        // one call made on subscribing.
        mk::StateSubscription gone = manager().onStateChange([&](const State&) { ++released; });
    }
    run(manager().signOut());
    run(manager().signOut());
    EXPECT_EQ(calls, 2);
    // One call on subscribing and one for each of the two sign-outs. The handler that released
    // itself in the middle of a notification must not cost this one a call.
    EXPECT_EQ(other, 3);
    EXPECT_EQ(released, 1);
    m_manager.reset();
    // The manager is gone by now, so the release must cope without it.
    dropped.release();
}

TEST(AccountStateEquality, ComparesCaseAndPayload)
{
    EXPECT_EQ(State::failed(CorvaneError::networkUnavailable()), State::failed(CorvaneError::networkUnavailable()));
    // The payload counts as well: the same status with and without a code makes two different
    // states.
    EXPECT_NE(State::failed(CorvaneError::serverError(500)), State::failed(CorvaneError::serverError(500, "x")));
    EXPECT_NE(State::signingIn(true), State::signingIn(false));
    EXPECT_EQ(State::signedOut(), State::signedOut());
    EXPECT_NE(State::signedOut(), State::signingIn(true));
}

struct DefinitiveCase {
    const char* name;
    CorvaneError error;
    bool definitive;
};
// GoogleTest finds this function through the argument type and prints the case name instead of the
// bytes of the struct.
void PrintTo(const DefinitiveCase& c, std::ostream* os)
{
    *os << c.name;
}

class DefinitiveAuthFailure : public ::testing::TestWithParam<DefinitiveCase> {};
TEST_P(DefinitiveAuthFailure, Judges)
{
    EXPECT_EQ(CorvaneAccountManager::isDefinitiveAuthFailure(GetParam().error), GetParam().definitive);
}
// A definitive failure means the session cannot be saved. The code must match exactly:
// "Invalid_Grant" does not count, nor does a 401 without a code, so that an unclear answer does
// not throw a session away.
INSTANTIATE_TEST_SUITE_P(
    Table, DefinitiveAuthFailure,
    ::testing::Values(DefinitiveCase{"expired", CorvaneError::sessionExpired(), true},
                      DefinitiveCase{"grant400", CorvaneError::serverError(400, "invalid_grant"), true},
                      DefinitiveCase{"grant401", CorvaneError::serverError(401, "invalid_grant"), true},
                      DefinitiveCase{"grantCase", CorvaneError::serverError(400, "Invalid_Grant"), false},
                      DefinitiveCase{"noCode", CorvaneError::serverError(401), false},
                      DefinitiveCase{"network", CorvaneError::networkUnavailable(), false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(AccountManagerTest, DeprecationNoticesArriveQueuedInOrder)
{
    // Thirty days are left, so the request goes out without a refresh in front of it.
    store(session(86'400 * 30));
    routes["/api/app-data-token"] = [](const HttpRequest&) {
        return HttpResponse::reply(
            200, R"({"ok":true,"app_data_token":"adt","expires_at":"2026-01-01T00:00:00Z"})",
            {{"Corvane-Deprecation", "endpoint; reason=old, client; min-version=1.0.0; reason=soon"}});
    };
    QSignalSpy notices(&manager(), &CorvaneAccountManager::lastDeprecationNoticeChanged);
    mk::test::Started<QString> started(manager().getAppDataToken());
    // The token can be ready before the notices have been delivered, so the two are awaited
    // separately.
    MK_TRY_VERIFY(started.done());
    EXPECT_EQ(started.value(), QStringLiteral("adt"));
    MK_TRY_COMPARE(notices.count(), 2);
    // The header holds two notices, and the property keeps the last one, here the client notice.
    // That one also sets the version policy.
    EXPECT_EQ(manager().lastDeprecationNotice(),
              mk::CorvaneDeprecationNotice::client("1.0.0", std::nullopt, QStringLiteral("soon")));
    ASSERT_TRUE(manager().libVersionPolicy());
    EXPECT_EQ(manager().libVersionPolicy()->minVersion, QStringLiteral("1.0.0"));
    EXPECT_FALSE(manager().libVersionPolicy()->replacement || manager().libVersionPolicy()->expires);

    // The same notices again change nothing observers can see; an endpoint
    // notice alone leaves the policy.
    QSignalSpy policy(&manager(), &CorvaneAccountManager::libVersionPolicyChanged);
    run(manager().getAppDataToken());
    // Gives queued notices a chance to arrive before they are counted: two from the first answer
    // and two from the second make four.
    QTest::qWait(10);
    EXPECT_EQ(notices.count(), 4);
    routes["/api/app-data-token"] = [](const HttpRequest&) {
        return HttpResponse::reply(200, R"({"ok":true,"app_data_token":"adt","expires_at":"2026-01-01T00:00:00Z"})",
                                   {{"Corvane-Deprecation", "endpoint; reason=old"}});
    };
    run(manager().getAppDataToken());
    MK_TRY_COMPARE(notices.count(), 5);
    // The repeated client notice led to an equal policy, and the endpoint notice does not touch
    // it, so there was no change to signal.
    EXPECT_EQ(policy.count(), 0);
    EXPECT_EQ(manager().libVersionPolicy()->minVersion, QStringLiteral("1.0.0"));
}

TEST_F(AccountManagerTest, TheRefreshPersisterNeverOverwritesAnotherSession)
{
    store(session(-10));
    // Holding the answer leaves the refresh in flight while the test changes the storage
    // underneath it.
    http.setHoldAnswers(true);
    routes["/api/app-sessions/refresh"] = [this](const HttpRequest&) {
        return HttpResponse::reply(200, casBody("cas_r", QStringLiteral("rt_r"), clock.now().addSeconds(3600)));
    };
    mk::test::Started<mk::CasResponse> refreshing(manager().authClient().refreshSerialized("rt_1"));
    // The request must be on its way before the stored session is swapped, or the test would not
    // cover the race.
    MK_TRY_COMPARE(http.heldCount(), 1);
    StoredSession other = session(3600, QStringLiteral("rt_other"));
    other.cas = QStringLiteral("cas_other");
    store(other);
    http.releaseHeld();
    refreshing.wait();
    // The answer belongs to rt_1, but storage now holds the session with rt_other, so the renewed
    // tokens must not be written over it.
    EXPECT_EQ(stored()->cas, QStringLiteral("cas_other"));

    // After sign-out there is nothing to write.
    secrets.remove(kService, "corvane_session");
    // Answers are still being held, so this waits at the same point. The item is already gone by
    // then, and the late answer must not bring it back.
    mk::test::Started<mk::CasResponse> again(manager().authClient().refreshSerialized("rt_2"));
    MK_TRY_COMPARE(http.heldCount(), 1);
    http.releaseHeld();
    again.wait();
    EXPECT_FALSE(stored().has_value());
}

// ---- restore, recovery and sign-out -----------------------------------------

enum class Item { Kept, Deleted, Replaced };

// One row of the restore table: what is stored, how the server answers a refresh, and what must be
// left in storage and in the manager's state afterwards.
struct RestoreCase {
    const char* name;
    std::optional<qint64> secondsLeft; // nullopt: undecodable item
    bool refreshToken;
    std::optional<HttpResponse> refreshAnswer; // nullopt: no network
    Item item;
    bool signedIn;
    bool offline;
    const char* account; // returned account id, "" for none
};
void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes its parameter through WithParamInterface, so the ordinary fixture can be reused with all
// its helpers.
class RestoreOutcomes : public AccountManagerTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreOutcomes, Table)
{
    const RestoreCase& c = GetParam();
    if (c.secondsLeft)
        store(session(*c.secondsLeft, c.refreshToken ? std::optional<QString>("rt_1") : std::nullopt));
    else
        secrets.set(kService, "corvane_session", R"({"refreshToken":"rt_1"})");
    routes["/api/app-sessions/refresh"] = [&](const HttpRequest&) {
        // A missing answer in the row becomes a failed lookup, which the manager sees as no
        // network.
        if (!c.refreshAnswer)
            return HttpResponse::failure(mk::HttpErrorKind::HostNotFound, "offline");
        HttpResponse r = *c.refreshAnswer;
        // The body needs an expiry from the fixture's clock, and the table is built without a
        // fixture. A row therefore gives just the status, and the body is filled in here.
        if (r.statusCode == 200)
            r.body = casBody("cas_new", QStringLiteral("rt_2"), clock.now().addSeconds(3600));
        return r;
    };
    const auto result = run(manager().restore(true));
    // Restore does not raise an error in any row, not even when the refresh is refused. The
    // outcome shows in the returned account, the state and the offline flag.
    ASSERT_FALSE(result.error());
    const std::optional<mk::CorvaneAccount> account = *result.value();
    EXPECT_EQ(account ? account->corvaneAccountId.raw : QString(), QString::fromLatin1(c.account));
    EXPECT_EQ(manager().state().isSignedIn(), c.signedIn);
    if (!c.signedIn) {
        EXPECT_TRUE(manager().state().isSignedOut());
    }
    EXPECT_EQ(manager().isOffline(), c.offline);
    // Reads the raw item, because stored() could not tell an undecodable item from a missing one.
    const auto raw = secrets.inner.get(kService, "corvane_session");
    switch (c.item) {
    case Item::Deleted: EXPECT_TRUE(raw.isNotFound()); break;
    case Item::Kept:
        EXPECT_TRUE(raw.isOk());
        // The undecodable item has no token to compare, so its presence is enough.
        if (c.secondsLeft) {
            EXPECT_EQ(stored()->cas, QStringLiteral("cas_old"));
        }
        break;
    case Item::Replaced: EXPECT_EQ(stored()->cas, QStringLiteral("cas_new")); break;
    }
    // A refresh is expected only for a readable session that has expired and has a refresh token.
    // With 3600 seconds left there is no request, nor with 0 seconds and no token.
    EXPECT_EQ(requestsTo("/api/app-sessions/refresh") > 0, c.secondsLeft && *c.secondsLeft <= 0 && c.refreshToken);
}

// A refusal (401 or invalid_grant) deletes the item and signs out. Any other failure keeps the
// item and signs in offline with the stored account, so a server outage does not cost the user the
// session. An undecodable item is left in place, but nobody is signed in.
INSTANTIATE_TEST_SUITE_P(
    Table, RestoreOutcomes,
    ::testing::Values(RestoreCase{"undecodable", std::nullopt, true, {}, Item::Kept, false, false, ""},
                      RestoreCase{"valid", 3600, true, {}, Item::Kept, true, false, "ca_old"},
                      RestoreCase{"expiresNow", 0, false, {}, Item::Deleted, false, false, ""},
                      RestoreCase{"expiredNoRefreshToken", -5, false, {}, Item::Deleted, false, false, ""},
                      RestoreCase{"refreshed", -5, true, HttpResponse::reply(200), Item::Replaced, true, false,
                                  "ca_new"},
                      RestoreCase{"refused401", -5, true, HttpResponse::reply(401), Item::Deleted, false, false, ""},
                      RestoreCase{"invalidGrant", -5, true, HttpResponse::reply(400, R"({"error":"invalid_grant"})"),
                                  Item::Deleted, false, false, ""},
                      RestoreCase{"otherCode", -5, true, HttpResponse::reply(400, R"({"error":"bad_request"})"),
                                  Item::Kept, true, true, "ca_old"},
                      RestoreCase{"serverDown", -5, true, HttpResponse::reply(500), Item::Kept, true, true, "ca_old"},
                      RestoreCase{"noNetwork", -5, true, std::nullopt, Item::Kept, true, true, "ca_old"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(AccountManagerTest, NoItemMeansNoRequestAndNoChange)
{
    EXPECT_FALSE(run(manager().restore(false)).value()->has_value());
    // With nothing stored, restore must not even fetch the discovery document.
    EXPECT_TRUE(http.requests().isEmpty());
    EXPECT_TRUE(manager().state().isSignedOut());
}

TEST_F(AccountManagerTest, ALaterSuccessfulRestoreClearsOffline)
{
    store(session(-5));
    routes["/api/app-sessions/refresh"] = [](const HttpRequest&) { return HttpResponse::reply(503); };
    run(manager().restore(true));
    EXPECT_TRUE(manager().isOffline());
    routes["/api/app-sessions/refresh"] = [this](const HttpRequest&) {
        return HttpResponse::reply(200, casBody("cas_new", QStringLiteral("rt_2"), clock.now().addSeconds(3600)));
    };
    // Created after the first restore, so it counts just the change from offline back to online.
    QSignalSpy offline(&manager(), &CorvaneAccountManager::isOfflineChanged);
    EXPECT_EQ(run(manager().restore(true)).value()->value().corvaneAccountId.raw, QStringLiteral("ca_new"));
    EXPECT_FALSE(manager().isOffline());
    EXPECT_EQ(offline.count(), 1);
}

TEST_F(AccountManagerTest, RecoveryOutcomes)
{
    // No refresh token: dropped and signed out.
    store(session(3600, std::nullopt));
    // False means that the session is over, true that the user stays signed in.
    EXPECT_EQ(run(manager().recoverRejectedSession()).value(), false);
    EXPECT_TRUE(manager().state().isSignedOut());
    EXPECT_FALSE(stored().has_value());

    // A passing failure keeps the state and sets offline.
    store(session(3600));
    // Signs the manager in first, so that the failed recovery has a state to keep.
    run(manager().restore(false));
    routes["/api/app-sessions/refresh"] = [](const HttpRequest&) { return HttpResponse::reply(500); };
    // True although nothing was renewed: a 500 says nothing about the session, so it is kept and
    // marked as offline.
    EXPECT_EQ(run(manager().recoverRejectedSession()).value(), true);
    EXPECT_TRUE(manager().state().isSignedIn());
    EXPECT_TRUE(manager().isOffline());

    // Renewed.
    routes["/api/app-sessions/refresh"] = [this](const HttpRequest&) {
        return HttpResponse::reply(200, casBody("cas_new", QStringLiteral("rt_2"), clock.now().addSeconds(3600)));
    };
    // This step and the next build on what the one before left behind: here rt_1 is still stored,
    // and the refusal below then meets rt_2.
    EXPECT_EQ(run(manager().recoverRejectedSession()).value(), true);
    EXPECT_EQ(manager().state().account()->corvaneAccountId.raw, QStringLiteral("ca_new"));
    EXPECT_FALSE(manager().isOffline());

    // Definitively refused.
    routes["/api/app-sessions/refresh"] = [](const HttpRequest&) {
        return HttpResponse::reply(400, R"({"error":"invalid_grant"})");
    };
    EXPECT_EQ(run(manager().recoverRejectedSession()).value(), false);
    EXPECT_TRUE(manager().state().isSignedOut());
    EXPECT_FALSE(stored().has_value());
}

TEST_F(AccountManagerTest, SignOutRevokesAtBestAndNeverRaises)
{
    store(session(3600));
    routes["/api/sessions/revoke"] = [](const HttpRequest&) {
        return HttpResponse::failure(mk::HttpErrorKind::Timeout, "t");
    };
    run(manager().restore(false));
    const auto done = run(manager().signOut());
    // The revocation timed out, yet signing out still succeeds and clears the local session.
    EXPECT_FALSE(done.error());
    EXPECT_EQ(requestsTo("/api/sessions/revoke"), 1);
    // The request must carry the old token, so it has to be read before the stored item is
    // deleted.
    EXPECT_EQ(http.lastRequest().header("Authorization"), QByteArray("Bearer cas_old"));
    EXPECT_TRUE(http.lastRequest().header("DPoP").has_value());
    EXPECT_TRUE(manager().state().isSignedOut());
    EXPECT_FALSE(stored().has_value());

    http.clearRequests();
    EXPECT_FALSE(run(manager().signOut()).error());
    // The second sign-out finds no session, so there is nothing to revoke and no request.
    EXPECT_TRUE(http.requests().isEmpty());

    EXPECT_EQ(run(manager().getAppDataToken()).corvaneError(), CorvaneError::notSignedIn());
}

// ---- sign in with Apple -------------------------------------------------------

TEST_F(AccountManagerTest, SignInWithAppleStoresTheSessionAndTheNewUserFlag)
{
    appleFailure.reset();
    // Built by hand because manager() installs a fake driver only for a configured failure, and
    // this test needs one that succeeds.
    CorvaneAccountManager::Services services{secrets, desktop, clock};
    services.appleDriverFactory = [](const mk::CorvaneConfig&) {
        return std::make_unique<FakeAppleDriver>(std::nullopt);
    };
    // Filling m_manager makes the later manager() calls return this instance.
    m_manager = std::make_unique<CorvaneAccountManager>(mk::test::makeConfig(http, kBase, log.logger()), services);
    routes["/api/integrations/apple/authcode"] = [](const HttpRequest&) {
        return HttpResponse::reply(200, R"({"ok":true,"corvane_account_id":"ca_a","email":"a@b.c","cas":"cas_a",
            "refresh_token":"rt_a","expires_at":"2030-01-01T00:00:00Z","is_new_user":true})");
    };
    // Records the flag at the moment the signed-in state is announced. It must be set before the
    // state changes, or a subscriber would read an old value.
    QList<bool> flagAtSignedIn;
    auto sub = manager().onStateChange([&](const State& s) {
        if (s.isSignedIn())
            flagAtSignedIn.append(manager().lastAppleSignInIsNewUser().value_or(false));
    });
    const auto done = run(manager().signInWithApple(std::nullopt, std::nullopt));
    EXPECT_EQ(done.value()->corvaneAccountId.raw, QStringLiteral("ca_a"));
    EXPECT_EQ(flagAtSignedIn, QList<bool>{true});
    EXPECT_EQ(stored()->appSlug, QStringLiteral("marrowick"));
    EXPECT_EQ(stored()->refreshToken, QStringLiteral("rt_a"));
    const nlohmann::json body = nlohmann::json::parse(http.lastRequest().body.toStdString());
    EXPECT_EQ(body["authorization_code"], "apple_code");
    EXPECT_EQ(body["identity_token"], "id_token");
    EXPECT_EQ(body["install_id"], "install-1");

    routes["/api/integrations/apple/authcode"] = [](const HttpRequest&) {
        // This answer has a token but no refresh token and no expiry, and it is treated as a
        // failed authorization.
        return HttpResponse::reply(200, R"({"ok":true,"corvane_account_id":"ca_b","email":"b@b.c","cas":"cas_b"})");
    };
    const auto missing = run(manager().signInWithApple(std::nullopt, std::nullopt));
    EXPECT_EQ(missing.corvaneError(), CorvaneError::authorizationFailed("apple_authcode_unavailable"));
    EXPECT_EQ(manager().state(), State::failed(CorvaneError::authorizationFailed("apple_authcode_unavailable")));
    // A failed attempt clears the flag of the one before, while the session stored by that first
    // sign-in stays untouched.
    EXPECT_FALSE(manager().lastAppleSignInIsNewUser().has_value());
    EXPECT_EQ(stored()->cas, QStringLiteral("cas_a"));
}

TEST_F(AccountManagerTest, TheShippedAppleDriverFailsAtOnce)
{
    // No driver factory was set, so the manager's own driver runs and fails before a request is
    // made.
    const auto done = run(manager().signInWithApple(std::nullopt, std::nullopt));
    EXPECT_EQ(done.corvaneError(), CorvaneError::authorizationFailed("siwa_unavailable"));
    EXPECT_EQ(manager().state(), State::failed(CorvaneError::authorizationFailed("siwa_unavailable")));
    EXPECT_TRUE(http.requests().isEmpty());
}

// ---- browser sign-in --------------------------------------------------------

TEST_F(AccountManagerTest, BrowserSignInExchangesTheCodeWithTheVerifier)
{
    routes["/api/app-sessions/exchange"] = [this](const HttpRequest&) {
        return HttpResponse::reply(200, casBody("cas_new", std::nullopt, clock.now().addSeconds(3600)));
    };
    QList<State> heard;
    auto sub = manager().onStateChange([&](const State& s) { heard.append(s); });
    const QUrl opened = startBrowserSignIn(mk::OAuthProviderHint::Google);
    EXPECT_EQ(opened.host(), QStringLiteral("id.test"));
    EXPECT_EQ(param(opened, "client_id"), QStringLiteral("marrowick"));
    EXPECT_EQ(param(opened, "redirect_uri"), QStringLiteral("marrowick://auth/callback"));
    EXPECT_EQ(param(opened, "response_type"), QStringLiteral("code"));
    EXPECT_EQ(param(opened, "scope"), QStringLiteral("openid email"));
    EXPECT_EQ(param(opened, "code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(param(opened, "provider"), QStringLiteral("google"));
    EXPECT_EQ(param(opened, "prompt"), QStringLiteral("select_account"));
    EXPECT_EQ(param(opened, "corvane_app_slug"), QStringLiteral("marrowick"));
    EXPECT_EQ(param(opened, "corvane_client_version"), QStringLiteral("1.4.0"));
    EXPECT_EQ(param(opened, "corvane_lib_version"), QStringLiteral("0.9.2"));
    EXPECT_EQ(param(opened, "state").size(), 43);
    EXPECT_FALSE(param(opened, "nonce").isEmpty());

    EXPECT_TRUE(manager().resume(redirect(opened, {{"code", "the_code"}, {"state", param(opened, "state")}})));
    pending->wait();
    EXPECT_EQ(pending->value()->corvaneAccountId.raw, QStringLiteral("ca_new"));
    // The full sequence, starting with the call made on subscribing. Equality also rules out extra
    // states in between, such as a brief failure.
    EXPECT_EQ(heard, (QList<State>{State::signedOut(), State::signingIn(true),
                                   State::signedIn({{"ca_new"}, "new@b.c", std::nullopt})}));
    const nlohmann::json body = nlohmann::json::parse(http.lastRequest().body.toStdString());
    EXPECT_EQ(body["code"], "the_code");
    // Derives the challenge again from the verifier sent in the exchange. It must equal the one in
    // the opened page, or the server could not link the code to this sign-in.
    EXPECT_EQ(mk::PKCE::fromVerifier(QString::fromStdString(body["code_verifier"])).codeChallenge,
              param(opened, "code_challenge"));
    EXPECT_EQ(body["install_id"], "install-1");
    EXPECT_FALSE(stored()->refreshToken.has_value());
    // Nothing is pending any more, so both a late redirect and a cancel report that they had no
    // sign-in to act on.
    EXPECT_FALSE(manager().resume(opened));
    EXPECT_FALSE(manager().cancelSignIn());
}

TEST_F(AccountManagerTest, OnlyTheExactRedirectWithThePendingStateCompletes)
{
    const QUrl opened = startBrowserSignIn();
    const QString state = param(opened, "state");
    EXPECT_FALSE(param(opened, "provider").size());
    EXPECT_FALSE(manager().resume(redirect(opened, {{"code", "c"}, {"state", "forged"}})));
    EXPECT_FALSE(manager().resume(redirect(opened, {{"code", "c"}})));
    // Two copies of the right state are refused as well, since it would be unclear which one
    // counts.
    EXPECT_FALSE(manager().resume(redirect(opened, {{"code", "c"}, {"state", state}, {"state", state}})));
    EXPECT_FALSE(manager().resume(QUrl("marrowick://auth-callback?code=c&state=" + state)));
    EXPECT_FALSE(manager().resume(QUrl("https://evil.test/auth/callback?code=c&state=" + state)));
    // Three entries for the forged, the missing and the doubled state. The two redirects to
    // another address are turned away without being logged as a mismatch.
    EXPECT_EQ(log.messages().count("oauth_state_mismatch"), 3);
    EXPECT_FALSE(log.everything().contains(state));
    // A refused redirect must not end the sign-in, otherwise a stray URL could abort it. The
    // matching one below still gets through.
    EXPECT_FALSE(pending->done());
    EXPECT_EQ(requestsTo("/api/app-sessions/exchange"), 0);

    EXPECT_TRUE(manager().resume(redirect(opened, {{"error", "access_denied"}, {"state", state}})));
    pending->wait();
    EXPECT_EQ(pending->corvaneError(), CorvaneError::authorizationCancelled());
    EXPECT_EQ(manager().state(), State::failed(CorvaneError::authorizationCancelled()));
}

struct BrowserEndCase {
    const char* name;
    std::function<void(AccountManagerTest&, const QUrl&)> act;
    CorvaneError error;
};

TEST_F(AccountManagerTest, BrowserSignInEndings)
{
    // Cancelled from the app.
    startBrowserSignIn();
    EXPECT_TRUE(manager().cancelSignIn());
    EXPECT_EQ(pending->wait().corvaneError(), CorvaneError::authorizationCancelled());

    // An error other than a cancel, and a redirect without a code.
    QUrl opened = startBrowserSignIn();
    // Only access_denied counts as a cancel; another error code is passed on as the reason for the
    // failure.
    manager().resume(redirect(opened, {{"error", "server_error"}, {"state", param(opened, "state")}}));
    EXPECT_EQ(pending->wait().corvaneError(), CorvaneError::authorizationFailed("server_error"));
    opened = startBrowserSignIn();
    // The state matches, but there is neither a code nor an error, which gives a reason of its
    // own.
    manager().resume(redirect(opened, {{"state", param(opened, "state")}}));
    EXPECT_EQ(pending->wait().corvaneError(), CorvaneError::authorizationFailed("empty_response"));

    // An exchange answer that does not decode.
    routes["/api/app-sessions/exchange"] = [](const HttpRequest&) {
        return HttpResponse::reply(200, R"({"ok":true})");
    };
    opened = startBrowserSignIn();
    manager().resume(redirect(opened, {{"code", "c"}, {"state", param(opened, "state")}}));
    EXPECT_EQ(pending->wait().corvaneError(), CorvaneError::malformedResponse("CasResponse"));
    ASSERT_TRUE(log.find("request_decode_failed"));
    // The log names the type that failed to decode, which tells this apart from a refused
    // exchange.
    EXPECT_EQ(log.find("request_decode_failed")->fields.value("field"), "CasResponse");
    EXPECT_FALSE(stored().has_value());

    // A second sign-in supersedes the first.
    startBrowserSignIn();
    // Moved out because the next start replaces the task in pending, and the first result is still
    // needed.
    auto first = std::move(*pending);
    startBrowserSignIn();
    EXPECT_EQ(first.wait().corvaneError(), CorvaneError::authorizationCancelled());
    // The second sign-in is still waiting for its redirect, so it is cancelled and awaited here
    // and does not outlast the test.
    EXPECT_TRUE(manager().cancelSignIn());
    pending->wait();
}

TEST_F(AccountManagerTest, TheBrowserWaitEndsAfterTheTimeout)
{
    // Must come before the first use of manager(), which copies the value into the services.
    browserTimeout = std::chrono::milliseconds(50);
    startBrowserSignIn();
    // Running out of time looks the same to the caller as a cancel.
    EXPECT_EQ(pending->wait().corvaneError(), CorvaneError::authorizationCancelled());
    // The driver must let go of the abandoned sign-in too, not just fail the task.
    EXPECT_FALSE(manager().oauthDriver().hasSessionInFlight());
}

struct DiscoveryCase {
    const char* name;
    HttpResponse answer;
    const char* reason; // "": a network failure, as any other call's
};
void PrintTo(const DiscoveryCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrowserDiscovery : public AccountManagerTest, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(BrowserDiscovery, RefusesBeforeOpeningTheBrowser)
{
    routes["/.well-known/openid-configuration"] = [](const HttpRequest&) { return GetParam().answer; };
    // Starts the sign-in directly, since startBrowserSignIn() is meant for cases where a page
    // opens.
    pending.emplace(manager().signIn(std::nullopt, std::nullopt, std::nullopt));
    // Looks at the first character of the reason: an empty text selects the network error,
    // anything else becomes an authorization failure with that reason.
    const CorvaneError expected = *GetParam().reason ? CorvaneError::authorizationFailed(GetParam().reason)
                                                     : CorvaneError::networkUnavailable();
    EXPECT_EQ(pending->wait().corvaneError(), expected);
    // The document is checked before the browser opens, so a refused one must not lead the user to
    // a page.
    EXPECT_TRUE(desktop.openedUrls().isEmpty());
    EXPECT_TRUE(log.find("oauth_discovery_failed"));
}

// Each row breaks one requirement: the issuer must match the base address, the authorization
// endpoint must use https, and S256 must be offered. The last three rows cover answers without a
// usable document.
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserDiscovery,
    ::testing::Values(
        DiscoveryCase{"issuerMismatch", HttpResponse::reply(200, discovery("https://other.test")),
                      "discovery_issuer_mismatch"},
        DiscoveryCase{"plainHttpEndpoint",
                      HttpResponse::reply(200, discovery("https://id.test", "http://id.test/authorize")),
                      "discovery_insecure_endpoint"},
        DiscoveryCase{
            "noS256",
            HttpResponse::reply(200, R"({"issuer":"https://id.test","authorization_endpoint":"https://id.test/a",
                          "code_challenge_methods_supported":["plain"]})"),
            "discovery_no_s256"},
        DiscoveryCase{"notJson", HttpResponse::reply(200, "<html>"), "discovery_empty"},
        DiscoveryCase{"status", HttpResponse::reply(503), "discovery_status_503"},
        DiscoveryCase{"unreachable", HttpResponse::failure(mk::HttpErrorKind::HostNotFound, "x"), ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(AccountManagerTest, TheDPoPOperationsUseTheDeviceKey)
{
    ASSERT_TRUE(manager().dpopThumbprint().has_value());
    // A SHA-256 thumbprint has 32 bytes, which make 43 characters in base64url without padding.
    EXPECT_EQ(manager().dpopThumbprint()->size(), 43);
    const auto proof = manager().generateDPoPProof(QUrl("https://id.test/api/account/consents"), "POST",
                                                   QStringLiteral("cas_x"));
    ASSERT_TRUE(proof.has_value());
    // A compact JWT has a header, a payload and a signature, separated by two dots.
    EXPECT_EQ(proof->count('.'), 2);
}

TEST_F(AccountManagerTest, AConfigurationWithoutInstallIdTakesTheKeptOne)
{
    mk::CorvaneConfig config = mk::test::makeConfig(http, kBase, {}, std::nullopt);
    // Built locally because manager() uses a configuration that already has an install id.
    CorvaneAccountManager m(config, {secrets, desktop, clock});
    ASSERT_TRUE(m.config().installID.has_value());
    // The id in the configuration must be the one in storage, so that a later start with the same
    // storage can find it again.
    EXPECT_EQ(secrets.inner.get(kService, "corvane_install_id").value, m.config().installID->toUtf8());
}

} // namespace
