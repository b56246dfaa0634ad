/*
 * Tests callable functions end to end against an in-process cloud: a client calls by name, the
 * server verifies the token and passes the handler a context with the caller and the data. The
 * fixture registers whoAmI, which echoes that context and counts its runs, so tests can tell a
 * refusal made before the handler from one made by it. Calls made through call() block until the
 * answer; two tests use callbacks instead, to observe when the answer arrives.
 */
#include "testkit/cloud/TestCloud.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace mk;
using namespace mk::functions;
using docdb::ErrorCode;
using docdb::Map;
using docdb::Value;
using mk::cloud::testkit::CloudClient;
using mk::cloud::testkit::TestCloud;

namespace {

std::string describe(const CallResult& r)
{
    return r.ok() ? std::string("ok") : r.error().toString().toStdString();
}

QString text(const Map& map, const char* key)
{
    const Value* v = map.value(QString::fromUtf8(key));
    return v && v->asString() ? *v->asString() : QStringLiteral("<none>");
}

class FunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answers with who called, as the server verified it, next to what
        // the data claims.
        cloud.functionsServer().registerHandler(
            QStringLiteral("whoAmI"), [this](CallContext context) -> QCoro::Task<CallResult> {
                // Counted before anything else, so a count of 0 proves that a refused call never
                // entered the handler.
                ++handlerRuns;
                co_return CallResult(Map{{"uid", context.caller.uid},
                                         {"legacyUid", context.caller.legacyUid.value_or(QStringLiteral("<none>"))},
                                         {"email", context.caller.email.value_or(QStringLiteral("<none>"))},
                                         {"function", context.functionName},
                                         {"claimedUid", context.data.value(QStringLiteral("uid"))
                                                            ? *context.data.value(QStringLiteral("uid"))
                                                            : Value()}});
            });
    }

    CallResult call(CloudClient& client, const QString& name, Map data = {})
    {
        return QCoro::waitFor(client.functions->httpsCallable(name).call(std::move(data)));
    }

    // The ASSERT leaves only this helper, not the calling test, which goes on with its next line.
    // It also keeps error() from being read on a successful result.
    static void expectError(const CallResult& result, ErrorCode code)
    {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, code) << describe(result);
    }

    TestCloud cloud;
    int handlerRuns = 0;
};

} // namespace

TEST_F(FunctionsTest, HandlerSeesTheVerifiedCallerNotTheUidInTheData)
{
    CloudClient& alice = cloud.signIn(QStringLiteral("alice"),
                                      {{"legacy_uid", "old-alice"}, {"email", "alice@example.com"}});

    // The data claims to be bob while the token belongs to alice; the handler must see alice as
    // the caller and bob only as plain data.
    const CallResult result = call(alice, QStringLiteral("whoAmI"), {{"uid", "bob"}});

    ASSERT_TRUE(result.ok()) << describe(result);
    EXPECT_EQ(text(*result, "uid"), "alice");
    EXPECT_EQ(text(*result, "legacyUid"), "old-alice");
    EXPECT_EQ(text(*result, "email"), "alice@example.com");
    EXPECT_EQ(text(*result, "function"), "whoAmI");
    EXPECT_EQ(text(*result, "claimedUid"), "bob");
}

TEST_F(FunctionsTest, HandlerWorksWithAdministratorAccessAndMaySuspend)
{
    // Writes into another user's tree, which the caller's own client may not.
    cloud.functionsServer().registerHandler(
        QStringLiteral("leaveNote"), [](CallContext context) -> QCoro::Task<CallResult> {
            const QString target = context.data.value(QStringLiteral("to"))
                                       ? *context.data.value(QStringLiteral("to"))->asString()
                                       : QString();
            auto doc = context.admin->document(
                QStringLiteral("mk_users/%1/notes/from-%2").arg(target, context.caller.uid));
            auto write = doc.set({{"text", "hi"}});
            // The handler suspends here and again at the read, so the answer must survive both
            // waits. A failed write becomes the call's own error.
            const docdb::Status status = co_await write;
            if (status)
                co_return CallResult(*status);
            auto read = doc.get();
            const auto snapshot = co_await read;
            co_return CallResult(Map{{"stored", snapshot.ok() && snapshot->exists()}});
        });
    auto users = cloud.signIn({QStringLiteral("alice"), QStringLiteral("bob")});
    CloudClient& alice = *users[0];
    CloudClient& bob = *users[1];

    const CallResult result = call(alice, QStringLiteral("leaveNote"), {{"to", "bob"}});

    ASSERT_TRUE(result.ok()) << describe(result);
    EXPECT_EQ(*result->value(QStringLiteral("stored")), Value(true));
    // Bob reads through his own client, which shows that the note landed in his tree and not
    // merely in the administrator's view.
    const auto seen = QCoro::waitFor(bob.database->document(QStringLiteral("mk_users/bob/notes/from-alice")).get());
    ASSERT_TRUE(seen.ok());
    EXPECT_EQ(seen->data(), (Map{{"text", "hi"}}));
}

