/*
 * Checks the requests the app sends to the account service and what it makes of the answers: the
 * mint that trades the stored session for a database token, the signup consents, native sign-in
 * and the log. Tests run an AppRun against the fixture's Backend, replace single answers with
 * respondNext or cut paths in the app's HTTP client, and compare the mirror state, the user's
 * sentence, the log lines and the requests the backend recorded. Several mirror tests sign in
 * first and then sign out of AuthService alone, so bridgeFirestoreSdk can be called by itself with
 * an account and a stored session. The test server's own refusals are checked too, as other tests
 * lean on them.
 */
#include "SessionWorld.h"

#include "account/KeychainStorage.h"
#include "cloud/identity/AccountStore.h"
#include "cloud/identity/AccountTokens.h"
#include "session/ConsentService.h"

#include <algorithm>

namespace mk::test {
namespace {

using Mirror = CorvaneAccountSession::FirebaseMirrorState;
using Outcome = CorvaneAccountSession::AppleSignInOutcome;
// The last segment is the project the token is for. Canned answers and recorded requests are both
// looked up by this path, so it has to be the one the client really calls.
const QString kMintPath = QStringLiteral("/api/account/firebase-mirror/marrowick");

// Both members are new for each test, so the server's lists of requests, consents and captures
// start out empty and can be compared with fixed counts.
class MirrorAndConsentTest : public ::testing::Test {
protected:
    Backend backend;
    AppRun::Disk disk;

    // Sends a request past the app through an HTTP client of its own, so the paths cut in app.http
    // don't apply and a test can leave out or repeat headers. It adds no header itself; what the
    // caller passes is what the request carries.
    HttpResponse post(const QString& path, const QByteArray& body, HttpHeaders headers)
    {
        QtHttpClient http;
        HttpRequest request;
        request.method = "POST";
        request.url = backend.url(path);
        request.headers = std::move(headers);
        request.body = body;
        return await(http.send(std::move(request)));
    }
};

// ---- the mint client -------------------------------------------------------

TEST_F(MirrorAndConsentTest, MintClientReadsTheAnswerAsTheServerGivesIt)
{
    // A case with a response expects success and its error text is not looked at; a case without
    // one expects a MirrorError with exactly that text.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<FirebaseMirrorClient::MirrorResponse> response;
        QString error;
    };
    // The token decides. A missing project_id falls back to marrowick and a missing ca_id to an
    // empty string, unknown fields are ignored, and even "ok":false passes when a token is there.
    // A field of the wrong type, as in "ok":"yes", makes the whole answer unreadable, token or
    // not. An empty token counts as none, and a 204 is a success status but has no body to decode.
    const Case cases[] = {
        {"only a token",
         200,
         R"({"custom_token":"tok"})",
         FirebaseMirrorClient::MirrorResponse{"tok", {}, "marrowick", "", {}},
         {}},
        {"everything",
         200,
         R"({"ok":false,"custom_token":"tok","expires_at":"2030-01-01T00:00:00Z","project_id":"p","ca_id":"ca_1","legacy_uid":"old","extra":1})",
         FirebaseMirrorClient::MirrorResponse{"tok", "2030-01-01T00:00:00Z", "p", "ca_1", "old"},
         {}},
        {"empty token", 200, R"({"custom_token":""})", {}, "Firebase mirror response did not include a custom token."},
        {"no token", 200, R"({"ok":true})", {}, "Firebase mirror response did not include a custom token."},
        {"not JSON", 200, "<html>", {}, "Firebase mirror response was not decodable."},
        {"ok as text", 200, R"({"ok":"yes","custom_token":"tok"})", {}, "Firebase mirror response was not decodable."},
        {"server error", 500, "boom", {}, "Firebase mirror request failed (HTTP 500). boom"},
        {"no content", 204, "", {}, "Firebase mirror response was not decodable."},
    };
    AppRun app(backend, disk);
    const FirebaseMirrorClient& client = app.session->firebaseMirrorClient();
    for (const Case& c : cases) {
        // A canned answer serves one request, so it is set again for each case. It comes whatever
        // the token is, which is why the made-up cas_x will do.
        backend.identity.respondNext(kMintPath, c.status, c.body);
        Started<FirebaseMirrorClient::MirrorResponse> started(client.mintCustomToken("cas_x"));
        started.wait();
        if (c.response) {
            EXPECT_EQ(started.value(), c.response) << c.name;
            continue;
        }
        ASSERT_TRUE(started.failed()) << c.name;
        try {
            // Rethrown to get at the type: just a MirrorError has the description to compare, and
            // any other exception is recorded as a failure of this case while the loop goes on.
            std::rethrow_exception(started.error());
        } catch (const FirebaseMirrorClient::MirrorError& e) {
            EXPECT_EQ(e.description(), c.error) << c.name;
        } catch (...) {
            ADD_FAILURE() << c.name << ": another error";
        }
    }
}

TEST_F(MirrorAndConsentTest, MintRequestIsExactlyTheBearerPostAtTheFixedPath)
{
    AppRun app(backend, disk);
    // The base's own path (the server's access key) stays; its query goes.
    QUrl withPath = backend.identity.baseUrl();
    withPath.setQuery("x=1");
    // Built by hand instead of taken from the session, so the versions expected in the headers
    // below are known here.
    FirebaseMirrorClient client(withPath, "marrowick", "1.4.0", "0.9.2", app.http);
    backend.identity.respondNext(kMintPath, 200, R"({"custom_token":"tok"})");
    EXPECT_EQ(await(client.mintCustomToken("cas_abc")).customToken, "tok");
    const auto requests = backend.identity.requestsTo(kMintPath);
    ASSERT_EQ(requests.size(), 1);
    const IdentityRequest& r = requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "{}");
    EXPECT_EQ(r.header("authorization"), "Bearer cas_abc");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.header("x-corvane-client-version"), "1.4.0");
    EXPECT_EQ(r.header("x-corvane-lib-version"), "0.9.2");
    // The mint goes by the bearer token alone. The consent requests further down differ: they
    // carry a proof as well and are refused without it.
    EXPECT_TRUE(r.header("dpop").isEmpty());
}

