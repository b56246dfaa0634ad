/*
 * Checks the account client's HTTP behaviour against a fake HTTP client and a fake clock: request
 * contents, the mapping of answers to errors, and the refreshing of sessions. The fixture plays
 * the app's part, handing its stored session to the client and taking rotated sessions back
 * through callbacks. Tests either queue single answers in order or install a handler that answers
 * by path, then run a call and inspect both its outcome and the recorded requests. Tests that
 * build their own client lose the fixture's callbacks unless they set them again.
 */
#include "AccountTestKit.h"

#include "account/AuthClient.h"
#include "account/AuthClientBodies.h"
#include "account/CorvaneJSON.h"
#include "account/DPoPSigner.h"
#include "platform/Clock.h"
#include "testkit/platform/FakeClock.h"
#include "testkit/platform/FakeHttpClient.h"

#include "support/WaitUntil.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using mk::AuthClient;
using mk::CorvaneError;
using mk::HttpRequest;
using mk::HttpResponse;
using mk::test::run;

namespace {

// With no refresh token the key is left out altogether, not written as null, which is how a server
// answer without rotation is played.
QByteArray casBody(const QString& cas, const std::optional<QString>& refresh, mk::Timestamp expiresAt)
{
    nlohmann::json o = {{"ok", true},
                        {"cas", cas.toStdString()},
                        {"expires_at", mk::CorvaneJSON::encodeDate(expiresAt)},
                        {"corvane_account_id", "ca_1"},
                        {"email", "a@b.c"},
                        {"app_slug", "marrowick"}};
    if (refresh)
        o["refresh_token"] = refresh->toStdString();
    return mk::CorvaneJSON::serialize(o);
}

QByteArray appDataBody()
{
    return R"({"ok":true,"app_data_token":"adt_1","expires_at":"2026-01-01T01:00:00Z"})";
}

std::set<std::string> keys(const QByteArray& body)
{
    std::set<std::string> out;
    // Kept in a named variable because items() only refers to the JSON object; iterating over a
    // temporary would leave the loop with a dangling reference.
    const nlohmann::json parsed = nlohmann::json::parse(body.toStdString());
    for (const auto& [key, value] : parsed.items())
        out.insert(key);
    return out;
}

// The identity address's own path, which every request goes below.
const QString kBasePath = QStringLiteral("/base/path");

// Holds the fakes, the client under test and the app-side session state that the client's
// callbacks read and change.
class AuthClientTest : public ::testing::Test {
protected:
    AuthClientTest()
    {
        // The signer comes first, since makeClient passes its raw pointer to the client.
        signer = mk::DPoPSigner::create(&secrets, clock);
        makeClient(mk::test::makeConfig(http, QUrl("https://id.test/base/path/"), log.logger()));
    }

    // Replaces the client with one that has no throttle and is wired to the fixture. The callbacks
    // capture this and look at stored when called, so a test can change the session after the
    // client is built.
    void makeClient(mk::CorvaneConfig config)
    {
        client = std::make_unique<AuthClient>(std::move(config), signer.get(), nullptr, clock);
        client->onDeprecationNotice = [this](const QList<mk::CorvaneDeprecationNotice>& n) { notices += n; };
        client->currentSessionProvider = [this] { return stored; };
        client->onSessionRefreshed = [this](const QString& spent, const mk::CasResponse& r) {
            persisted.append({spent, r});
            // Updates the session only if it still holds the token that was spent, so an answer
            // for an older token cannot overwrite a newer session. With rt_1 stored and rt_1
            // spent, stored moves on to rt_2; the call is recorded in persisted either way.
            if (stored && stored->refreshToken == spent) {
                stored->cas = r.cas;
                stored->refreshToken = r.refreshToken;
                stored->expiresAt = r.expiresAt;
            }
        };
    }

    // The expiry is counted from the fake clock, so a negative number of seconds gives a session
    // that has already expired.
    void storeSession(qint64 secondsLeft, std::optional<QString> refresh = QStringLiteral("rt_1"))
    {
        stored = mk::StoredSession{
            "cas_old",   refresh,    clock.now().addSeconds(secondsLeft), {{"ca_1"}, "a@b.c", std::nullopt},
            "marrowick", clock.now()};
    }

