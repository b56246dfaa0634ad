/*
 * Drives the Auth client against an in-process server and a clock the tests move by hand. The
 * first group follows a client through sign-in, token refresh, listeners, sign-out and the
 * identity it lends to a database client. The second group puts a backend between client and
 * server that holds answers back, so a test can sign out or sign in again while an answer is still
 * on its way. Completions and listeners arrive through the event loop, so tests either wait on a
 * task or call settle before they look at results.
 */
#include "AuthTestFixture.h"
#include "access/AccessRules.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "support/ParamNames.h"
#include "testkit/cloud/auth/HeldAuthBackend.h"

#include <QCoreApplication>

using namespace mk;
using namespace mk::auth;
using mk::auth::test::AuthTest;
using mk::auth::test::describe;

namespace {

// The client shares the server and clock of the base fixture, so advancing the clock ages custom
// tokens and ID tokens for both sides at once.
class AuthClientTest : public AuthTest {
protected:
    Auth auth{server, clock};

    const docdb::Map aliceClaims{{"email", "alice@example.com"}, {"legacy_uid", "old-alice"}, {"name", "Alice"}};

    // Takes the client as a parameter so that tests with a second Auth can use it too. Its
    // assertion ends this helper on failure, not the calling test.
    void signIn(Auth& client, const QString& uid, const docdb::Map& claims = {})
    {
        const auto user = wait(client.signInWithCustomToken(customToken(uid, claims)));
        ASSERT_TRUE(user.ok()) << describe(user);
    }

    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // After a failure the caller goes on with an empty result.
    IDTokenResult idToken(bool forcingRefresh = false)
    {
        const auto result = wait(auth.getIDTokenResult(forcingRefresh));
        EXPECT_TRUE(result.ok()) << describe(result);
        return result.ok() ? *result : IDTokenResult{};
    }

    // Runs several rounds because a handled event may post another, such as an answer that in turn
    // queues a listener call.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(AuthClientTest, SignInMakesTheTokensUserCurrentWithItsClaims)
{
    // The user is built from the token: uid from the token's subject, e-mail and name from the
    // claims of the same names.
    const auto user = wait(auth.signInWithCustomToken(customToken(QStringLiteral("alice"), aliceClaims)));

    ASSERT_TRUE(user.ok()) << describe(user);
    const User expected{QStringLiteral("alice"), QStringLiteral("alice@example.com"), QStringLiteral("Alice")};
    EXPECT_EQ(*user, expected);
    EXPECT_EQ(auth.currentUser(), expected);

    const IDTokenResult token = idToken();
    EXPECT_TRUE(server->verifyIdToken(token.token).ok());
    EXPECT_EQ(*token.claims.value(QStringLiteral("email")), docdb::Value("alice@example.com"));
    EXPECT_EQ(*token.claims.value(QStringLiteral("legacy_uid")), docdb::Value("old-alice"));
    EXPECT_EQ(*token.claims.value(QStringLiteral("name")), docdb::Value("Alice"));
    EXPECT_EQ(*token.claims.value(QStringLiteral("sub")), docdb::Value("alice"));
    // Token times are whole seconds, so the clock's microseconds are cut down first: 5'250'000 /
    // 1'000'000 * 1'000'000 gives 5'000'000.
    EXPECT_EQ(token.authTime, Timestamp::fromMicros(clock.now().micros / 1'000'000 * 1'000'000));
    EXPECT_EQ(token.expiresAt, token.issuedAt.addSeconds(AuthServer::idTokenLifetimeSeconds));
}

TEST_F(AuthClientTest, ClaimTypesSurviveIntoTheIdToken)
{
    // One claim of each kind, with null, a mixed array and a nested map among them, has to come
    // back equal in value and type after the trip through the token.
    const docdb::Map custom{{"count", 7},
                            {"ratio", 2.5},
                            {"flag", true},
                            {"none", nullptr},
                            {"list", docdb::Array{1, "two"}},
                            {"nested", docdb::Map{{"k", "v"}}}};
    signIn(auth, QStringLiteral("alice"), custom);

    const IDTokenResult token = idToken();
    for (const auto& [name, value] : custom)
        EXPECT_EQ(*token.claims.value(name), value) << name.toStdString();
    // No email claim was given, so the user has no e-mail at all rather than an empty one.
    EXPECT_EQ(auth.currentUser()->email, std::nullopt);
}

TEST_F(AuthClientTest, RefusedTokenLeavesTheCurrentUserSignedIn)
{
    signIn(auth, QStringLiteral("alice"));
    // Bob's token is made before the clock moves by exactly its lifetime, which pins the boundary:
    // at that very moment the token already counts as expired.
    const QString expired = customToken(QStringLiteral("bob"));
    clock.advanceSeconds(AuthServer::customTokenLifetimeSeconds);

    const auto result = wait(auth.signInWithCustomToken(expired));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, AuthErrorCode::tokenExpired);
    EXPECT_EQ(auth.currentUser()->uid, "alice");
}

TEST_F(AuthClientTest, StateListenerHearsRegistrationSignInAndSignOut)
{
    // Records one entry per call, with nullopt standing for signed out, so both the order and the
    // number of calls can be compared.
    std::vector<std::optional<QString>> heard;
    const auto handle = auth.addStateDidChangeListener(
        [&](const std::optional<User>& user) { heard.push_back(user ? std::optional(user->uid) : std::nullopt); });
    EXPECT_TRUE(heard.empty()) << "called inside the registration";
    settle();
    EXPECT_EQ(heard, (std::vector<std::optional<QString>>{std::nullopt}));

    // The listener hears a sign-in before its completion runs.
    bool listenerFirst = false;
    // A size of 2 means the registration call and alice's sign-in have both been heard by the time
    // the completion runs.
    auth.signInWithCustomToken(customToken(QStringLiteral("alice")),
                               [&](const AuthResult<User>&) { listenerFirst = heard.size() == 2; });
    settle();
    EXPECT_TRUE(listenerFirst);
    signIn(auth, QStringLiteral("bob"));

    auth.signOut();
    EXPECT_EQ(auth.currentUser(), std::nullopt) << "sign-out takes effect at once";
    auth.signOut(); // no change, no call
    settle();
    EXPECT_EQ(heard, (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("alice"), QStringLiteral("bob"),
                                                          std::nullopt}));

