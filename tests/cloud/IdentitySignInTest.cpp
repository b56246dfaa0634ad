#include "IdentityAccountsFixture.h"
#include "support/ParamNames.h"

#include "cloud/identity/SignInFlow.h"
#include "platform/Regex.h"
#include "testkit/cloud/docdb/FullDiskVfs.h"

#include <QTemporaryDir>

namespace mk::test {

namespace {

using testkit::BrowserStandIn;

// Adds nothing to the fixture but a suite name; googletest builds a new object of it for each
// test.
class IdentitySignInTest : public IdentityAccountsTest {};

TEST_F(IdentitySignInTest, DiscoveryNamesThisServerAsIssuerAndItsPages)
{
    const auto answer = browser.get(url(IdentityAccounts::discoveryPath));
    ASSERT_EQ(answer.status, 200);
    const auto doc = nlohmann::json::parse(answer.body.toStdString());
    // Read from the running server, so the check holds for whatever address it listens on. It must
    // have no trailing slash, or the endpoint expected below would have two.
    const std::string issuer = server->baseUrl().toString().toStdString();
    EXPECT_EQ(doc["issuer"], issuer);
    EXPECT_EQ(doc["authorization_endpoint"], issuer + "/authorize");
    // Whole arrays are compared, so offering one more method, such as plain, fails here. The
    // request cases further down check that plain and the token response type are refused.
    EXPECT_EQ(doc["code_challenge_methods_supported"], nlohmann::json::array({"S256"}));
    EXPECT_EQ(doc["response_types_supported"], nlohmann::json::array({"code"}));
}

TEST_F(IdentitySignInTest, CreatingAnAccountReturnsACodeThatBuysASession)
{
    const Pkce pkce = newPkce();
    // The state holds a plus and a slash on purpose: a plus left unescaped in a query can be read
    // as a space, and the app would get "st ate/1" back.
    const auto answer = browser.submitSignIn(authorizeUrl(pkce, QStringLiteral("st+ate/1")), email, password,
                                             QStringLiteral("create_account"));
    // The page the browser keeps says the user is in, and leads into the app.
    ASSERT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.contains("Your account is ready"));
    EXPECT_TRUE(answer.body.contains("return to the app"));
    EXPECT_FALSE(answer.body.contains("<form"));
    EXPECT_EQ(answer.headers.value("cache-control"), QByteArray("no-store"));
    // The answer is a 200 page and still gives the app's callback as its location, whereas a
    // cancelled sign-in answers with a 302.
    EXPECT_EQ(answer.location.scheme(), QStringLiteral("marrowick"));
    EXPECT_EQ(answer.location.host(), QStringLiteral("auth"));
    EXPECT_EQ(answer.location.path(), QStringLiteral("/callback"));
    EXPECT_EQ(queryValue(answer.location, "state"), QStringLiteral("st+ate/1"));
    const QString code = queryValue(answer.location, "code");
    ASSERT_EQ(code.size(), 43);