// ---- the mirror ------------------------------------------------------------

TEST_F(MirrorAndConsentTest, MirrorFailuresLeaveTheUserOutWithTheirSentence)
{
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    // Taken after a successful sign-in, because the optional is read without a check. The copy is
    // then passed to each bridgeFirestoreSdk call below.
    const CorvaneAccount account = *app.session->manager().state().account();
    const QString cas = app.session->currentSession()->cas;
    // Ends the database sign-in but keeps the manager's account and the stored session. With those
    // two left, the mirror can be run again on its own.
    app.authService->signOut();

    // Refused by the server: status and body in the state and the log; the
    // screen's sentence names neither.
    backend.identity.respondNext(kMintPath, 401, "nope");
    // Uses up the canned 401. The next call reaches the server's real check.
    await(app.session->bridgeFirestoreSdk(account));
    const QString refused = "Firebase mirror request failed (HTTP 401). nope";
    EXPECT_EQ(app.session->firebaseMirrorState(), Mirror::failed(refused));
    EXPECT_EQ(app.session->lastErrorMessage(), "Your sign-in could not be confirmed. Please sign in again.");
    EXPECT_TRUE(app.logLines().contains("error|mirror|Firestore mirror MirrorError || " + refused));

    // A revoked session gets no token.
    const auto session = backend.identity.accounts().store().sessionByToken(AccountTokens::digest(cas));
    // The store looks a session up by the digest of its token, not by the token. The result has
    // two layers, whether the lookup worked and whether it found a session, and both must hold
    // before the id is used.
    ASSERT_TRUE(session.ok() && *session);
    ASSERT_TRUE(backend.identity.accounts().store().revoke((*session)->id));
    // Nothing is canned this time: the 401 and its body come from the server itself, which no
    // longer accepts the revoked session. The app still has that session stored and so still sends
    // it.
    await(app.session->bridgeFirestoreSdk(account));
    EXPECT_EQ(app.session->firebaseMirrorState(),
              Mirror::failed(R"(Firebase mirror request failed (HTTP 401). {"error":"invalid_session"})"));
    EXPECT_FALSE(app.authService->authState().isSignedIn());

    // No stored session: nothing is sent and the last sentence stays; the
    // manager still says signed in, yet there is no current session.
    KeychainStorage(CorvaneAccountSession::kAppSlug, std::nullopt, disk.secrets)
        .deleteData(KeychainStorage::Keys::session);
    EXPECT_TRUE(app.session->manager().state().isSignedIn());
    EXPECT_EQ(app.session->currentSession(), std::nullopt);
    // Earlier steps have sent mints already, so the number is compared with this one rather than
    // with zero.
    const auto sentBefore = backend.identity.requestsTo(kMintPath).size();
    const auto messageBefore = app.session->lastErrorMessage();
    await(app.session->bridgeFirestoreSdk(account));
    EXPECT_EQ(app.session->firebaseMirrorState(), Mirror::failed("no_cas_in_keychain"));
    EXPECT_EQ(backend.identity.requestsTo(kMintPath).size(), sentBefore);
    EXPECT_EQ(app.session->lastErrorMessage(), messageBefore);
    EXPECT_TRUE(
        app.logLines().contains("error|mirror|bridgeFirestoreSdk: no CAS in keychain (data-plane sign-in skipped)"));
}