    // A late listener hears the state as it is, then nothing after removal
    // (even a call already on its way); removing twice is harmless.
    std::vector<std::optional<QString>> late;
    signIn(auth, QStringLiteral("carol"));
    const auto lateHandle = auth.addStateDidChangeListener(
        [&](const std::optional<User>& user) { late.push_back(user ? std::optional(user->uid) : std::nullopt); });
    settle();
    EXPECT_EQ(late, (std::vector<std::optional<QString>>{QStringLiteral("carol")}));
    // The sign-out comes before the removals and the event loop runs after them, so a notification
    // may already be queued when its listener goes. It must not be delivered.
    auth.signOut();
    auth.removeStateDidChangeListener(lateHandle);
    auth.removeStateDidChangeListener(lateHandle);
    auth.removeStateDidChangeListener(handle);
    settle();
    EXPECT_EQ(late.size(), 1u);
    // The five calls are signed out, alice, bob, signed out and carol. The last sign-out is not
    // among them because this listener was removed as well.
    EXPECT_EQ(heard.size(), 5u);
}

// Walks one session through a kept token, a forced refresh, an expired token and one that is close
// to expiry.
TEST_F(AuthClientTest, IdTokenIsRefreshedWhenExpiringOrWhenForced)
{
    signIn(auth, QStringLiteral("alice"), aliceClaims);
    const IDTokenResult first = idToken();
    clock.advanceSeconds(10);
    EXPECT_EQ(idToken().token, first.token) << "a fresh token is kept";

    const IDTokenResult forced = idToken(true);
    EXPECT_NE(forced.token, first.token);
    EXPECT_EQ(forced.issuedAt, first.issuedAt.addSeconds(10));

    // Past expiry (and shortly before it) a new token comes without asking,
    // with the claims the session started with.
    clock.advanceSeconds(AuthServer::idTokenLifetimeSeconds);
    // The forced token was issued at the clock's previous reading, so advancing by one full
    // lifetime lands exactly on its expiry, where it is already refused.
    ASSERT_EQ(server->verifyIdToken(forced.token).error().code, AuthErrorCode::tokenExpired);
    const IDTokenResult renewed = idToken();
    EXPECT_TRUE(server->verifyIdToken(renewed.token).ok());
    EXPECT_EQ(renewed.issuedAt, clock.now());
    EXPECT_EQ(*renewed.claims.value(QStringLiteral("legacy_uid")), docdb::Value("old-alice"));
    // A refresh renews the issue time but keeps the time of the original sign-in.
    EXPECT_EQ(renewed.authTime, first.authTime);

    // Leaves exactly refreshMarginSeconds on the renewed token. It would still verify, yet the
    // client must replace it, so the margin includes its own boundary.
    clock.advanceSeconds(AuthServer::idTokenLifetimeSeconds - Auth::refreshMarginSeconds);
    EXPECT_NE(idToken().token, renewed.token);
}