    const HttpResponse session = exchange(code, pkce);
    ASSERT_EQ(session.statusCode, 200) << session.body.toStdString();
    const auto cas = body(session);
    EXPECT_TRUE(cas["ok"].get<bool>());
    EXPECT_TRUE(text(cas, "cas").startsWith(QStringLiteral("cas_")));
    EXPECT_FALSE(text(cas, "refresh_token").isEmpty());
    EXPECT_EQ(cas["email"], email.toStdString());
    EXPECT_EQ(cas["app_slug"], "marrowick");
    EXPECT_EQ(cas["expires_in"], 30 * 86'400);
    // The fixture's clock must stand at 2026-01-01T00:00:00Z for this: 30 days of 86,400 seconds
    // later is 31 January.
    EXPECT_EQ(cas["expires_at"], "2026-01-31T00:00:00.000Z");
    // After the prefix comes a lower-case UUID of version 7: the third group starts with 7, and
    // the fourth with 8, 9, a or b for the variant.
    EXPECT_TRUE(Regex(QStringLiteral("^ca_[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .matches(text(cas, "corvane_account_id")))
        << cas["corvane_account_id"];
    EXPECT_EQ(session.header("Cache-Control"), QByteArray("no-store"));

    // The same person signs in again to the same account.
    const Pkce second = newPkce();
    // Each sign-in needs its own pair, as the code is tied to the challenge sent with it. Equal
    // ids show that the id belongs to the account and not to the session.
    const auto again = body(exchange(codeFor(second), second));
    EXPECT_EQ(again["corvane_account_id"], cas["corvane_account_id"]);
}

TEST_F(IdentitySignInTest, ThePageLoadsNothingCannotBeFramedAndEscapesWhatItShowsAgain)
{
    const Pkce pkce = newPkce();
    // The leading quote and bracket would close an attribute and its tag if the e-mail were put
    // back into the form unescaped, and the script would then be live markup.
    const QString hostile = QStringLiteral("\"><script>alert('x')</script>@example.com");
    const auto page = browser.get(authorizeUrl(pkce));
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.headers.value("content-security-policy").startsWith("default-src 'none'"));
    // This has to be named on its own, because frame-ancestors does not fall back to default-src.
    // X-Frame-Options says the same to browsers that do not know the directive.
    EXPECT_TRUE(page.headers.value("content-security-policy").contains("frame-ancestors 'none'"));
    EXPECT_EQ(page.headers.value("x-frame-options"), QByteArray("DENY"));
    EXPECT_EQ(page.headers.value("cache-control"), QByteArray("no-store"));
    EXPECT_FALSE(page.body.contains("<script"));

    // Posts the page fetched above instead of a new one, so that page's form id is spent here,
    // which the replay at the end relies on.
    const auto failed = browser.submitPage(authorizeUrl(pkce), page.body, hostile, QStringLiteral("wrong"));
    ASSERT_EQ(failed.status, 200);
    EXPECT_TRUE(failed.body.contains("Wrong e-mail or password."));
    EXPECT_FALSE(failed.body.contains("<script"));
    EXPECT_TRUE(failed.body.contains("&quot;&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;@example.com"));
    // The match is case-sensitive, so the "Wrong" of the error message does not count. A message
    // with the word in lower case would fail this check.
    EXPECT_FALSE(failed.body.contains("wrong")) << "the password is never shown again";
    // Every page has its own form id, and a used one is gone.
    EXPECT_NE(BrowserStandIn::formId(failed.body), BrowserStandIn::formId(page.body));
    const auto replayed = browser.submitPage(authorizeUrl(pkce), page.body, email, password);
    // A refused password answers 200, as above, so the 400 shows that the form itself was turned
    // down.
    EXPECT_EQ(replayed.status, 400);
    EXPECT_TRUE(replayed.location.isEmpty());
}

TEST_F(IdentitySignInTest, AnUnhonouredProviderHintIsNamedOnThePage)
{
    const Pkce pkce = newPkce();
    EXPECT_TRUE(browser.get(authorizeUrl(pkce, "s", {{"provider", "google"}, {"prompt", "select_account"}}))
                    .body.contains("Sign in with Google isn&#39;t available here"));
    EXPECT_TRUE(browser.get(authorizeUrl(pkce, "s", {{"provider", "apple"}}))
                    .body.contains("Sign in with Apple isn&#39;t available here"));
    // The e-mail hint is one the page can honour, so no notice appears. The text looked for is the
    // shared end of both notices above; if their wording changes, this must change with it, or it
    // would pass without checking anything.
    EXPECT_FALSE(browser.get(authorizeUrl(pkce, "s", {{"provider", "email"}})).body.contains("available here"));
}

TEST_F(IdentitySignInTest, CancelSendsAccessDeniedWithTheState)
{
    // Both fields are empty, so cancelling must work without a valid e-mail or password.
    const auto answer = browser.submitSignIn(authorizeUrl(newPkce(), QStringLiteral("s-9")), {}, {},
                                             QStringLiteral("cancel"));
    ASSERT_EQ(answer.status, 302);
    EXPECT_EQ(queryValue(answer.location, "error"), QStringLiteral("access_denied"));
    EXPECT_EQ(queryValue(answer.location, "state"), QStringLiteral("s-9"));
    EXPECT_TRUE(queryValue(answer.location, "code").isEmpty());
}

// One way to spoil an otherwise good authorize request, with the answer it must get.
struct RequestCase {
    const char* name;
    // Query parameters handed to authorizeUrl to alter the good request.
    QList<QPair<QString, QString>> changes;
    int status; // 400: an error page, 302: an error redirect
    // Read only for 302 rows; the 400 rows leave it empty.
    const char* redirectError;
};

MK_PRINT_ROW_AS(RequestCase, name)

class IdentityAuthorizeRequestTest : public IdentityAccountsTest, public ::testing::WithParamInterface<RequestCase> {};

// The client and the redirect address decide how an error is told. If either is wrong there is no
// address to send the browser to, so the user gets a page; if both are good, the app hears of the
// error at its callback.
TEST_P(IdentityAuthorizeRequestTest, ARequestThatCannotBeTrustedIsRefused)
{
    const auto answer = browser.get(authorizeUrl(newPkce(), QStringLiteral("s-1"), GetParam().changes));
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_FALSE(BrowserStandIn::formId(answer.body).size() > 0);
    if (GetParam().status == 400) {
        EXPECT_TRUE(answer.location.isEmpty()) << "an untrusted redirect is never followed";
    } else {
        // The question mark is part of the prefix: the error travels in the query, not in a
        // fragment, even when the token response type was asked for.
        EXPECT_TRUE(answer.location.toString().startsWith(QStringLiteral("marrowick://auth/callback?")));
        EXPECT_EQ(queryValue(answer.location, "error"), QLatin1String(GetParam().redirectError));
    }
}

// The first four rows spoil the client or the redirect and get 400; the other seven get 302. The
// redirect must match as a whole, so a longer path under the right one is refused, and one unknown
// scope refuses the request even beside a known one.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityAuthorizeRequestTest,
    ::testing::Values(RequestCase{"UnknownClient", {{"client_id", "other"}}, 400, ""},
                      RequestCase{"OtherRedirect", {{"redirect_uri", "https://evil.example/cb"}}, 400, ""},
                      RequestCase{"RedirectWithExtraPath", {{"redirect_uri", "marrowick://auth/callback/x"}}, 400, ""},
                      RequestCase{"MissingRedirect", {{"redirect_uri", ""}}, 400, ""},
                      RequestCase{"PlainChallenge", {{"code_challenge_method", "plain"}}, 302, "invalid_request"},
                      RequestCase{"NoChallenge", {{"code_challenge", ""}}, 302, "invalid_request"},
                      RequestCase{"ShortChallenge", {{"code_challenge", "abc"}}, 302, "invalid_request"},
                      RequestCase{"NoState", {{"state", ""}}, 302, "invalid_request"},
                      RequestCase{"TokenResponse", {{"response_type", "token"}}, 302, "unsupported_response_type"},
                      RequestCase{"UnknownScope", {{"scope", "corvane.account admin"}}, 302, "invalid_scope"},
                      RequestCase{"OtherAppSlug", {{"corvane_app_slug", "other"}}, 302, "invalid_request"}),
    [](const ::testing::TestParamInfo<RequestCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(IdentitySignInTest, CreatingAnAccountChecksTheEmailThePasswordAndDuplicates)
{
    const Pkce pkce = newPkce();
    EXPECT_TRUE(browser
                    .submitSignIn(authorizeUrl(pkce), QStringLiteral("not-an-email"), password,
                                  QStringLiteral("create_account"))
                    .body.contains("Enter a valid e-mail address."));
    EXPECT_TRUE(
        browser.submitSignIn(authorizeUrl(pkce), email, QStringLiteral("short"), QStringLiteral("create_account"))
            .body.contains("at least 8 characters"));
    EXPECT_EQ(browser.submitSignIn(authorizeUrl(pkce), email, password, QStringLiteral("create_account")).status, 200);
    // A taken e-mail makes no second account: it is answered as a sign-in.
    const auto again = browser.submitSignIn(authorizeUrl(pkce), QStringLiteral("ADA@example.com"),
                                            QStringLiteral("another password"), QStringLiteral("create_account"));
    EXPECT_TRUE(again.body.contains("Wrong e-mail or password.")) << again.body.toStdString();
    // The reply reads like that for any wrong password, so it does not give away that the address
    // has an account.
    EXPECT_FALSE(again.body.contains("exists"));
    // E-mail addresses match without regard to case.
    const auto signedIn = browser.submitSignIn(authorizeUrl(pkce), QStringLiteral("Ada@Example.com"), password);
    EXPECT_EQ(signedIn.status, 200);
    // The status alone cannot tell success from failure, since a refused password also answers
    // 200; the text decides.
    EXPECT_TRUE(signedIn.body.contains("You're signed in"));
    EXPECT_FALSE(signedIn.body.contains("Wrong e-mail")) << "no earlier error stays on the page";
}

TEST_F(IdentitySignInTest, PasswordGuessesSlowDownPerAccountAndPerAddress)
{
    const Pkce pkce = newPkce();
    ASSERT_EQ(browser.submitSignIn(authorizeUrl(pkce), email, password, QStringLiteral("create_account")).status, 200);
    // Every attempt comes from the same browser, so a failure counts for the account and for the
    // address at once. The steps below depend on these running counts, and adding or removing an
    // attempt shifts the later ones.
    const auto attempt = [&](const QString& who, const QString& secret) {
        return browser.submitSignIn(authorizeUrl(pkce), who, secret);
    };
    const QString wrong = QStringLiteral("not the password");

    // A few free failures, then a wait that doubles with each further one;
    // while waiting even the right password is not checked.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(attempt(email, wrong).body.contains("Wrong e-mail or password.")) << i;
    // The sixth failure was still checked, so the first five cost nothing; the sixth starts the
    // wait of one second.
    EXPECT_TRUE(attempt(email, password).body.contains("Too many attempts. Try again in 1 second."));
    clock.advanceSeconds(1);
    EXPECT_TRUE(attempt(email, wrong).body.contains("Wrong e-mail or password."));
    // Attempts refused during a wait are not counted. Had the one above counted, this failure
    // would be the eighth and the wait 4 seconds, not 2.
    EXPECT_TRUE(attempt(email, password).body.contains("Too many attempts. Try again in 2 seconds."));
    clock.advanceSeconds(2);
    // The wait is over at exactly two seconds, and the refused attempt in between did not lengthen
    // it.
    EXPECT_TRUE(attempt(email, password).body.contains("You're signed in"));
    // The success cleared the account's count.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(attempt(email, wrong).body.contains("Wrong e-mail or password.")) << i;

    // One address guessing across many accounts is slowed too, for every
    // account it then tries. It has failed 12 times so far.
    for (int i = 0; i < SignInFlow::kFreeFailuresPerAddress - 12; ++i)
        EXPECT_TRUE(attempt(QStringLiteral("other%1@example.com").arg(i), wrong).body.contains("Wrong e-mail")) << i;
    // The 12 are 6 + 1 + 5 failures: the success cleared the account's count but not the
    // address's. The loop brings the address up to its free limit, using a new account each time
    // so that no account's own wait steps in. This failure is one past the limit, still checked,
    // and starts the wait that stops the next attempt, though this account has failed only once.
    EXPECT_TRUE(attempt(QStringLiteral("fresh@example.com"), wrong).body.contains("Wrong e-mail"));
    EXPECT_TRUE(attempt(QStringLiteral("fresh@example.com"), wrong).body.contains("Too many attempts"));
}

// Accounts that cannot be written (their folder's disk is full): the page
// says what the owner of the accounts gave it to say, which in local mode
// names this machine's folder and the remedy; a service that gave nothing
// says sign-in is unavailable.
TEST_F(IdentitySignInTest, AStoreThatTakesNoWritesIsSaidInTheWordsTheOwnerGave)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    docdb::testkit::FullDiskVfs vfs;
    // Starts the server on accounts kept in a folder, so that a full disk can reach them.
    startServer(folder.path());
    // The service case must come first: the text set for local mode stays on the server, which
    // both rounds share.
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local mode" : "a service");
        if (local)
            server->accounts().setUnavailableText([] { return QStringLiteral("The disk of this machine is full."); });
        vfs.setMode(docdb::testkit::FullDiskVfs::Mode::full);
        // Opening the page already needs a write, so a plain get meets the full disk and no form
        // has to be posted.
        const auto refused = browser.get(authorizeUrl(newPkce()));
        vfs.setMode(docdb::testkit::FullDiskVfs::Mode::working);
        EXPECT_EQ(refused.status, 503);
        EXPECT_TRUE(
            refused.body.contains(local ? "The disk of this machine is full." : "Sign-in is unavailable right now."))
            << refused.body.toStdString();
        // The same server recovers without a restart, which the second round also needs.
        EXPECT_EQ(browser.get(authorizeUrl(newPkce())).status, 200) << "the page answers once the disk does";
    }
}

} // namespace

} // namespace mk::test