    QList<HttpRequest> requestsTo(const QString& path) const
    {
        QList<HttpRequest> out;
        // Compares the whole path, base path included, so a request sent beside the base address
        // is not counted.
        for (const HttpRequest& r : http.requests())
            if (r.url.path() == kBasePath + path)
                out.append(r);
        return out;
    }

    // Answers refreshes with a new session and the data-token route by `dataToken`.
    void serve(std::function<HttpResponse(const HttpRequest&)> dataToken)
    {
        // Each refresh is answered with cas_new and rt_2, valid for 30 days. That lies well beyond
        // the two-day limit for refreshing early, so the new session does not set off another
        // refresh. Any other path, revoke included, goes to dataToken.
        http.setHandler([this, dataToken](const HttpRequest& r) {
            if (r.url.path() == kBasePath + "/api/app-sessions/refresh")
                return HttpResponse::reply(
                    200, casBody("cas_new", QStringLiteral("rt_2"), clock.now().addSeconds(86'400 * 30)));
            return dataToken(r);
        });
    }

    mk::FakeClock clock;
    mk::FakeHttpClient http;
    mk::MemorySecureStorage secrets;
    mk::test::RecordingLogger log;
    // Members are destroyed in reverse order, so keeping signer above client means the client goes
    // first and never holds a pointer to a destroyed signer.
    std::unique_ptr<mk::DPoPSigner> signer;
    std::unique_ptr<AuthClient> client;
    std::optional<mk::StoredSession> stored;
    QList<mk::CorvaneDeprecationNotice> notices;
    QList<std::pair<QString, mk::CasResponse>> persisted;
};

TEST_F(AuthClientTest, RevokeCarriesBearerAndProofButNoBody)
{
    // The answer says ok is false, yet the revoke must still end without an error: the 200 status
    // is enough.
    http.enqueueReply(200, R"({"ok":false})");
    EXPECT_FALSE(run(client->revokeSession("cas_abc")).error());
    const HttpRequest& r = http.lastRequest();
    EXPECT_EQ(r.method, "POST");
    // Below the identity address's own path, not in place of it.
    EXPECT_EQ(r.url, QUrl("https://id.test/base/path/api/sessions/revoke"));
    EXPECT_EQ(r.timeoutMs, 60'000);
    EXPECT_TRUE(r.body.isEmpty());
    // Asserted rather than expected, because the loop below indexes the headers. The loop also
    // fixes their order.
    ASSERT_EQ(r.headers.size(), 7);
    const QList<QByteArray> names{"Content-Type",           "Accept",        "User-Agent", "Corvane-Lib-Version",
                                  "Corvane-Client-Version", "Authorization", "DPoP"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(r.headers[i].name, names[i]);
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(r.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(r.header("User-Agent"), QByteArray("CorvaneAccount/0.9.2 (1.4.0)"));
    EXPECT_EQ(r.header("Corvane-Lib-Version"), QByteArray("0.9.2"));
    EXPECT_EQ(r.header("Corvane-Client-Version"), QByteArray("1.4.0"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer cas_abc"));
    // A DPoP proof is a compact JWT, whose three parts are joined by two dots.
    EXPECT_EQ(r.header("DPoP")->count('.'), 2);
}

TEST_F(AuthClientTest, RefreshAndBodiesCarryExactlyTheirKeys)
{
    // A changed copy of the running configuration: the version now has spaces and brackets, which
    // must reach the User-Agent and the JSON body unaltered.
    mk::CorvaneConfig config = client->config();
    config.clientVersion = QStringLiteral("2.3 (build 45)");
    config.installID.reset();
    makeClient(config);
    http.enqueueReply(200, casBody("cas_2", std::nullopt, clock.now().addSeconds(60)));
    const auto refreshed = run(client->refresh("rt_1"));
    ASSERT_TRUE(refreshed.value());
    EXPECT_FALSE(refreshed.value()->refreshToken.has_value());
    const HttpRequest& r = http.lastRequest();
    // A refresh is authorised by the token in its body, so it carries neither a bearer header nor
    // a proof, even though this client has a signer.
    EXPECT_FALSE(r.header("Authorization").has_value());
    EXPECT_FALSE(r.header("DPoP").has_value());
    EXPECT_EQ(r.header("User-Agent"), QByteArray("CorvaneAccount/0.9.2 (2.3 (build 45))"));
    // The exact byte comparison relies on nlohmann::json writing object keys in sorted order. The
    // j delimiter is needed because the version ends in a bracket followed by a quote, which would
    // close a plain raw string.
    EXPECT_EQ(r.body,
              QByteArray(R"j({"app_slug":"marrowick","client_version":"2.3 (build 45)","refresh_token":"rt_1"})j"));

    http.enqueueReply(200, R"({"ok":true})");
    // Only the request matters here, so the outcome is dropped and the queued answer need not be a
    // full session.
    run(client->exchangeAppleAuthCode("apple_code", std::nullopt, std::nullopt));
    EXPECT_EQ(keys(http.lastRequest().body), (std::set<std::string>{"app_slug", "authorization_code"}));
    http.enqueueReply(200, R"({"ok":true})");
    run(client->exchangeAppleAuthCode("apple_code", QStringLiteral("idt"), QStringLiteral("inst")));
    EXPECT_EQ(keys(http.lastRequest().body),
              (std::set<std::string>{"app_slug", "authorization_code", "identity_token", "install_id"}));

    // Two of the six fields are empty, and the expected text has just four keys: an empty field
    // must vanish rather than appear as null.
    const mk::ExchangeBody exchange{"marrowick",           "code",
                                    std::nullopt,          QStringLiteral("marrowick://auth/callback"),
                                    QStringLiteral("1.0"), std::nullopt};
    EXPECT_EQ(
        mk::CorvaneJSON::serialize(exchange.toJson()),
        QByteArray(
            R"({"app_slug":"marrowick","client_version":"1.0","code":"code","redirect_uri":"marrowick://auth/callback"})"));
}

// One row of the status table: the answer to play and what the client should make of it.
struct StatusCase {
    const char* name;
    int status;
    QByteArray body;
    QByteArray deprecation;
    // Empty when the call should succeed with adt_1.
    std::optional<CorvaneError> error;
    // Name of a log message that must appear, or an empty string to skip that check. It is
    // dereferenced, so it must not be null.
    const char* logged;
};

// Makes gtest show the case name instead of the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class AuthClientStatus : public AuthClientTest, public ::testing::WithParamInterface<StatusCase> {};

// No session is stored, so the client has no refresh token and one queued answer is enough even
// for the 401 row.
TEST_P(AuthClientStatus, MapsTheAnswer)
{
    const StatusCase& c = GetParam();
    mk::HttpHeaders headers;
    if (!c.deprecation.isEmpty())
        headers.append({"Corvane-Deprecation", c.deprecation});
    http.enqueueReply(c.status, c.body, headers);
    const auto done = run(client->getAppDataToken("cas_x"));
    if (c.error) {
        // If the call succeeded, corvaneError() is nullopt, which differs from the expected error
        // and fails the row.
        EXPECT_EQ(done.corvaneError(), c.error);
    } else {
        EXPECT_FALSE(done.error());
        EXPECT_EQ(done.value(), QStringLiteral("adt_1"));
    }
    if (*c.logged) {
        EXPECT_TRUE(log.find(c.logged)) << log.messages().join(",").toStdString();
    }
    // A notice is reported whenever the header is present, even if the client is new enough or the
    // call ends in an error.
    EXPECT_EQ(notices.isEmpty(), c.deprecation.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AuthClientStatus,
    ::testing::Values(
        StatusCase{"ok", 200, appDataBody(), {}, std::nullopt, ""},
        StatusCase{"okOldEnoughClient", 200, appDataBody(), "client; min-version=1.4", std::nullopt, ""},
        StatusCase{"okButTooOld", 200, appDataBody(), "endpoint, client; min-version=9.0.0",
                   CorvaneError::requiresUpgrade("9.0.0"), "requires_upgrade"},
        StatusCase{"killed", 426, {}, {}, CorvaneError::clientKilled(), "client_killed"},
        StatusCase{"killedWithReplacement",
                   426,
                   {},
                   "endpoint; replacement=https://id.test/v2",
                   CorvaneError::clientKilled(QUrl("https://id.test/v2")),
                   "client_killed"},
        StatusCase{"unauthorized",
                   401,
                   R"({"error":"invalid_token"})",
                   {},
                   CorvaneError::sessionExpired(),
                   "request_auth_failed"},
        StatusCase{"maintenance",
                   500,
                   R"({"error":"maintenance"})",
                   {},
                   CorvaneError::serverError(500, "maintenance"),
                   "request_server_failed"},
        StatusCase{"htmlBody", 500, "<html>down</html>", {}, CorvaneError::serverError(500), "request_server_failed"},
        StatusCase{
            "emptyCode", 400, R"({"error":""})", {}, CorvaneError::serverError(400, ""), "request_server_failed"},
        StatusCase{"undecodable",
                   200,
                   R"({"ok":true})",
                   {},
                   CorvaneError::malformedResponse("AppDataTokenResponse"),
                   "request_decode_failed"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(AuthClientTest, TransportFailuresAndRefusalsAreErrorsToo)
{
    http.enqueueError(mk::HttpErrorKind::ConnectionRefused, "refused");
    EXPECT_EQ(run(client->getAppDataToken("cas_x")).corvaneError(), CorvaneError::networkUnavailable());
    const auto* entry = log.find("request_transport_failed");
    // Stops the test here if the entry is absent, as the next lines go through the pointer.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->fields.value("endpoint"), "/api/app-data-token");
    EXPECT_EQ(entry->fields.value("class"), "transport");
    EXPECT_TRUE(entry->fields.contains("url_error"));

    mk::IdentityThrottleOptions tight;
    // A budget of zero refuses the very first request, and the refusal reaches the caller shaped
    // like a server's 429.
    tight.maxRequestsPerMinute = 0;
    mk::CorvaneConfig config = client->config();
    // The config is copied in, not moved, because config.logger is read among the same arguments
    // and their evaluation order is unspecified.
    client = std::make_unique<AuthClient>(config, signer.get(),
                                          std::make_unique<mk::IdentityThrottle>(tight, config.logger, clock), clock);
    EXPECT_EQ(run(client->revokeSession("cas_x")).corvaneError(), CorvaneError::serverError(429, "client_throttled"));
}

// A certificate the app does not trust is said as such, with the server's
// address, rather than as a network that is down.
TEST_F(AuthClientTest, AnUntrustedCertificateIsNotANetworkFailure)
{
    http.enqueueError(mk::HttpErrorKind::Tls, "certificate verify failed");
    const auto error = run(client->getAppDataToken("cas_x")).corvaneError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CorvaneError::Kind::UntrustedCertificate);
    EXPECT_EQ(error->address(), CorvaneError::addressOf(client->config().identityURL));
    // Without this, two empty addresses would satisfy the comparison above.
    EXPECT_FALSE(error->address().isEmpty());
}

TEST_F(AuthClientTest, A401IsRefreshedOnceAndRetriedOnce)
{
    // Twenty days is outside the two-day limit for early refreshes, so the 401 alone causes the
    // refresh counted below.
    storeSession(86'400 * 20);
    int dataCalls = 0;
    // The first send carries cas_old and gets a 401, the refresh trades rt_1 for cas_new, and the
    // retry with cas_new gets 200. That makes two data calls and one refresh.
    serve([&](const HttpRequest& r) {
        ++dataCalls;
        return r.header("Authorization") == QByteArray("Bearer cas_new") ? HttpResponse::reply(200, appDataBody())
                                                                         : HttpResponse::reply(401);
    });
    EXPECT_EQ(run(client->getAppDataToken("cas_old")).value(), QStringLiteral("adt_1"));
    EXPECT_EQ(dataCalls, 2);
    EXPECT_EQ(requestsTo("/api/app-sessions/refresh").size(), 1);
    ASSERT_EQ(persisted.size(), 1);
    EXPECT_EQ(persisted[0].first, QStringLiteral("rt_1"));
    // The retry must sign a fresh proof, not send the first one again.
    EXPECT_NE(requestsTo("/api/app-data-token")[0].header("DPoP"), requestsTo("/api/app-data-token")[1].header("DPoP"));

    // Rejected again after the retry: no second refresh.
    http.clearRequests();
    // The stored session now holds rt_2, so another refresh is possible. The first 401 uses it;
    // the second one must end the call instead of starting a loop.
    serve([](const HttpRequest&) { return HttpResponse::reply(401); });
    EXPECT_EQ(run(client->getAppDataToken("cas_new")).corvaneError(), CorvaneError::sessionExpired());
    EXPECT_EQ(requestsTo("/api/app-data-token").size(), 2);
    EXPECT_EQ(requestsTo("/api/app-sessions/refresh").size(), 1);
}

// The retry after the refresh replays a request the throttle let through:
// the budget the first send and the refresh used up does not stop it.
TEST_F(AuthClientTest, TheRetryAfterARefreshIsNotHeldByTheBudget)
{
    mk::IdentityThrottleOptions two;
    // The first send and the refresh make two, so the retry is the third request within the same
    // minute.
    two.maxRequestsPerMinute = 2;
    mk::CorvaneConfig config = client->config();
    client = std::make_unique<AuthClient>(config, signer.get(),
                                          std::make_unique<mk::IdentityThrottle>(two, config.logger, clock), clock);
    // This client was not built by makeClient, so the provider is set by hand; the call passes
    // only cas_old, and rt_1 has to come from the stored session.
    client->currentSessionProvider = [this] { return stored; };
    storeSession(86'400 * 20);
    serve([&](const HttpRequest& r) {
        return r.header("Authorization") == QByteArray("Bearer cas_new") ? HttpResponse::reply(200, appDataBody())
                                                                         : HttpResponse::reply(401);
    });
    EXPECT_EQ(run(client->getAppDataToken("cas_old")).value(), QStringLiteral("adt_1"));
    EXPECT_EQ(requestsTo("/api/app-data-token").size(), 2);
    EXPECT_EQ(requestsTo("/api/app-sessions/refresh").size(), 1);
}

TEST_F(AuthClientTest, A401WithoutARefreshTokenOrToRevokeIsFinal)
{
    // The session has no refresh token, so there is nothing to answer the 401 with.
    storeSession(86'400 * 20, std::nullopt);
    serve([](const HttpRequest&) { return HttpResponse::reply(401); });
    EXPECT_EQ(run(client->getAppDataToken("cas_old")).corvaneError(), CorvaneError::sessionExpired());
    // This time rt_1 is available, but a revoke must not use it: renewing a session in order to
    // end it would leave a new one behind.
    storeSession(86'400 * 20);
    EXPECT_EQ(run(client->revokeSession("cas_old")).corvaneError(), CorvaneError::sessionExpired());
    EXPECT_EQ(requestsTo("/api/app-sessions/refresh").size(), 0);
    // One data-token request and one revoke, neither of them repeated.
    EXPECT_EQ(http.requests().size(), 2);
}

// One row of the expiry table: the time left on the stored session and whether a call should
// refresh it first.
struct ExpiryCase {
    const char* name;
    qint64 secondsLeft;
    bool refreshes;
};

void PrintTo(const ExpiryCase& c, std::ostream* os)
{
    *os << c.name;
}

class AuthClientProactiveRefresh : public AuthClientTest, public ::testing::WithParamInterface<ExpiryCase> {};

// The handler accepts any token, so a refresh seen here comes from the expiry and not from a 401.
TEST_P(AuthClientProactiveRefresh, RefreshesOnlyWithinTwoDays)
{
    storeSession(GetParam().secondsLeft);
    serve([](const HttpRequest&) { return HttpResponse::reply(200, appDataBody()); });
    EXPECT_FALSE(run(client->getAppDataToken("cas_old")).error());
    EXPECT_EQ(requestsTo("/api/app-sessions/refresh").size(), GetParam().refreshes ? 1 : 0);
    // The caller passes cas_old in each row; after an early refresh the client must send the new
    // token in its place.
    EXPECT_EQ(requestsTo("/api/app-data-token")[0].header("Authorization"),
              GetParam().refreshes ? QByteArray("Bearer cas_new") : QByteArray("Bearer cas_old"));
}

// Two days are 172,800 seconds and the limit itself is outside: 172,799 refreshes, 172,800 does
// not. In the same way 47 hours (169,200) refreshes and 49 hours (176,400) does not. A negative
// remainder counts as inside.
INSTANTIATE_TEST_SUITE_P(Edges, AuthClientProactiveRefresh,
                         ::testing::Values(ExpiryCase{"justInside", 172'799, true},
                                           ExpiryCase{"exactlyTwoDays", 172'800, false},
                                           ExpiryCase{"fortySevenHours", 47 * 3600, true},
                                           ExpiryCase{"fortyNineHours", 49 * 3600, false},
                                           ExpiryCase{"alreadyExpired", -10, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(AuthClientTest, ConcurrentRefreshesShareOneRequestAndOnePersist)
{
    // Already expired, so the two data-token calls below need a refresh before they can send.
    storeSession(-1);
    serve([](const HttpRequest&) { return HttpResponse::reply(200, appDataBody()); });
    // Holding the answers keeps the first refresh open while the other three callers arrive;
    // otherwise it could finish before they overlap.
    http.setHoldAnswers(true);
    mk::test::Started<mk::CasResponse> a(client->refreshSerialized("rt_1"));
    mk::test::Started<mk::CasResponse> b(client->refreshSerialized("rt_1"));
    mk::test::Started<QString> c(client->getAppDataToken("cas_old"));
    mk::test::Started<QString> d(client->getAppDataToken("cas_old"));
    // Gives the event loop time to send any surplus request, so that the count of one below means
    // something.
    QTest::qWait(20);
    EXPECT_EQ(http.heldCount(), 1);
    http.releaseHeld();
    // Once the shared refresh is answered, each data-token call sends its own request, hence two
    // held answers.
    MK_TRY_COMPARE(http.heldCount(), 2);
    http.releaseHeld();
    for (auto* s : {&a, &b})
        EXPECT_EQ(s->wait().value()->cas, QStringLiteral("cas_new"));
    EXPECT_EQ(c.wait().value(), QStringLiteral("adt_1"));
    EXPECT_EQ(d.wait().value(), QStringLiteral("adt_1"));
    EXPECT_EQ(requestsTo("/api/app-sessions/refresh").size(), 1);
    EXPECT_EQ(persisted.size(), 1);
    // Both callers passed cas_old, yet both requests must carry the token from the shared refresh.
    for (const HttpRequest& r : requestsTo("/api/app-data-token"))
        EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer cas_new"));

    // The spent token gets the last result back without a request.
    EXPECT_EQ(run(client->refreshSerialized("rt_1")).value()->cas, QStringLiteral("cas_new"));
    EXPECT_EQ(requestsTo("/api/app-sessions/refresh").size(), 1);
}

TEST_F(AuthClientTest, AFailedRefreshLeavesTheTokenUsable)
{
    // Answers are taken in the order queued: the first refresh times out and the second gets a new
    // session.
    http.enqueueError(mk::HttpErrorKind::Timeout);
    http.enqueueReply(200, casBody("cas_2", QStringLiteral("rt_2"), clock.now().addSeconds(60)));
    EXPECT_EQ(run(client->refreshSerialized("rt_1")).corvaneError(), CorvaneError::networkUnavailable());
    // The same token must go out again. If the failure were kept as the last result for rt_1, this
    // call would return the old error and the request count would stay at one.
    EXPECT_EQ(run(client->refreshSerialized("rt_1")).value()->cas, QStringLiteral("cas_2"));
    EXPECT_EQ(http.requests().size(), 2);
}

// The server has already spent the old refresh token when it answers 2xx with
// a newer-client notice: the rotated session must be kept before raising.
TEST_F(AuthClientTest, AnUpgradeDemandOnARefreshStillKeepsTheRotatedSession)
{
    // Stores rt_1, the token about to be spent, so that the fixture's callback accepts the rotated
    // session.
    storeSession(-1);
    http.enqueueReply(200, casBody("cas_2", QStringLiteral("rt_2"), clock.now().addSeconds(3600)),
                      {{"Corvane-Deprecation", "client; min-version=9.0.0"}});
    EXPECT_EQ(run(client->refreshSerialized("rt_1")).corvaneError(), CorvaneError::requiresUpgrade("9.0.0"));
    // The call ended in an error, but the callback must have run by then; losing rt_2 would leave
    // the app with a spent token.
    ASSERT_EQ(persisted.size(), 1);
    EXPECT_EQ(persisted[0].first, QStringLiteral("rt_1"));
    EXPECT_EQ(stored->refreshToken, QStringLiteral("rt_2"));
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(AuthClientTest, WithoutASignerRequestsGoWithoutProofs)
{
    // The first nullptr is the signer, the second the throttle. The old client stays alive until
    // the assignment, so its config can be used to build the new one.
    client = std::make_unique<AuthClient>(client->config(), nullptr, nullptr, clock);
    http.enqueueReply(200, R"({"ok":true})");
    run(client->revokeSession("cas_x"));
    // The bearer header does not depend on the signer; only the proof is left out.
    EXPECT_EQ(http.lastRequest().header("Authorization"), QByteArray("Bearer cas_x"));
    EXPECT_FALSE(http.lastRequest().header("DPoP").has_value());
}

} // namespace
