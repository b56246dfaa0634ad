/*
 * Checks that a session token works only together with a signed proof of the caller's key, made
 * for that very request. Most tests go over HTTP: the fixture signs in, a proof is made for the
 * path and token, and the status and error name tell how it was judged. The refusal cases also
 * call the proof check directly, since the HTTP error does not say which rule was broken. The last
 * two tests leave the server out and try the check and the replay cache with times of their own.
 */
#include "IdentityAccountsFixture.h"
#include "support/ParamNames.h"

#include "cloud/identity/DPoPProofCheck.h"
#include "cloud/identity/DPoPReplayCache.h"

namespace mk::test {

namespace {

using testkit::DPoPProofMaker;
using Options = DPoPProofMaker::Options;

// Starts each test with a new account and a live session that no key is bound to yet; the first
// good proof binds it.
class IdentityDPoPTest : public IdentityAccountsTest {
protected:
    void SetUp() override
    {
        IdentityAccountsTest::SetUp();
        session = signIn();
        cas = text(session, "cas");
    }

    // Reads the current value of cas, so a test that puts a refreshed token there sends that one
    // from then on.
    HttpResponse appData(const DPoPProofMaker& maker, const Options& options = {}, std::optional<qint64> iat = {})
    {
        return bearer(IdentityAccounts::appDataTokenPath, cas, maker, options, iat);
    }