TEST_F(MirrorAndConsentTest, AFailedMintIsToldInASentenceWithoutStatusOrBody)
{
    // The same canned failure is judged by what the user reads, not by the state or the log, where
    // status and body may appear.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString sentence;
    };
    // Three kinds of failure, three pieces of advice: a failing service asks for patience, a
    // refusal asks for a new sign-in, and a 200 that can't be read says that the answer wasn't
    // understood.
    const Case cases[] = {
        {"service down", 503, R"({"error":"mirror_unavailable"})",
         "Your tasks can't be opened right now because the sign-in service is unavailable. Please try again in a "
         "few minutes."},
        {"refused", 403, R"({"error":"forbidden"})", "Your sign-in could not be confirmed. Please sign in again."},
        {"unreadable", 200, "not json",
         "Signing in didn't finish because the sign-in service gave an answer Marrowick doesn't understand. Please "
         "try again later."},
    };
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    const CorvaneAccount account = *app.session->manager().state().account();
    app.authService->signOut();
    // One app serves all cases, since a failed mint leaves the account and the stored session in
    // place for the next try.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.identity.respondNext(kMintPath, c.status, c.body);
        await(app.session->bridgeFirestoreSdk(account));
        ASSERT_TRUE(app.session->lastErrorMessage());
        EXPECT_EQ(*app.session->lastErrorMessage(), c.sentence);
        // Holds for the sentence as a whole: for the first case it may contain neither 503 nor the
        // brace that a copied JSON body would bring along.
        EXPECT_FALSE(app.session->lastErrorMessage()->contains(QString::number(c.status)));
        EXPECT_FALSE(app.session->lastErrorMessage()->contains('{'));
    }
}

// Where the app knows better what a failing service means (local mode,
// where the service is part of the app), its sentence replaces the
// service's: for a sign-in that fails and for a mint that fails alike.
TEST_F(MirrorAndConsentTest, AnAppThatDescribesFailuresItselfIsHeardForSignInAndMint)
{
    // Declared before app because the hook captures it by reference and may be called as long as
    // the session lives.
    const QString local = QStringLiteral("The disk of this computer is full.");
    AppRun app(backend, disk, [&](CorvaneAccountSession::Services& s) {
        s.describeFailure = [&](const CorvaneError& failure) -> std::optional<QString> {
            // Speaks up for server errors from 500 on. With nullopt the session keeps its own
            // sentence, so a 503 gives the text about the disk and a 403 does not.
            if (failure.kind() == CorvaneError::Kind::ServerError && failure.status() >= 500)
                return local;
            return std::nullopt;
        };
    });
    // Fails the exchange once, after the browser step. The full sign-in further down then meets
    // the server's normal answer.
    backend.identity.respondNext("/api/app-sessions/exchange", 503, R"({"error":"temporarily_unavailable"})");
    Started<bool> refused(app.session->signInWithBrowser(OAuthProviderHint::Email));
    ASSERT_TRUE(app.completeBrowser());
    refused.wait();
    EXPECT_EQ(refused.value(), false);
    EXPECT_EQ(app.session->lastErrorMessage(), local);

    // The mint half needs an account and a stored session, which the refused attempt above did not
    // leave.
    ASSERT_TRUE(app.signIn());
    const CorvaneAccount account = *app.session->manager().state().account();
    app.authService->signOut();
    backend.identity.respondNext(kMintPath, 503, R"({"error":"temporarily_unavailable"})");
    await(app.session->bridgeFirestoreSdk(account));
    ASSERT_TRUE(app.session->lastErrorMessage());
    EXPECT_EQ(*app.session->lastErrorMessage(), local);

    // Turned down, not failing: the service's own sentence stands.
    backend.identity.respondNext(kMintPath, 403, R"({"error":"forbidden"})");
    await(app.session->bridgeFirestoreSdk(account));
    EXPECT_EQ(*app.session->lastErrorMessage(), "Your sign-in could not be confirmed. Please sign in again.");
}

