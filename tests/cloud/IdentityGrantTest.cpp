/*
 * Follows the tokens of a session from the code that starts it to the expiry, revocation or misuse
 * that ends it. A code or refresh token is spent by its first use, and a second use is refused and
 * also ends the session that came of it. The tests look at both sides: the HTTP error a client
 * gets, and whether the server still counts the session token as live. Time limits are reached by
 * advancing the fixture's clock, so the order of sign-ins and clock steps matters.
 */
#include "IdentityAccountsFixture.h"
#include "platform/LogCapture.h"

namespace mk::test {

namespace {

// The account is there from the start, so these tests can use the sign_in action, where the
// fixture's signIn would by default create one.
class IdentityGrantTest : public IdentityAccountsTest {
protected:
    void SetUp() override
    {
        IdentityAccountsTest::SetUp();
        ASSERT_TRUE(server->accounts().createAccount(email, password));
    }

    // A live session token still opens the diagnostics and app-event routes.
    bool live(const nlohmann::json& session) { return server->accounts().isLiveSessionToken(text(session, "cas")); }
};

TEST_F(IdentityGrantTest, ACodeGoesWithItsVerifierItsRedirectAndOnlyOnce)
{
    // One wrong way to redeem a code. The call gets the fixture as an argument, because the
    // table's lambdas capture nothing.
    struct Case {
        const char* name;
        std::function<HttpResponse(IdentityGrantTest&, const QString& code, const Pkce&)> exchange;
    };
    const std::vector<Case> cases{
        {"other verifier", [](auto& t, const QString& code, const Pkce&) { return t.exchange(code, newPkce()); }},
        {"no verifier",
         [](auto& t, const QString& code, const Pkce&) {
             return t.postJson(IdentityAccounts::exchangePath, {{"app_slug", "marrowick"},
                                                                {"code", code.toStdString()},
                                                                {"redirect_uri", "marrowick://auth/callback"},
                                                                {"client_version", "1.0"}});
         }},
        {"other redirect",
         [](auto& t, const QString& code, const Pkce& pkce) {
             return t.exchange(code, pkce, QStringLiteral("marrowick://auth/other"));
         }},
        {"expired",
         [](auto& t, const QString& code, const Pkce& pkce) {
             // One second past a code's minute. The clock is not set back, which does no harm to
             // the next row, as each one signs in for a code of its own.
             t.clock.advanceSeconds(61);
             return t.exchange(code, pkce);
         }},
        {"unknown", [](auto& t, const QString&, const Pkce& pkce) { return t.exchange(QStringLiteral("nope"), pkce); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pkce pkce = newPkce();
        const QString code = codeFor(pkce);
        const HttpResponse refused = c.exchange(*this, code, pkce);
        EXPECT_EQ(refused.statusCode, 400);
        EXPECT_EQ(errorOf(refused), "invalid_grant") << refused.body.toStdString();
        EXPECT_FALSE(refused.body.contains(code.toUtf8())) << "a code is never echoed";
        // A refused attempt spends the code: the right verifier comes too late.
        if (c.name != std::string("unknown")) {
            // Now verifier and redirect are both right, so only the earlier attempt can be the
            // reason. The "unknown" row is left out because it never sent the real code, which is
            // therefore unspent. The name is compared as a std::string, since two char pointers
            // would compare addresses.
            EXPECT_EQ(errorOf(exchange(code, pkce)), "invalid_grant");
        }
    }
}

// The server can't tell which of the two callers is the rightful one, so the replay costs the
// first its session token and its refresh token too.
TEST_F(IdentityGrantTest, AReplayedCodeIsRefusedAndEndsTheSessionItGave)
{
    const Pkce pkce = newPkce();
    const QString code = codeFor(pkce);
    const auto first = body(exchange(code, pkce));
    ASSERT_TRUE(live(first));
    const HttpResponse replay = exchange(code, pkce);
    EXPECT_EQ(replay.statusCode, 400);
    EXPECT_EQ(errorOf(replay), "invalid_grant");
    EXPECT_FALSE(live(first));
    EXPECT_EQ(errorOf(refresh(text(first, "refresh_token"))), "invalid_grant");
}

TEST_F(IdentityGrantTest, RefreshRotatesBothTokensAndASpentOneEndsTheSession)
{
    const auto first = signIn(QStringLiteral("sign_in"));
    // Moves the clock between sign-in and refresh, so that an expiry counted from the refresh
    // differs from one counted from the sign-in.
    clock.advanceSeconds(3600);
    const HttpResponse rotated = refresh(text(first, "refresh_token"));
    ASSERT_EQ(rotated.statusCode, 200) << rotated.body.toStdString();
    const auto second = body(rotated);
    EXPECT_NE(second["cas"], first["cas"]);
    EXPECT_NE(second["refresh_token"], first["refresh_token"]);
    EXPECT_EQ(second["corvane_account_id"], first["corvane_account_id"]);
    // The hour the clock moved shows in the expiry: the 30 days start anew with each refresh.
    EXPECT_EQ(second["expires_at"], "2026-01-31T01:00:00.000Z");
    // The old session token ends at the refresh, without waiting for its own expiry.
    EXPECT_FALSE(live(first));
    EXPECT_TRUE(live(second));

    // The old refresh token comes back: someone else holds it, so nothing of the session is trusted any more.
    const HttpResponse reuse = refresh(text(first, "refresh_token"));
    EXPECT_EQ(reuse.statusCode, 400);
    EXPECT_EQ(errorOf(reuse), "invalid_grant");
    // The newest pair falls with the spent one, although it was never misused itself: the whole
    // session ends, not just the token that came back.
    EXPECT_FALSE(live(second));
    EXPECT_EQ(errorOf(refresh(text(second, "refresh_token"))), "invalid_grant");
}

// A spent refresh token used again is told to the operator, once, with the
// session it ended and none of the tokens.
TEST_F(IdentityGrantTest, ASpentRefreshTokenUsedAgainIsLoggedWithoutAToken)
{
    const auto first = signIn(QStringLiteral("sign_in"));
    const auto second = body(refresh(text(first, "refresh_token")));
    // Set up after the rightful refresh, so what it holds comes from the reuse alone.
    LogCapture log;
    EXPECT_EQ(errorOf(refresh(text(first, "refresh_token"))), "invalid_grant");
    QStringList told;
    for (const QString& line : log.at(QtWarningMsg))
        if (line.startsWith(QLatin1String("mk.security: ")))
            told << line;
    // Exactly one line, so that an operator isn't told twice of one event; on failure the whole
    // log is shown.
    ASSERT_EQ(told.size(), 1) << log.all().toStdString();
    EXPECT_TRUE(told.first().contains(QLatin1String("ended as stolen")));
    // Looks through the whole log and not just the warning, for all four tokens: the spent pair
    // and the pair that replaced it.
    for (const auto* session : {&first, &second})
        for (const char* field : {"refresh_token", "cas"}) {
            EXPECT_FALSE(log.all().contains(text(*session, field)));
        }
}

TEST_F(IdentityGrantTest, ExpiredOrRevokedSessionsCannotBeRefreshed)
{
    const auto expiring = signIn(QStringLiteral("sign_in"));
    // A refresh token outlasts its session token, 90 days against 30, but at exactly 90 days it is
    // refused. The sign-in below comes after this jump, so its session starts fresh and only the
    // revocation can end it.
    clock.advanceSeconds(90 * 86'400);
    EXPECT_EQ(errorOf(refresh(text(expiring, "refresh_token"))), "invalid_grant");

    const auto revoked = signIn(QStringLiteral("sign_in"));
    testkit::DPoPProofMaker key;
    ASSERT_EQ(bearer(IdentityAccounts::revokePath, text(revoked, "cas"), key).statusCode, 200);
    EXPECT_FALSE(live(revoked));
    EXPECT_EQ(errorOf(refresh(text(revoked, "refresh_token"))), "invalid_grant");
    // Revoking twice is refused, since the bearer token is no longer that of a live session.
    EXPECT_EQ(bearer(IdentityAccounts::revokePath, text(revoked, "cas"), key).statusCode, 401);
    EXPECT_EQ(errorOf(refresh(QStringLiteral("casr_unknown"))), "invalid_grant");
    // A missing token is a malformed request and has its own error; invalid_grant is for a token
    // that was sent but is no good.
    EXPECT_EQ(errorOf(postJson(IdentityAccounts::refreshPath, {{"app_slug", "marrowick"}})), "invalid_request");
}

TEST_F(IdentityGrantTest, AppleCodesComeOnlyFromTheFixtureAndWorkOnce)
{
    // The code is taken straight from the server object and not over HTTP, so no page and no
    // verifier are involved.
    const QString code = server->accounts().issueAppleAuthCode(QStringLiteral("new@example.com"));
    const auto exchangeApple = [&](const QString& c) {
        return postJson(IdentityAccounts::appleAuthcodePath,
                        {{"app_slug", "marrowick"}, {"authorization_code", c.toStdString()}, {"identity_token", "t"}});
    };
    const HttpResponse created = exchangeApple(code);
    ASSERT_EQ(created.statusCode, 200) << created.body.toStdString();
    const auto first = body(created);
    EXPECT_TRUE(first["ok"].get<bool>());
    EXPECT_TRUE(first["is_new_user"].get<bool>());
    EXPECT_EQ(first["email"], "new@example.com");
    EXPECT_TRUE(text(first, "cas").startsWith(QStringLiteral("cas_")));
    EXPECT_TRUE(first.contains("refresh_token") && first.contains("expires_at") &&
                first.contains("corvane_account_id"));

    EXPECT_EQ(errorOf(exchangeApple(code)), "invalid_grant");
    EXPECT_EQ(errorOf(exchangeApple(QStringLiteral("made-up"))), "invalid_grant");
    // The address differs only in case and must lead to the same account: not a new user, and the
    // same id as before.
    const auto again = body(exchangeApple(server->accounts().issueAppleAuthCode(QStringLiteral("NEW@example.com"))));
    EXPECT_FALSE(again["is_new_user"].get<bool>());
    EXPECT_EQ(again["corvane_account_id"], first["corvane_account_id"]);
}

TEST_F(IdentityGrantTest, TestHooksAddTheDeprecationHeaderAndRefuseOldClients)
{
    server->accounts().setDeprecationHeader("client; min-version=2.0.0; reason=old");
    // The token is made up on purpose: the header has to come with a refusal too, not just with a
    // success.
    const HttpResponse refused = refresh(QStringLiteral("casr_unknown"));
    EXPECT_EQ(refused.header("Corvane-Deprecation"), QByteArray("client; min-version=2.0.0; reason=old"));

    server->accounts().setMinimumClientVersion(QStringLiteral("1.2"));
    HttpHeaders old{{"Corvane-Client-Version", "1.1.9"}};
    // The body lacks the refresh token, which alone would give 400. Getting 426 shows that the
    // version is judged before the body.
    const HttpResponse killed = postJson(IdentityAccounts::refreshPath, {{"app_slug", "marrowick"}}, old);
    EXPECT_EQ(killed.statusCode, 426);
    EXPECT_EQ(errorOf(killed), "client_killed");
    EXPECT_TRUE(killed.header("Corvane-Deprecation").has_value());
    HttpHeaders current{{"Corvane-Client-Version", "1.2.0"}};
    // 1.2.0 satisfies a minimum of 1.2, so the request gets past the version check and fails with
    // 400 for the missing token.
    EXPECT_EQ(postJson(IdentityAccounts::refreshPath, {{"app_slug", "marrowick"}}, current).statusCode, 400);
}

TEST_F(IdentityGrantTest, DiagnosticsAndAppEventsTakeTheSessionToken)
{
    const auto session = signIn(QStringLiteral("sign_in"));
    const QByteArray cas = text(session, "cas").toUtf8();
    const nlohmann::json event = {{"event", "app_relaunched"},
                                  {"app_slug", "marrowick"},
                                  {"platform", "macos"},
                                  {"version", "1"},
                                  {"app_version", "1"},
                                  {"install_channel", "direct"},
                                  {"install_id", "dev_x"},
                                  {"distinct_id", "dev_x"},
                                  {"properties", nlohmann::json::object()}};
    // The session token goes in both headers. The same headers and event are sent again after the
    // revocation, so the change from 202 to 401 can come only from the session's end.
    HttpHeaders headers{{"Authorization", "Bearer " + cas}, {"X-Corvane-App-Session", cas}};
    EXPECT_EQ(postJson(QStringLiteral("/api/app-events"), event, headers).statusCode, 202);
    testkit::DPoPProofMaker key;
    ASSERT_EQ(bearer(IdentityAccounts::revokePath, text(session, "cas"), key).statusCode, 200);
    EXPECT_EQ(postJson(QStringLiteral("/api/app-events"), event, headers).statusCode, 401);
}

} // namespace

} // namespace mk::test