    nlohmann::json session;
    QString cas;
    DPoPProofMaker key;
};

TEST_F(IdentityDPoPTest, AGoodProofGetsAnAppDataTokenAndBindsTheSessionToItsKey)
{
    const HttpResponse answer = appData(key);
    ASSERT_EQ(answer.statusCode, 200) << answer.body.toStdString();
    const auto token = body(answer);
    EXPECT_TRUE(token["ok"].get<bool>());
    EXPECT_TRUE(text(token, "app_data_token").startsWith(QStringLiteral("cad_")));
    // An exact time can be compared because the clock stands still between the request and the
    // answer.
    EXPECT_EQ(token["expires_at"], "2026-01-01T01:00:00.000Z");

    // Bound: another key is refused even with a perfect proof, and after a refresh too.
    DPoPProofMaker other;
    const HttpResponse stolen = appData(other);
    EXPECT_EQ(stolen.statusCode, 401);
    EXPECT_EQ(errorOf(stolen), "invalid_dpop_proof");
    EXPECT_TRUE(stolen.header("WWW-Authenticate")->startsWith("DPoP "));
    // The refresh gives a new session token, yet the key stays the one bound before it: the other
    // key is still refused and the first still accepted.
    cas = text(body(refresh(text(session, "refresh_token"))), "cas");
    EXPECT_EQ(appData(other).statusCode, 401);
    EXPECT_EQ(appData(key).statusCode, 200);
}

// Both edges are inclusive: 300 seconds old and 60 seconds ahead pass, 301 and 61 do not. The same
// key signs all four, so the binding made by the first request can't be what refuses the last two.
TEST_F(IdentityDPoPTest, TheTimeWindowReachesFiveMinutesBackAndOneAhead)
{
    EXPECT_EQ(appData(key, {}, nowSeconds() - 300).statusCode, 200);
    EXPECT_EQ(appData(key, {}, nowSeconds() + 60).statusCode, 200);
    EXPECT_EQ(appData(key, {}, nowSeconds() - 301).statusCode, 401);
    EXPECT_EQ(appData(key, {}, nowSeconds() + 61).statusCode, 401);
}

TEST_F(IdentityDPoPTest, AProofIsGoodOnceAndOnlyForItsRequest)
{
    const QByteArray proof = key.make("POST", url(IdentityAccounts::appDataTokenPath), cas, nowSeconds());
    EXPECT_EQ(bearerWithProof(IdentityAccounts::appDataTokenPath, cas, proof).statusCode, 200);
    const HttpResponse replay = bearerWithProof(IdentityAccounts::appDataTokenPath, cas, proof);
    EXPECT_EQ(replay.statusCode, 401);
    EXPECT_EQ(errorOf(replay), "invalid_dpop_proof");
    EXPECT_FALSE(replay.body.contains(proof)) << "the proof is never echoed";
    // A proof made for the app-data token does not revoke the session.
    const QByteArray forAppData = key.make("POST", url(IdentityAccounts::appDataTokenPath), cas, nowSeconds());
    // This proof was never sent before, so the refusal comes from its being made for another path
    // and not from replay. The check below shows that the session outlived the attempt.
    EXPECT_EQ(bearerWithProof(IdentityAccounts::revokePath, cas, forAppData).statusCode, 401);
    EXPECT_TRUE(server->accounts().isLiveSessionToken(cas));
    // An empty proof leaves the header out altogether.
    EXPECT_EQ(bearerWithProof(IdentityAccounts::appDataTokenPath, cas, {}).statusCode, 401);
}

TEST_F(IdentityDPoPTest, TheTokenMustBeALiveSessionWhateverTheProof)
{
    const QUrl target = url(IdentityAccounts::appDataTokenPath);
    // Sets the header apart from the token that the proof is made for, so a test can spoil one
    // while the other stays good.
    const auto withAuthorization = [&](const QByteArray& authorization, const QString& provenToken) {
        HttpHeaders headers{{"DPoP", key.make("POST", target, provenToken, nowSeconds())}};
        if (!authorization.isEmpty())
            headers.append(HttpHeader{"Authorization", authorization});
        return post(IdentityAccounts::appDataTokenPath, R"({"app_slug":"marrowick"})", headers);
    };
    // The scheme's name is matched without regard to case.
    EXPECT_EQ(withAuthorization("bearer " + cas.toUtf8(), cas).statusCode, 200);
    const QString unknown = QStringLiteral("cas_unknown");
    // No header, another scheme, an empty token and an unknown one. All must give invalid_token
    // and not invalid_dpop_proof, so the caller learns that the session is at fault and not its
    // proof.
    for (const QByteArray& authorization :
         {QByteArray(), QByteArray("Basic abc"), QByteArray("Bearer "), "Bearer " + unknown.toUtf8()}) {
        const HttpResponse refused = withAuthorization(authorization, unknown);
        EXPECT_EQ(refused.statusCode, 401) << authorization.toStdString();
        EXPECT_EQ(errorOf(refused), "invalid_token") << authorization.toStdString();
    }
    // Exactly 30 days on, the session is already over: the last moment does not count. The proof
    // is dated after the jump, so its age is not the reason.
    clock.advanceSeconds(30 * 86'400);
    EXPECT_EQ(errorOf(withAuthorization("Bearer " + cas.toUtf8(), cas)), "invalid_token");
}

// One way to spoil a proof. The options hold, in order, the identifier, changes to the header,
// changes to the claims and whether the signature is good; rule is the name the check must give
// for its refusal.
struct ProofCase {
    const char* name;
    Options options;
    const char* rule;
};

MK_PRINT_ROW_AS(ProofCase, name)

class IdentityDPoPRefusalTest : public IdentityDPoPTest, public ::testing::WithParamInterface<ProofCase> {};

TEST_P(IdentityDPoPRefusalTest, IsRefusedWith401)
{
    // The proof breaks the rule the case names, not some other one.
    const QByteArray proof = key.make("POST", url(IdentityAccounts::appDataTokenPath), cas, nowSeconds(),
                                      GetParam().options);
    const auto checked = DPoPProofCheck::check(proof,
                                               {"POST", url(IdentityAccounts::appDataTokenPath), cas, nowSeconds()});
    ASSERT_TRUE(std::holds_alternative<DPoPRefusal>(checked));
    EXPECT_EQ(std::get<DPoPRefusal>(checked).rule, QLatin1String(GetParam().rule));

    const HttpResponse answer = appData(key, GetParam().options);
    EXPECT_EQ(answer.statusCode, 401);
    EXPECT_EQ(errorOf(answer), "invalid_dpop_proof");
    // The session itself is unharmed and not yet bound to any key.
    DPoPProofMaker fresh;
    // A key not seen before gets through, which it could not if the refused proof had ended the
    // session or bound it to the other key.
    EXPECT_EQ(appData(fresh).statusCode, 200);
}

nlohmann::json patch(const char* key, nlohmann::json value)
{
    return {{key, std::move(value)}};
}

// Each row names the first rule that must fail. AlgNone has a bad signature as well but expects
// alg, so the algorithm has to be judged before the signature. The names become part of the test
// names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityDPoPRefusalTest,
    ::testing::Values(
        ProofCase{"WrongHtu", {std::nullopt, {}, patch("htu", "http://127.0.0.1:1/api/app-data-token")}, "htu"},
        ProofCase{"OtherPathHtu", {std::nullopt, {}, patch("htu", "http://127.0.0.1/api/sessions/revoke")}, "htu"},
        ProofCase{"WrongHtm", {std::nullopt, {}, patch("htm", "GET")}, "htm"},
        ProofCase{"LowerCaseHtm", {std::nullopt, {}, patch("htm", "post")}, "htm"},
        ProofCase{"WrongAth", {std::nullopt, {}, patch("ath", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU")}, "ath"},
        ProofCase{"NoAth", {std::nullopt, {}, patch("ath", nullptr)}, "ath"},
        ProofCase{"NoJti", {std::nullopt, {}, patch("jti", nullptr)}, "jti"},
        ProofCase{"IatAsText", {std::nullopt, {}, patch("iat", "1767225600")}, "iat"},
        ProofCase{"AlgNone", {std::nullopt, patch("alg", "none"), {}, false}, "alg"},
        ProofCase{"AlgHs256", {std::nullopt, patch("alg", "HS256"), {}}, "alg"},
        ProofCase{"WrongTyp", {std::nullopt, patch("typ", "JWT"), {}}, "typ"},
        ProofCase{"JwkWithD",
                  {std::nullopt, patch("jwk", {{"d", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}}), {}},
                  "jwk_private"},
        ProofCase{"JwkOtherCurve", {std::nullopt, patch("jwk", {{"crv", "P-384"}}), {}}, "jwk"},
        ProofCase{"BadSignature", {std::nullopt, {}, {}, false}, "signature"}),
    [](const ::testing::TestParamInfo<ProofCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(DPoPProofCheckTest, ReadsTheKeyAndClaimsOfAGoodProof)
{
    DPoPProofMaker maker;
    const QUrl target(QStringLiteral("http://127.0.0.1:8080/api/sessions/revoke"));
    // The proof is made for the address with a query and a fragment but checked against the bare
    // one; neither part may count.
    const QByteArray proof = maker.make("POST", QUrl(target.toString() + QStringLiteral("?x=1#f")),
                                        QStringLiteral("cas_t"), 1000, {QStringLiteral("jti-1"), {}, {}});
    const auto checked = DPoPProofCheck::check(proof, {"POST", target, QStringLiteral("cas_t"), 1000});
    // The message is evaluated only when the assertion fails, so reading the refusal here can't
    // throw for a good proof.
    ASSERT_TRUE(std::holds_alternative<DPoPProof>(checked)) << std::get<DPoPRefusal>(checked).rule.toStdString();
    EXPECT_EQ(std::get<DPoPProof>(checked).thumbprint, maker.thumbprint());
    EXPECT_EQ(std::get<DPoPProof>(checked).jti, QStringLiteral("jti-1"));
    EXPECT_EQ(std::get<DPoPProof>(checked).issuedAt, 1000);

    // Nothing at all, too few parts, empty parts, one part too many, and one byte over the size
    // limit: each must come back as a refusal.
    for (const QByteArray& broken : {QByteArray(), QByteArray("a.b"), QByteArray("..."), proof + ".x",
                                     QByteArray(DPoPProofCheck::maxProofBytes + 1, 'a')})
        EXPECT_TRUE(std::holds_alternative<DPoPRefusal>(
            DPoPProofCheck::check(broken, {"POST", target, QStringLiteral("cas_t"), 1000})));
}

// The arguments are identifier, expiry and present time. With expiry 400, "a" is still known at
// 400 and refused; at 401 admitting "b" drops it, so the size is 1 and "a" may come in again.
// Forgetting it at 400 would let a proof be replayed in its last valid second.
TEST(DPoPReplayCacheTest, ForgetsAnIdentifierOnlyAfterItsProofExpired)
{
    DPoPReplayCache cache;
    EXPECT_TRUE(cache.admit(QStringLiteral("a"), 400, 100));
    EXPECT_FALSE(cache.admit(QStringLiteral("a"), 400, 400));
    EXPECT_TRUE(cache.admit(QStringLiteral("b"), 900, 401));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.admit(QStringLiteral("a"), 900, 401));
}

} // namespace

} // namespace mk::test