TEST_F(MirrorAndConsentTest, TheMirrorRunsForTheAccountEvenWhenTheServerNamesAnother)
{
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    const CorvaneAccount account = *app.session->manager().state().account();
    // A real token for the signed-in account, so the sign-in to the database succeeds and the
    // ca_id beside it is the one thing in the answer that doesn't fit.
    const QString token = *backend.cloud.authServer()->createCustomToken(account.corvaneAccountId.raw);
    backend.identity.respondNext(kMintPath, 200,
                                 QByteArray(R"({"custom_token":")") + token.toUtf8() + R"(","ca_id":"ca_other"})");
    await(app.session->bridgeFirestoreSdk(account));
    // The state names the account that was passed in. Taking ca_other from the answer would label
    // one user's data with another's id.
    EXPECT_EQ(app.session->firebaseMirrorState(),
              Mirror::signedIn(account.corvaneAccountId.raw, std::nullopt, "marrowick"));
}

// ---- consents --------------------------------------------------------------

TEST_F(MirrorAndConsentTest, ConsentsAreRecordedWithProofsAndTheOptInFollows)
{
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    await(ConsentService::recordSignupConsents(*app.session, true, "default_checked"));
    // A reference to the server's own list, not a copy, so the size checked at the end also covers
    // the two requests sent by hand.
    const auto& consents = backend.identity.appRoutes().consents();
    ASSERT_EQ(consents.size(), 2);
    EXPECT_EQ(consents[0].kind, "terms");
    EXPECT_EQ(consents[1].kind, "privacy");
    EXPECT_EQ(consents[0].accountId, backend.accountId);
    EXPECT_EQ(consents[0].verbatimText, ConsentService::kVerbatimText);
    EXPECT_EQ(consents[0].surface, "marrowick_mac_siwa_confirm");
    ASSERT_EQ(backend.identity.appRoutes().marketingCaptures().size(), 1);
    const auto& capture = backend.identity.appRoutes().marketingCaptures().first();
    EXPECT_EQ(capture["consent_method"], "default_checked");
    EXPECT_EQ(capture["email"], Backend::email.toStdString());
    EXPECT_EQ(capture["corvane_account_id"], backend.accountId.toStdString());
    // The opt-in is sent without a token; the account is named in the body instead.
    EXPECT_TRUE(
        backend.identity.requestsTo(ConsentService::kMarketingCapturePath).first().header("authorization").isEmpty());

    // A proof is good once; none at all is refused too.
    const IdentityRequest recorded = backend.identity.requestsTo(ConsentService::kConsentsPath).first();
    // Repeats the first accepted request with its body, token and proof unchanged, so the one
    // thing wrong with it is that the proof has been used before.
    HttpHeaders replay{{"Content-Type", "application/json"},
                       {"Authorization", recorded.header("authorization")},
                       {"DPoP", recorded.header("dpop")}};
    EXPECT_EQ(post(ConsentService::kConsentsPath, recorded.body, replay).statusCode, 401);
    // The token is the same one that was accepted above; what's missing is the proof.
    HttpHeaders noProof{{"Content-Type", "application/json"}, {"Authorization", recorded.header("authorization")}};
    EXPECT_EQ(post(ConsentService::kConsentsPath, recorded.body, noProof).statusCode, 401);
    EXPECT_EQ(consents.size(), 2);
}

TEST_F(MirrorAndConsentTest, ConsentFailuresAreLoggedOneLineEachAndTheRestStillGoes)
{
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    const QString prefix = "error|auth|signup consent capture failed ";

    // Meets the terms request, which goes first. The answer is used up by then, so privacy and the
    // opt-in reach the server as usual.
    backend.identity.respondNext(ConsentService::kConsentsPath, 401, "{}");
    await(ConsentService::recordSignupConsents(*app.session, true, "explicit_checkbox"));
    EXPECT_TRUE(app.logLines().contains(prefix + "step=consent_record kind=terms status=401"));
    // The one consent recorded is privacy: the canned refusal kept terms out, and its failure
    // didn't stop the steps after it.
    EXPECT_EQ(backend.identity.appRoutes().consents().size(), 1);
    EXPECT_EQ(backend.identity.appRoutes().marketingCaptures().size(), 1);

    // Cut in the app's client, so no answer exists and there is no status to log. The lines end in
    // the transport's own error text after the bars, where the refusal above had status=401.
    app.http.cutPaths << ConsentService::kConsentsPath << ConsentService::kMarketingCapturePath;
    await(ConsentService::recordSignupConsents(*app.session, true, "explicit_checkbox"));
    const QStringList lines = app.logLines();
    EXPECT_TRUE(lines.contains(prefix + "step=consent_record kind=terms || Connection refused"));
    EXPECT_TRUE(lines.contains(prefix + "step=consent_record kind=privacy || Connection refused"));
    EXPECT_TRUE(lines.contains(prefix + "step=marketing_capture || Connection refused"));

    // Without the opt-in no capture goes out.
    app.http.cutPaths.clear();
    // Counted after the cut is lifted, so a capture sent by mistake would get through and raise
    // the number.
    const auto captures = backend.identity.requestsTo(ConsentService::kMarketingCapturePath).size();
    await(ConsentService::recordSignupConsents(*app.session, false, "explicit_checkbox"));
    EXPECT_EQ(backend.identity.requestsTo(ConsentService::kMarketingCapturePath).size(), captures);
}

TEST_F(MirrorAndConsentTest, WithoutASessionNothingIsSent)
{
    AppRun app(backend, disk);
    await(ConsentService::recordSignupConsents(*app.session, true, "default_checked"));
    // The matching lines are joined and compared with a single one, so a second failure line would
    // break the equality. One line stands for the whole call, as it stops before any step, the
    // opt-in included.
    EXPECT_EQ(app.logLines().filter("signup consent capture failed").join(""),
              "error|auth|signup consent capture failed step=consent_no_cas");
    EXPECT_TRUE(backend.identity.requestsTo(ConsentService::kConsentsPath).isEmpty());
    EXPECT_TRUE(backend.identity.requestsTo(ConsentService::kMarketingCapturePath).isEmpty());
}

TEST(ConsentServiceTest, TheMarkerKeepsOnlyNormalisedAccountIds)
{
    Settings settings;
    // Trimmed and put in lower case before it is stored: "  CA_ABC \n" becomes ca_abc.
    ConsentService::markPendingConfirm(QStringLiteral("  CA_ABC \n"), settings);
    EXPECT_EQ(ConsentService::pendingConfirmCaId(settings), "ca_abc");
    // An id without the ca_ prefix and no id at all are both ignored. Neither replaces the marker
    // nor clears it, so ca_abc is still there.
    ConsentService::markPendingConfirm(QStringLiteral("user_1"), settings);
    ConsentService::markPendingConfirm(std::nullopt, settings);
    EXPECT_EQ(ConsentService::pendingConfirmCaId(settings), "ca_abc");
    // Written straight into the settings, past markPendingConfirm, to test the reading side. It
    // reports no pending account for such a value but leaves the stored text alone.
    settings.set(ConsentService::kPendingConfirmKey, SettingValue(QStringLiteral("nobody")));
    EXPECT_EQ(ConsentService::pendingConfirmCaId(settings), std::nullopt);
    EXPECT_EQ(settings.stringValue(ConsentService::kPendingConfirmKey), "nobody");
}

TEST(ConsentServiceTest, TheOptInBodyCarriesEveryFixedField)
{
    // Parsed before it is compared, so spacing and the order of fields don't matter, while a
    // missing, added or changed field does.
    const auto body = nlohmann::json::parse(
        ConsentService::marketingPayload("a@b.co", "ca_1", "explicit_checkbox").toStdString());
    EXPECT_EQ(body, (nlohmann::json{{"email", "a@b.co"},
                                    {"list_slug", "marrowick_marketing"},
                                    {"app_slug", "marrowick"},
                                    {"source_type", "signup"},
                                    {"consent_method", "explicit_checkbox"},
                                    {"consent_text", "Send me product updates and offers from Corvane Studios."},
                                    {"consent_version", "v1-2026-06"},
                                    {"corvane_account_id", "ca_1"}}));
}

TEST_F(MirrorAndConsentTest, TheStandInChecksWhatTheAppWouldHaveChecked)
{
    const HttpHeaders json{{"Content-Type", "application/json"}};
    // Made by the app's own builder and accepted, which gives the refusals below their meaning:
    // the first four of them each change a single value of this body.
    const QByteArray good = ConsentService::marketingPayload("ada@example.com", "ca_1", "explicit_checkbox");
    EXPECT_EQ(post(ConsentService::kMarketingCapturePath, good, json).statusCode, 200);
    struct Case {
        const char* name;
        QByteArray body;
    };
    const Case refused[] = {
        {"unknown method", ConsentService::marketingPayload("ada@example.com", "ca_1", "implied")},
        {"not an e-mail", ConsentService::marketingPayload("ada", "ca_1", "explicit_checkbox")},
        {"upper-case id", ConsentService::marketingPayload("ada@example.com", "CA_1", "explicit_checkbox")},
        {"not an account id", ConsentService::marketingPayload("ada@example.com", "user_1", "explicit_checkbox")},
        {"missing fields", R"({"email":"ada@example.com"})"},
        {"not JSON", "email=ada"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(post(ConsentService::kMarketingCapturePath, c.body, json).statusCode, 400) << c.name;
    // Only the good body was kept; a refused one must not leave a record behind.
    EXPECT_EQ(backend.identity.appRoutes().marketingCaptures().size(), 1);

    // The mint wants a live session of the app it names.
    EXPECT_EQ(post(kMintPath, "{}", json).statusCode, 401);
    // Has the form of a session token but was never issued, so a check of the prefix alone would
    // let it through.
    EXPECT_EQ(post(kMintPath, "{}", {{"Authorization", "Bearer cas_made_up"}}).statusCode, 401);
    AppRun app(backend, disk);
    ASSERT_TRUE(app.signIn());
    const QByteArray bearer = "Bearer " + app.session->currentSession()->cas.toUtf8();
    // The token is live, and the request after this one succeeds with it. The difference is the
    // app named in the path, so a session of one app can't mint for another.
    EXPECT_EQ(post("/api/account/firebase-mirror/another_app", "{}", {{"Authorization", bearer}}).statusCode, 401);
    EXPECT_EQ(post(kMintPath, "{}", {{"Authorization", bearer}}).statusCode, 200);

    // The legal pages are plain, script-free HTML.
    QtHttpClient http;
    for (const QString& path :
         QStringList{QStringLiteral("/privacy"), QStringLiteral("/privacy/marrowick"), QStringLiteral("/terms")}) {
        HttpRequest get;
        get.url = backend.url(path);
        const HttpResponse page = await(http.send(get));
        EXPECT_EQ(page.statusCode, 200) << path.toStdString();
        EXPECT_TRUE(page.header("content-type").value_or("").startsWith("text/html"));
        // This policy forbids the browser to load or run anything for the page, scripts included,
        // so a page that came to need one would stop working.
        EXPECT_EQ(page.header("content-security-policy"), "default-src 'none'");
    }
}

// ---- native sign-in --------------------------------------------------------

TEST_F(MirrorAndConsentTest, NativeSignInOutcomesAndTheNewAccountsConsent)
{
    // The factory is handed over when the app is built, yet each step below needs another answer.
    // The shared function can be swapped afterwards; a driver copies whatever it holds at the
    // moment the factory is called, so it has to be set before signInWithApple.
    auto scripted = std::make_shared<std::function<SignInWithAppleDriver::AppleAuthorization()>>();
    AppRun app(backend, disk, [scripted](CorvaneAccountSession::Services& s) {
        s.appleDriverFactory = [scripted](const CorvaneConfig&) {
            auto driver = std::make_unique<ScriptedAppleDriver>();
            driver->answer = *scripted;
            return driver;
        };
    });
    *scripted = []() -> SignInWithAppleDriver::AppleAuthorization { throw CorvaneError::authorizationCancelled(); };
    // As in the browser, a cancel has an outcome of its own and leaves no error message.
    EXPECT_EQ(await(app.session->signInWithApple()), Outcome::cancelled());
    EXPECT_EQ(app.session->lastErrorMessage(), std::nullopt);

    *scripted = []() -> SignInWithAppleDriver::AppleAuthorization {
        throw CorvaneError::authorizationFailed("sheet_broke");
    };
    // The driver's code reaches the outcome behind a fixed prefix, so sheet_broke becomes "Sign-in
    // failed: sheet_broke".
    EXPECT_EQ(await(app.session->signInWithApple()), Outcome::failed("Sign-in failed: sheet_broke"));

    // Issued by the backend, so the server can redeem it and the sign-in that follows is a real
    // one. Only the system's sheet is played by the script.
    const QString code = backend.identity.accounts().issueAppleAuthCode("new@example.com");
    *scripted = [code] { return SignInWithAppleDriver::AppleAuthorization{code, {}, "apple-user", {}, {}, {}}; };
    EXPECT_EQ(await(app.session->signInWithApple()), Outcome::signedIn());
    EXPECT_TRUE(app.waitSignedIn());
    // The method decides: corvane_account leaves the flag down, while apple_native raises it and
    // also writes the marker to the settings, from which a later launch can raise it again.
    app.session->evaluateConsentConfirm("corvane_account");
    EXPECT_FALSE(app.session->needsConsentConfirm());
    app.session->evaluateConsentConfirm("apple_native");
    EXPECT_TRUE(app.session->needsConsentConfirm());
    // The marker is stored in lower case, so the id is lowered before the two are compared.
    EXPECT_EQ(ConsentService::pendingConfirmCaId(disk.settings), app.session->currentSession()->accountID.toLower());
}

// The browser takes over here by design: the native attempt is logged as
// information, so neither the log's errors nor its telemetry see it.
TEST_F(MirrorAndConsentTest, ThisDesktopHasNoNativeSignIn)
{
    AppRun app(backend, disk);
    // No driver is scripted for this run, so the refusal comes from the services as AppRun sets
    // them up.
    EXPECT_EQ(await(app.session->signInWithApple()), Outcome::failed("Sign-in failed: siwa_unavailable"));
    EXPECT_FALSE(app.session->isAuthorizing());
    EXPECT_EQ(app.logLines().filter("info|auth|signInWithApple CorvaneError").size(), 1);
    EXPECT_TRUE(app.logLines().filter("error|auth|signInWithApple").isEmpty());
}

// ---- secrets ---------------------------------------------------------------

TEST_F(MirrorAndConsentTest, NoSecretReachesTheLog)
{
    // Collects the exact values that must not appear. The tokens are added as they are issued,
    // since they aren't known before.
    QStringList secrets{Backend::password};
    {
        AppRun app(backend, disk);
        ASSERT_TRUE(app.signIn());
        secrets << app.session->currentSession()->cas;
        await(ConsentService::recordSignupConsents(*app.session, true, "default_checked"));
        await(app.session->signOut());
        // A second sign-in brings a new token, which is collected too, and leaves a stored session
        // for the run after this block.
        ASSERT_TRUE(app.signIn());
        secrets << app.session->currentSession()->cas;
        // A refused mint has its status and body logged, so it is a likely place for a token to
        // slip into a line along with them.
        backend.identity.respondNext(kMintPath, 401, "nope");
        await(app.session->bridgeFirestoreSdk(*app.session->manager().state().account()));
        // Checked at the end, over the lines of both sign-ins, the consents, the sign-out and the
        // failed mint together.
        for (const QString& line : app.logLines()) {
            for (const QString& secret : secrets)
                EXPECT_FALSE(line.contains(secret)) << line.toStdString();
            // Catches secrets the test has no copy of, such as refresh tokens and proofs, by how
            // they begin or are labelled. For example, eyJ is how a JWT starts, being the base64
            // form of a brace, a quote and a letter. The space after DPoP limits that marker to
            // the word followed by a value.
            for (const char* marker : {"cas_", "casr_", "eyJ", "code=", "Bearer", "DPoP "})
                EXPECT_FALSE(line.contains(marker)) << line.toStdString();
        }
    }
    // The last sign-in above was never ended, so the disk still holds a session. Restoring and
    // deleting handle tokens as well, and this run's log is checked for them separately.
    AppRun again(backend, disk);
    EXPECT_TRUE(await(again.session->restoreOnLaunch()));
    EXPECT_TRUE(await(again.authService->deleteAccount()));
    for (const QString& line : again.logLines())
        for (const char* marker : {"cas_", "casr_", "eyJ", "code=", "Bearer"})
            EXPECT_FALSE(line.contains(marker)) << line.toStdString();
}

} // namespace
} // namespace mk::test