TEST_F(FunctionsTest, RefusalsCarryTheirCodes)
{
    cloud.functionsServer().registerHandler(QStringLiteral("refuse"), [](CallContext) -> QCoro::Task<CallResult> {
        co_return CallResult(docdb::Error{ErrorCode::permissionDenied, QStringLiteral("Only the owner may do that.")});
    });
    CloudClient& alice = cloud.signIn(QStringLiteral("alice"));
    CloudClient& nobody = cloud.signedOut();

    // An unknown name gives notFound even to a signed-out caller, so the name is judged before the
    // sign-in; a known name without a sign-in gives unauthenticated.
    expectError(call(alice, QStringLiteral("noSuchFunction")), ErrorCode::notFound);
    expectError(call(nobody, QStringLiteral("noSuchFunction")), ErrorCode::notFound);
    expectError(call(nobody, QStringLiteral("whoAmI")), ErrorCode::unauthenticated);
    // A field sentinel means something only in a document write, so it is refused as call data
    // before the handler runs.
    expectError(call(alice, QStringLiteral("whoAmI"), {{"n", docdb::FieldValue::increment(1)}}),
                ErrorCode::invalidArgument);
    EXPECT_EQ(handlerRuns, 0);

    const CallResult refused = call(alice, QStringLiteral("refuse"));
    expectError(refused, ErrorCode::permissionDenied);
    EXPECT_EQ(refused.error().message, "Only the owner may do that.");

    // The same client is used after signing out, so an identity kept from its earlier calls would
    // show up here as a success.
    alice.auth->signOut();
    expectError(call(alice, QStringLiteral("whoAmI")), ErrorCode::unauthenticated);
    EXPECT_EQ(handlerRuns, 0);
}

TEST_F(FunctionsTest, ServerRefusesTokensItCannotVerify)
{
    auto otherKey = P256PrivateKey::generate();
    ASSERT_TRUE(otherKey);
    // Shares the project id and the clock with the real server, so the signing key is the only
    // thing wrong with its token.
    auth::AuthServer forger(*otherKey, auth::AuthServer::defaultProjectId, cloud.clock());
    const QString forged = forger.exchangeCustomToken(*forger.createCustomToken(QStringLiteral("alice")))->idToken;
    const QString custom = *cloud.authServer()->createCustomToken(QStringLiteral("alice"));
    const QString genuine = cloud.authServer()->exchangeCustomToken(custom)->idToken;

    // The order matters: the expired case moves the shared clock forward for good, so it has to
    // come last. Run earlier, it would let the other tokens be refused for their age instead of
    // their own defect.
    const struct {
        const char* what;
        QString token;
    } cases[] = {
        {"signed by another key", forged},
        {"a custom token", custom},
        {"garbage", QStringLiteral("x.y.z")},
        {"expired", genuine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The genuine token is valid until this step; moving the clock by exactly one lifetime is
        // enough for it to be refused.
        if (c.token == genuine)
            cloud.clock().advanceSeconds(auth::AuthServer::idTokenLifetimeSeconds);
        std::optional<CallResult> answer;
        // Goes straight to the server, because a client would send its own token. The answer is
        // checked with no event loop pass between, so a refusal has to arrive before dispatch()
        // returns.
        cloud.functionsServer().dispatch(QStringLiteral("whoAmI"), c.token, {},
                                         [&](CallResult r) { answer = std::move(r); });
        ASSERT_TRUE(answer);
        expectError(*answer, ErrorCode::unauthenticated);
    }
    EXPECT_EQ(handlerRuns, 0);
}

TEST_F(FunctionsTest, CallAnswersLaterAndWithAFreshTokenAfterExpiry)
{
    CloudClient& alice = cloud.signIn(QStringLiteral("alice"));
    // Long past the first ID token's hour: the client refreshes it for the call.
    cloud.clock().advanceSeconds(2 * auth::AuthServer::idTokenLifetimeSeconds);

    std::optional<CallResult> answer;
    alice.functions->httpsCallable(QStringLiteral("whoAmI")).call({}, [&](const CallResult& r) { answer = r; });
    // The callback must not run inside call(), so that a caller can finish its own setup first.
    EXPECT_FALSE(answer) << "answered inside the call";
    // Stops at the first answer and gives up after ten passes, so a lost answer fails the
    // assertion below instead of hanging the test.
    for (int i = 0; i < 10 && !answer; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->ok()) << describe(*answer);
    EXPECT_EQ(text(**answer, "uid"), "alice");
}