TEST_F(AuthClientTest, SignedOutClientHasNoToken)
{
    // Forcing a refresh without a user has to end in an error, not in a request that stays
    // unanswered.
    const auto none = wait(auth.getIDTokenResult(true));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, AuthErrorCode::noCurrentUser);

    signIn(auth, QStringLiteral("alice"));
    auth.signOut();
    const auto after = wait(auth.getIDTokenResult());
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().code, AuthErrorCode::noCurrentUser);
}

// The provider is handed over once, while nobody is signed in, and the database client has to
// follow each later change of user through it.
TEST_F(AuthClientTest, DatabaseClientActsForTheSignedInUser)
{
    const auto engine = docdb::Engine::inMemory(clock);
    engine->setRules(AccessRules::ownTrees());
    docdb::Database db(engine);
    db.setIdentityProvider(auth.identityProvider());
    // Returns the write's Status, which is true when the write failed. Below, ASSERT_TRUE
    // therefore means refused and EXPECT_FALSE means allowed.
    const auto write = [&](const char* path) {
        return QCoro::waitFor(db.document(QString::fromUtf8(path)).set({{"v", 1}}));
    };

    ASSERT_TRUE(write("mk_users/alice/tasks/t")) << "signed out";

    signIn(auth, QStringLiteral("alice"), aliceClaims);
    // The caller's second and third fields come from the legacy_uid and email claims. The legacy
    // id is what opens the old-alice tree to her below.
    EXPECT_EQ(db.caller(), (docdb::CallerIdentity{QStringLiteral("alice"), QStringLiteral("old-alice"),
                                                  QStringLiteral("alice@example.com")}));
    EXPECT_FALSE(write("mk_users/alice/tasks/t"));
    EXPECT_FALSE(write("mk_users/old-alice/tasks/t"));
    const auto refused = write("mk_users/bob/tasks/t");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->message.contains(QStringLiteral("Missing or insufficient permissions")));

    auth.signOut();
    EXPECT_EQ(db.caller(), std::nullopt);
    EXPECT_TRUE(write("mk_users/alice/tasks/t"));
}

// The database client outlives the Auth it got its provider from. Asking for the caller after that
// must give no user instead of reaching into the destroyed client.
TEST_F(AuthClientTest, DestroyedClientLeavesItsDatabaseClientSignedOut)
{
    const auto engine = docdb::Engine::inMemory(clock);
    docdb::Database db(engine);
    {
        Auth shortLived(server, clock);
        db.setIdentityProvider(shortLived.identityProvider());
        signIn(shortLived, QStringLiteral("alice"));
        EXPECT_EQ(db.caller()->uid, "alice");
    }
    EXPECT_EQ(db.caller(), std::nullopt);
}

TEST_F(AuthClientTest, ClientsInOneProcessHoldTheirOwnUsers)
{
    Auth bobAuth(server, clock);
    signIn(auth, QStringLiteral("alice"));
    signIn(bobAuth, QStringLiteral("bob"));

    EXPECT_EQ(auth.currentUser()->uid, "alice");
    EXPECT_EQ(bobAuth.currentUser()->uid, "bob");
    bobAuth.signOut();
    EXPECT_EQ(auth.currentUser()->uid, "alice");
    // The forced refresh goes to the shared server, so it shows that alice's session is still open
    // there and not just remembered by her client.
    EXPECT_TRUE(wait(auth.getIDTokenResult(true)).ok()) << "the other client's sign-out ends only its own session";
}

namespace {

// A client whose server has acted on its sign-ins and refreshes while the
// answers are still on their way.
class AuthAnswersOnTheirWayTest : public AuthTest {
protected:
    // Has to be declared before auth, which is constructed from it, as members are initialized in
    // the order of their declaration.
    std::shared_ptr<testkit::HeldAuthBackend> held = std::make_shared<testkit::HeldAuthBackend>(server);
    Auth auth{held, clock};

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Whether the server still keeps the session of a refresh token open.
    bool sessionOpen(const QString& refreshToken) { return server->refreshIdToken(refreshToken).ok(); }

    // The next answer let through as soon as the client asked.
    void answerNext()
    {
        // Lets the client's request reach the backend first. Exactly one held answer is required,
        // so a test notices when the client sent none or more than it should.
        settle();
        ASSERT_EQ(held->held(), 1u);
        held->release();
        settle();
    }
};

// Two choices, what is on its way and what overtakes it, give the four rows below.
struct OvertakenCase {
    QString name;
    bool refresh; // else a sign-in is on its way
    bool bySignOut; // else by a later sign-in of bob, answered first
};

const OvertakenCase overtakenCases[] = {
    {"a refresh, by a sign-out", true, true},
    {"a refresh, by another sign-in", true, false},
    {"a sign-in, by a sign-out", false, true},
    {"a sign-in, by a later sign-in", false, false},
};

MK_PRINT_ROW_AS(OvertakenCase, name)

class AuthOvertakenTest : public AuthAnswersOnTheirWayTest, public ::testing::WithParamInterface<OvertakenCase> {};

} // namespace

// Holds an answer back, changes the user in the meantime, then lets the answer through. The client
// must keep the newer state, still call the waiting completion, and have the session opened by the
// late answer closed on the server.
TEST_P(AuthOvertakenTest, AnAnswerOvertakenOnItsWayChangesNothingAndItsSessionEnds)
{
    const OvertakenCase& c = GetParam();
    std::optional<AuthResult<User>> signedIn;
    std::optional<AuthResult<IDTokenResult>> refreshed;
    if (c.refresh) {
        // The refresh rows first need a finished sign-in, so its answer is let through before the
        // refresh is asked for and held.
        auth.signInWithCustomToken(customToken(QStringLiteral("alice")), {});
        answerNext();
        ASSERT_EQ(auth.currentUser()->uid, "alice");
        auth.getIDTokenResult(true, [&](const AuthResult<IDTokenResult>& r) { refreshed = r; });
    } else {
        auth.signInWithCustomToken(customToken(QStringLiteral("alice")),
                                   [&](const AuthResult<User>& r) { signedIn = r; });
    }
    settle();
    ASSERT_EQ(held->held(), 1u);
    // The answer on its way grants the newest session of the server's.
    const QString overtakenSession = held->grantedRefreshTokens().back();

    if (c.bySignOut) {
        auth.signOut();
    } else {
        auth.signInWithCustomToken(customToken(QStringLiteral("bob")), {});
        settle();
        // Bob's answer was asked for second and so is held at index 1. Releasing it first leaves
        // the older answer on its way while bob becomes current.
        held->release(1);
        settle();
    }
    const std::optional<User> before = auth.currentUser();
    ASSERT_EQ(before ? before->uid : QString(), c.bySignOut ? QString() : QStringLiteral("bob"));
    QStringList tokensHanded;
    // Connected after bob's sign-in has settled, so his own token is not recorded and whatever
    // arrives here comes from the late answer.
    QObject::connect(&auth, &Auth::idTokenChanged, &auth, [&](const QString& token) { tokensHanded.append(token); });

    held->release();
    settle();
    EXPECT_EQ(auth.currentUser(), before) << "the late answer changed the user";
    EXPECT_TRUE(tokensHanded.isEmpty()) << "the late answer reached the database";
    // The probe is itself a refresh with that token, so it comes after the client has settled and
    // runs once.
    EXPECT_FALSE(sessionOpen(overtakenSession)) << "the session the late answer opened stays open on the server";
    if (c.refresh) {
        ASSERT_TRUE(refreshed.has_value());
        // With nobody signed in, the waiting caller gets an error. With bob signed in, it gets
        // bob's token, since a token for alice would no longer match the current user.
        if (c.bySignOut)
            EXPECT_EQ(refreshed->error().code, AuthErrorCode::noCurrentUser);
        else
            EXPECT_EQ(server->verifyIdToken(refreshed->value().token)->uid, "bob") << "answered with the current token";
    } else {
        ASSERT_TRUE(signedIn.has_value());
        ASSERT_FALSE(signedIn->ok());
        // The overtaken sign-in is reported as cancelled, although the server had granted it.
        EXPECT_EQ(signedIn->error().code, AuthErrorCode::cancelled);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthOvertakenTest, ::testing::ValuesIn(overtakenCases),
                         [](const auto& param) { return mk::test::paramName(param.index, param.param.name); });

// Three forced calls made before the first answer must lead to one request, and its answer serves
// all three callers with the same token.
TEST_F(AuthAnswersOnTheirWayTest, CallersAskingDuringARefreshShareItsOneRequest)
{
    auth.signInWithCustomToken(customToken(QStringLiteral("alice")), {});
    answerNext();
    std::vector<AuthResult<IDTokenResult>> answers;
    for (int i = 0; i < 3; ++i)
        auth.getIDTokenResult(true, [&](const AuthResult<IDTokenResult>& r) { answers.push_back(r); });
    settle();
    // Two refreshes with one refresh token would end the session.
    ASSERT_EQ(held->held(), 1u);
    held->release();
    settle();
    ASSERT_EQ(answers.size(), 3u);
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer.ok()) << describe(answer);
        EXPECT_EQ(answer->token, answers.front()->token);
    }
    std::optional<AuthResult<IDTokenResult>> next;
    // A further refresh goes through the server again and succeeds only if the shared one left the
    // client with a refresh token that is still good.
    auth.getIDTokenResult(true, [&](const AuthResult<IDTokenResult>& r) { next = r; });
    answerNext();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->ok()) << "the session did not survive: " << describe(*next);
}
