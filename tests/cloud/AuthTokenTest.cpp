/*
 * Follows a sign-in from the custom token to the grant it is exchanged for, and on through ID
 * token checks and refresh token rotation, with the refusals met on the way. Time is a fake clock
 * that the tests move themselves, so expiry and the rotation grace can be hit to the second or
 * microsecond. The rotation tests run once for each place where sessions can live. With PostgreSQL
 * a second server with the same key, clock and database plays another process; elsewhere both
 * roles fall to one server.
 */
#include "AuthTestFixture.h"
#include "cloud/auth/PostgresAuthSessionStore.h"
#include "cloud/auth/SqliteAuthSessionStore.h"
#include "cloud/postgres/PgConnection.h"
#include "cloud/postgres/ServerStateSchema.h"
#include "platform/LogCapture.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/platform/FakeClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <thread>

using namespace mk;
using namespace mk::auth;
using mk::auth::test::AuthTest;
using mk::auth::test::describe;
using json = nlohmann::json;

namespace {

// Adds nothing to the shared fixture; the type of its own gives these tests a separate suite name.
class AuthTokenTest : public AuthTest {};

// Signs `payload` with the fixture's key as the server would, for tokens the
// server itself refuses to make.
QString signRaw(const P256PrivateKey& key, const QByteArray& header, const QByteArray& payload)
{
    // A JWT signature covers the encoded header and payload joined by a dot, not the raw JSON, so
    // the text signed here is exactly the text sent.
    const QByteArray input = Crypto::base64UrlEncode(header) + '.' + Crypto::base64UrlEncode(payload);
    return QString::fromLatin1(input + '.' + Crypto::base64UrlEncode(*key.sign(input)));
}

// Swaps single parts of a token and leaves the rest as it was. An absent value keeps a part, while
// an empty string replaces it with nothing: QString() as signature turns "h.p.s" into "h.p.". The
// token must already have three parts.
QString withParts(const QString& token, const std::optional<QString>& header, const std::optional<QString>& payload,
                  const std::optional<QString>& signature)
{
    QStringList parts = token.split(QLatin1Char('.'));
    if (header)
        parts[0] = *header;
    if (payload)
        parts[1] = *payload;
    if (signature)
        parts[2] = *signature;
    return parts.join(QLatin1Char('.'));
}

} // namespace

TEST_F(AuthTokenTest, CustomTokenIsAnEs256JwtForTheProjectWithTheGivenClaims)
{
    const QString token = customToken(QStringLiteral("alice"),
                                      {{"email", "alice@example.com"}, {"legacy_uid", "old-alice"}, {"name", "Alice"}});

    EXPECT_EQ(part(token, 0), json({{"alg", "ES256"}, {"typ", "JWT"}}));
    const json payload = part(token, 1);
    // JWT times are whole seconds, so the microseconds of the clock are divided down first.
    const qint64 now = clock.now().micros / 1'000'000;
    // The whole object is compared, so a claim too many fails the test just as a missing one does.
    EXPECT_EQ(payload, json({{"iss", server->customTokenIssuer().toStdString()},
                             {"sub", "alice"},
                             {"uid", "alice"},
                             {"aud", "marrowick"},
                             {"iat", now},
                             {"exp", now + 3600},
                             {"email", "alice@example.com"},
                             {"legacy_uid", "old-alice"},
                             {"name", "Alice"}}));

    const auto verified = server->customTokenVerifier(clock).verify(token);
    ASSERT_TRUE(verified.ok()) << describe(verified);
    EXPECT_EQ(verified->uid, "alice");
    // The way back from seconds to microseconds: the expiry is 3600 seconds after the issue time
    // in the token.
    EXPECT_EQ(verified->expiresAt, Timestamp::fromMicros((now + 3600) * 1'000'000));
}

TEST_F(AuthTokenTest, CustomTokenCreationRefusesBadInput)
{
    // The registered names belong to the server: a caller who could pass "sub" or "exp" would
    // change whom the token names or how long it lasts. A timestamp, raw bytes and infinity have
    // no JSON form of their own, so they are refused instead of being altered silently.
    const struct {
        const char* what;
        QString uid;
        docdb::Map claims;
    } cases[] = {
        {"empty uid", QString(), {}},
        {"overlong uid", QString(129, QLatin1Char('u')), {}},
        {"registered claim exp", QStringLiteral("alice"), {{"exp", 1}}},
        {"registered claim sub", QStringLiteral("alice"), {{"sub", "mallory"}}},
        {"registered claim aud", QStringLiteral("alice"), {{"aud", "other"}}},
        {"timestamp claim", QStringLiteral("alice"), {{"since", Timestamp::fromMillis(5)}}},
        {"bytes claim", QStringLiteral("alice"), {{"blob", QByteArray("x")}}},
        {"non-finite number", QStringLiteral("alice"), {{"n", std::numeric_limits<double>::infinity()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto token = server->createCustomToken(c.uid, c.claims);
        ASSERT_FALSE(token.ok());
        EXPECT_EQ(token.error().code, AuthErrorCode::invalidArgument);
    }
}

// Every refusal is checked on both sides: the client that signs in and the
// server that exchanges the token. A refused client stays signed out.
TEST_F(AuthTokenTest, TokensFailingVerificationAreRefusedWithTheirReason)
{
    // Two minutes ahead of the server's clock, so a token made on it has an issue time that still
    // lies in the future for the server.
    FakeClock aheadClock(clock.now().addSeconds(120));
    // Each of these three servers differs from the fixture's in one thing, namely the key, the
    // project or the clock, so that a refusal has a single cause.
    const auto otherKeyServer = std::make_shared<AuthServer>(newKey(), AuthServer::defaultProjectId, clock);
    const auto otherProjectServer = std::make_shared<AuthServer>(key, QStringLiteral("other-project"), clock);
    const auto aheadServer = std::make_shared<AuthServer>(key, AuthServer::defaultProjectId, aheadClock);
    const qint64 now = clock.now().micros / 1'000'000;
    // The claims cases below copy this payload and change one claim in the copy, which ties the
    // refusal to that claim.
    const json validPayload = {{"iss", server->customTokenIssuer().toStdString()},
                               {"sub", "alice"},
                               {"aud", "marrowick"},
                               {"iat", now},
                               {"exp", now + 3600}};
    // Signs with the server's own key, so these tokens pass the signature check and must be
    // stopped by their claims. The payload comes by value and the caller's copy stays as it was.
    auto signedPayload = [&](json payload) {
        return signRaw(key, R"({"alg":"ES256","typ":"JWT"})", QByteArray::fromStdString(payload.dump()));
    };

    const struct {
        const char* what;
        // A function instead of a finished token: the token is then made after the loop has reset
        // the clock, and the "expired" case can move the clock while making its own.
        std::function<QString()> token;
        AuthErrorCode code;
    } cases[] = {
        {"signed by another key", [&] { return *otherKeyServer->createCustomToken(QStringLiteral("alice")); },
         AuthErrorCode::invalidSignature},
        {"payload changed after signing",
         [&] {
             json payload = part(customToken(QStringLiteral("alice")), 1);
             // Subject and uid change together, so the payload agrees with itself and the
             // signature alone gives the change away.
             payload["sub"] = payload["uid"] = "mallory";
             return withParts(customToken(QStringLiteral("alice")), {}, encodePart(payload), {});
         },
         AuthErrorCode::invalidSignature},
        {"signature cut short",
         [&] { return withParts(customToken(QStringLiteral("alice")), {}, {}, QStringLiteral("AAAA")); },
         AuthErrorCode::invalidSignature},
        {"expired",
         [&] {
             const QString token = customToken(QStringLiteral("alice"));
             // Exactly one token lifetime passes, which brings the clock to the expiry instant.
             // The loop sets it back before the next case.
             clock.advanceSeconds(3600);
             return token;
         },
         AuthErrorCode::tokenExpired},
        {"made for another project", [&] { return *otherProjectServer->createCustomToken(QStringLiteral("alice")); },
         AuthErrorCode::audienceMismatch},
        {"issued two minutes ahead", [&] { return *aheadServer->createCustomToken(QStringLiteral("alice")); },
         AuthErrorCode::tokenNotYetValid},
        {"alg none",
         [&] {
             // The signature part becomes empty, which is the form of an unsecured JWT: two dots
             // with nothing after the second.
             return withParts(customToken(QStringLiteral("alice")), encodePart({{"alg", "none"}, {"typ", "JWT"}}), {},
                              QString());
         },
         AuthErrorCode::unsupportedAlgorithm},
        {"alg HS256",
         [&] {
             // The old signature no longer fits the new header, yet the expected code names the
             // algorithm. The algorithm therefore has to be judged before the signature.
             return withParts(customToken(QStringLiteral("alice")), encodePart({{"alg", "HS256"}, {"typ", "JWT"}}), {},
                              {});
         },
         AuthErrorCode::unsupportedAlgorithm},
        {"no alg",
         [&] {
             // A header without "alg" counts as malformed, unlike one that names an algorithm the
             // server does not take.
             return withParts(customToken(QStringLiteral("alice")), encodePart({{"typ", "JWT"}}), {}, {});
         },
         AuthErrorCode::malformedToken},
        {"critical header extension",
         [&] {
             // "crit" lists header extensions that a reader must understand or else refuse the
             // token. The signature is right, so this checks that the list is not passed over.
             return signRaw(key, R"({"alg":"ES256","crit":["b64"],"b64":false})",
                            QByteArray::fromStdString(validPayload.dump()));
         },
         AuthErrorCode::malformedToken},
        {"an ID token", [&] { return server->exchangeCustomToken(customToken(QStringLiteral("alice")))->idToken; },
         AuthErrorCode::issuerMismatch},
        {"lives two hours",
         [&] {
             json payload = validPayload;
             // Twice the 3600 seconds the server gives its own custom tokens. Neither the
             // signature nor the expiry is at fault here, so the length of life itself is refused.
             payload["exp"] = now + 7200;
             return signedPayload(payload);
         },
         AuthErrorCode::invalidClaims},
        {"uid differs from subject",
         [&] {
             json payload = validPayload;
             // The subject stays alice, so the token names two users and must not count for either
             // of them.
             payload["uid"] = "mallory";
             return signedPayload(payload);
         },
         AuthErrorCode::invalidClaims},
        {"no expiry",
         [&] {
             json payload = validPayload;
             // Without an expiry there would be no instant at which the token stops working.
             payload.erase("exp");
             return signedPayload(payload);
         },
         AuthErrorCode::invalidClaims},
        {"payload not JSON", [&] { return signRaw(key, R"({"alg":"ES256"})", "not json"); },
         AuthErrorCode::malformedToken},
        {"empty", [] { return QString(); }, AuthErrorCode::malformedToken},
        {"plain text", [] { return QStringLiteral("not a token"); }, AuthErrorCode::malformedToken},
        {"two parts", [] { return QStringLiteral("eyJhbGciOiJFUzI1NiJ9.e30"); }, AuthErrorCode::malformedToken},
        {"four parts", [&] { return customToken(QStringLiteral("alice")) + QStringLiteral(".x"); },
         AuthErrorCode::malformedToken},
        {"header not base64url",
         [&] { return withParts(customToken(QStringLiteral("alice")), QStringLiteral("e3+/"), {}, {}); },
         AuthErrorCode::malformedToken},
        {"header a JSON array",
         [&] { return withParts(customToken(QStringLiteral("alice")), encodePart(json::array()), {}, {}); },
         AuthErrorCode::malformedToken},
        {"non-ASCII text", [&] { return customToken(QStringLiteral("alice")).replace(0, 1, QStringLiteral("é")); },
         AuthErrorCode::malformedToken},
        {"overlong", [&] { return QString(Jwt::maxTokenLength + 1, QLatin1Char('a')); }, AuthErrorCode::malformedToken},
    };

    const Timestamp start = clock.now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what an earlier case did to the clock, so the order of the cases does not matter.
        clock.set(start);
        const QString token = c.token();

        // The same token goes to the server directly and then through a client. The client must
        // report the same code as the server.
        const auto exchanged = server->exchangeCustomToken(token);
        ASSERT_FALSE(exchanged.ok());
        EXPECT_EQ(exchanged.error().code, c.code) << describe(exchanged.error());

        Auth client(server, clock);
        const auto signedIn = wait(client.signInWithCustomToken(token));
        ASSERT_FALSE(signedIn.ok());
        EXPECT_EQ(signedIn.error().code, c.code) << describe(signedIn.error());
        // An error message must not quote the token, judged by its first 40 characters. The empty
        // token is left out because every string contains the empty string.
        EXPECT_FALSE(signedIn.error().message.contains(token.left(40)) && !token.isEmpty());
        EXPECT_EQ(client.currentUser(), std::nullopt);
    }
}

TEST_F(AuthTokenTest, TokenExpiresAtItsExpiryInstantNotBefore)
{
    const QString token = customToken(QStringLiteral("alice"));
    // Stops one microsecond short of the expiry, at 3,599,999,999 of 3,600,000,000. The token
    // keeps whole seconds, so this relies on the fake clock standing on a full second when the
    // token is made.
    clock.advanceMicros(3600LL * 1'000'000 - 1);
    EXPECT_TRUE(server->customTokenVerifier(clock).verify(token).ok());
    // The last microsecond brings the clock to the expiry itself, which already counts as expired:
    // a token holds while now is less than its expiry.
    clock.advanceMicros(1);
    EXPECT_EQ(server->customTokenVerifier(clock).verify(token).error().code, AuthErrorCode::tokenExpired);
}

TEST_F(AuthTokenTest, ServerChecksIdTokensAndRefusesCustomTokensInTheirPlace)
{
    const QString custom = customToken(QStringLiteral("alice"),
                                       {{"legacy_uid", "old-alice"}, {"email", "a@example.com"}});
    const auto grant = server->exchangeCustomToken(custom);
    ASSERT_TRUE(grant.ok()) << describe(grant);

    const auto verified = server->verifyIdToken(grant->idToken);
    ASSERT_TRUE(verified.ok()) << describe(verified);
    // The claims given to the custom token have travelled through the exchange into the ID token.
    EXPECT_EQ(verified->callerIdentity(), (docdb::CallerIdentity{QStringLiteral("alice"), QStringLiteral("old-alice"),
                                                                 QStringLiteral("a@example.com")}));
    // Both kinds are signed with the same key, so the signature cannot tell them apart; the issuer
    // does.
    EXPECT_EQ(server->verifyIdToken(custom).error().code, AuthErrorCode::issuerMismatch);

    clock.advanceSeconds(AuthServer::idTokenLifetimeSeconds);
    EXPECT_EQ(server->verifyIdToken(grant->idToken).error().code, AuthErrorCode::tokenExpired);
}

// A refresh token used again past its grace ends the session as stolen, and
// the operator is told which user's session, never the token.
TEST_F(AuthTokenTest, ARefreshTokenUsedTwiceIsLoggedWithoutTheToken)
{
    const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice")));
    ASSERT_TRUE(grant.ok()) << describe(grant);
    const auto refreshed = server->refreshIdToken(grant->refreshToken);
    ASSERT_TRUE(refreshed.ok()) << describe(refreshed);
    // One second past the grace, where a repeat no longer counts as a retry.
    clock.advanceSeconds(AuthServer::kRotationGraceSeconds + 1);
    // Starts after the sign-in and the first refresh, so it catches just what the reuse writes.
    mk::test::LogCapture log;
    EXPECT_EQ(server->refreshIdToken(grant->refreshToken).error().code, AuthErrorCode::sessionRevoked);
    QStringList told;
    for (const QString& line : log.at(QtWarningMsg))
        if (line.startsWith(QLatin1String("mk.security: ")))
            told << line;
    // One reuse gives one security warning. The whole log is printed on failure, since a line
    // under another prefix would not show up in the count.
    ASSERT_EQ(told.size(), 1) << log.all().toStdString();
    EXPECT_TRUE(told.first().contains(QLatin1String("user alice"))) << told.first().toStdString();
    // Neither the reused token nor its successor may appear at any log level, not just in the
    // warning.
    EXPECT_FALSE(log.all().contains(grant->refreshToken));
    EXPECT_FALSE(log.all().contains(refreshed->refreshToken));
}

TEST_F(AuthTokenTest, RevokedSessionCannotBeRefreshed)
{
    const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice")));
    ASSERT_TRUE(grant.ok()) << describe(grant);
    const auto refreshed = server->refreshIdToken(grant->refreshToken);
    ASSERT_TRUE(refreshed.ok()) << describe(refreshed);

    server->revokeRefreshToken(refreshed->refreshToken);
    // Repeated on purpose: ending a session that has already ended must pass quietly.
    server->revokeRefreshToken(refreshed->refreshToken);
    EXPECT_EQ(server->refreshIdToken(refreshed->refreshToken).error().code, AuthErrorCode::sessionRevoked);
    // A token that never existed gets the same answer as a revoked one, so the answer does not
    // tell which of them the caller holds.
    EXPECT_EQ(server->refreshIdToken(QStringLiteral("made-up")).error().code, AuthErrorCode::sessionRevoked);
}

TEST_F(AuthTokenTest, OnlyCallerIdentityClaimsThatAreNonEmptyStringsCount)
{
    // Claims of the wrong type or without content do not make the sign-in fail; they are left out
    // of the caller's identity. So 42 is not read as the text "42", and an empty legacy uid does
    // not become an identity of its own.
    const struct {
        const char* what;
        docdb::Map claims;
        std::optional<QString> legacyUid;
        std::optional<QString> email;
    } cases[] = {
        {"strings",
         {{"legacy_uid", "old"}, {"email", "a@example.com"}},
         QStringLiteral("old"),
         QStringLiteral("a@example.com")},
        {"absent", {}, std::nullopt, std::nullopt},
        {"empty", {{"legacy_uid", ""}, {"email", ""}}, std::nullopt, std::nullopt},
        {"numbers", {{"legacy_uid", 42}, {"email", 1.5}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice"), c.claims));
        ASSERT_TRUE(grant.ok()) << describe(grant);
        const auto identity = server->verifyIdToken(grant->idToken)->callerIdentity();
        EXPECT_EQ(identity.uid, "alice");
        EXPECT_EQ(identity.legacyUid, c.legacyUid);
        EXPECT_EQ(identity.email, c.email);
    }
}

namespace {

// The parameter of the rotation tests: where the server under test keeps its sessions.
enum class SessionPlace { memory, file, database };

// Failures name the place, not its bytes.
[[maybe_unused]] void PrintTo(SessionPlace place, std::ostream* os)
{
    *os << (place == SessionPlace::memory ? "in memory"
            : place == SessionPlace::file ? "in the session file"
                                          : "in PostgreSQL");
}

// The same session rules whether sessions live in memory, in the key
// folder's file or in PostgreSQL, where a second server (another process)
// on the same database takes part.
class AuthRotationTest : public AuthTest, public ::testing::WithParamInterface<SessionPlace> {
protected:
    // Puts the chosen store behind the server. For "memory" neither branch applies and the server
    // keeps the sessions the way it does when no store has been handed to it.
    void SetUp() override
    {
        QString why;
        if (GetParam() == SessionPlace::file) {
            ASSERT_TRUE(m_dir.isValid());
            auto store = SqliteAuthSessionStore::open(m_dir.filePath(SqliteAuthSessionStore::fileName), &why);
            ASSERT_TRUE(store) << why.toStdString();
            server->keepSessionsIn(std::move(store));
        }
        if (GetParam() == SessionPlace::database) {
            auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
            // A machine without PostgreSQL skips this variant, and the memory and file variants
            // still run.
            if (!cluster)
                GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
            // A fresh database for each test, so no sessions are left over from another one.
            const QString database = cluster->createDatabase(&why);
            ASSERT_FALSE(database.isEmpty()) << why.toStdString();
            // With the same key and project, either server accepts tokens signed by the other, and
            // the shared clock gives both the same idea of the grace.
            m_peer = std::make_shared<AuthServer>(key, AuthServer::defaultProjectId, clock);
            // Each server gets its own connection, as two processes would have. The schema step
            // runs twice on one database, so the second run has to accept what the first one made.
            for (AuthServer* s : {server.get(), m_peer.get()}) {
                auto db = mk::pg::Connection::open(database, &why);
                ASSERT_TRUE(db && mk::pg::ServerStateSchema::ensure(*db, &why)) << why.toStdString();
                s->keepSessionsIn(std::make_unique<PostgresAuthSessionStore>(db));
            }
        }
    }
    // The server a second process would be: the same one unless the
    // sessions live in the database.
    AuthServer& other() { return m_peer ? *m_peer : *server; }

    QTemporaryDir m_dir;
    // Stays null except in the PostgreSQL variant; other() relies on that.
    std::shared_ptr<AuthServer> m_peer;
};

} // namespace

TEST_P(AuthRotationTest, RefreshTokensAreGoodOnceAndAReusedOneEndsTheSession)
{
    const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice"), {{"email", "a@example.com"}}));
    ASSERT_TRUE(grant.ok()) << describe(grant);
    const auto first = server->refreshIdToken(grant->refreshToken);
    ASSERT_TRUE(first.ok()) << describe(first);
    EXPECT_NE(first->refreshToken, grant->refreshToken);
    EXPECT_EQ(server->verifyIdToken(first->idToken)->callerIdentity().email, QStringLiteral("a@example.com"));
    // An hour goes by, yet the session is still good: its refresh token outlasts the 3600 seconds
    // given to the custom token that began it.
    clock.advanceSeconds(3600);
    // The second server takes a token that the first one issued, which works because they share
    // the stored sessions.
    const auto second = other().refreshIdToken(first->refreshToken);
    ASSERT_TRUE(second.ok()) << describe(second);

    // Someone replays the first token: the session ends, for the holder of
    // the newest token too.
    EXPECT_EQ(other().refreshIdToken(grant->refreshToken).error().code, AuthErrorCode::sessionRevoked);
    // The newest token was never misused itself, yet it ends with its session. The server cannot
    // tell which holder is the rightful one, so both must sign in again.
    EXPECT_EQ(server->refreshIdToken(second->refreshToken).error().code, AuthErrorCode::sessionRevoked);
    EXPECT_EQ(server->refreshIdToken(first->refreshToken).error().code, AuthErrorCode::sessionRevoked);

    // Other sessions of the user are untouched.
    const auto other = server->exchangeCustomToken(customToken(QStringLiteral("alice")));
    // From here on "other" is the new grant and hides the fixture's method of that name.
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(server->refreshIdToken(other->refreshToken).ok());
}

// A refresh whose answer was lost is sent again; an app may send one twice
// at once. Shortly after, the same token gets the same next token back, and
// the session goes on; later, or once that next token was used, a repeat is
// a reuse and ends the session.
TEST_P(AuthRotationTest, ARefreshRepeatedWithinTheGraceGetsTheSameNextToken)
{
    const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice"), {{"email", "a@example.com"}}));
    ASSERT_TRUE(grant.ok()) << describe(grant);
    const auto first = server->refreshIdToken(grant->refreshToken);
    ASSERT_TRUE(first.ok()) << describe(first);
    // Exactly the length of the grace: the last second still counts as inside it. The tests for a
    // late repeat add one second to this value.
    clock.advanceSeconds(AuthServer::kRotationGraceSeconds);
    const auto again = other().refreshIdToken(grant->refreshToken);
    ASSERT_TRUE(again.ok()) << describe(again);
    // The repeat leads to the token already handed out, not to a second branch of the session.
    EXPECT_EQ(again->refreshToken, first->refreshToken);
    // The repeated answer also brings a usable ID token, with the claims of the sign-in still in
    // it.
    const auto verified = server->verifyIdToken(again->idToken);
    ASSERT_TRUE(verified.ok()) << describe(verified);
    EXPECT_EQ(verified->uid, "alice");
    EXPECT_EQ(verified->callerIdentity().email, QStringLiteral("a@example.com"));

    // Answering the repeat did not use up the next token, so the session moves on from it in the
    // normal way.
    const auto next = other().refreshIdToken(first->refreshToken);
    ASSERT_TRUE(next.ok()) << describe(next);
    EXPECT_NE(next->refreshToken, first->refreshToken);
}

TEST_P(AuthRotationTest, ARepeatAfterTheGraceOrAfterTheNextTokenWasUsedEndsTheSession)
{
    struct Case {
        const char* name;
        // Seconds between the last refresh and the repeat of the first token.
        qint64 after;
        bool nextUsed;
    };
    // Each case breaks one condition of the grace. In the first the successor is unused but the
    // time is up; in the second only one second has passed, so the use of the successor is what
    // makes the repeat a reuse.
    for (const Case c :
         {Case{"after the grace", AuthServer::kRotationGraceSeconds + 1, false}, Case{"next token used", 1, true}}) {
        SCOPED_TRACE(c.name);
        const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice")));
        ASSERT_TRUE(grant.ok()) << describe(grant);
        const auto first = server->refreshIdToken(grant->refreshToken);
        ASSERT_TRUE(first.ok()) << describe(first);
        // Follows the chain to its latest token, which has to be dead at the end as well.
        QString newest = first->refreshToken;
        if (c.nextUsed) {
            const auto second = server->refreshIdToken(first->refreshToken);
            ASSERT_TRUE(second.ok()) << describe(second);
            newest = second->refreshToken;
        }
        clock.advanceSeconds(c.after);
        EXPECT_EQ(other().refreshIdToken(grant->refreshToken).error().code, AuthErrorCode::sessionRevoked);
        EXPECT_EQ(server->refreshIdToken(newest).error().code, AuthErrorCode::sessionRevoked);
    }
}

// The grace is for the client that made the rotation and for the minute
// after it by the server's clock: a copy of the old token in anyone else's
// hands, or a clock set back past the rotation, ends the session for all.
TEST_P(AuthRotationTest, TheGraceAnswersOnlyTheRotatingClientAndAClockSetBackEndsIt)
{
    const QString app = QStringLiteral("app-client");
    const QString thief = QStringLiteral("other-client");
    struct Case {
        const char* name;
        QString firstBy; // who rotates the token
        qint64 then; // seconds the clock moves before the repeat
        QString repeatBy;
        bool answered;
    };
    // An answer needs both the rotating client and a clock that has not gone back. A naive check
    // would compute -1 second since the rotation and find that below the grace; the last case
    // makes sure that a negative age does not pass. The case without a client name shows that
    // leaving the name out is not taken as a match.
    for (const Case& c : {Case{"the same client inside the grace", app, 2, app, true},
                          Case{"another client inside the grace", app, 2, thief, false},
                          Case{"no client inside the grace", app, 2, QString(), false},
                          Case{"the app after a thief rotated first", thief, 1, app, false},
                          Case{"the same client after a clock step back", app, -3600, app, false},
                          Case{"the same client after a one-second step back", app, -1, app, false}}) {
        SCOPED_TRACE(c.name);
        const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice")));
        ASSERT_TRUE(grant.ok()) << describe(grant);
        // The name given here is stored with the rotation and is what a later repeat is measured
        // against.
        const auto first = server->refreshIdToken(grant->refreshToken, c.firstBy);
        ASSERT_TRUE(first.ok()) << describe(first);
        clock.advanceSeconds(c.then);
        const auto repeat = other().refreshIdToken(grant->refreshToken, c.repeatBy);
        if (c.answered) {
            ASSERT_TRUE(repeat.ok()) << describe(repeat);
            EXPECT_EQ(repeat->refreshToken, first->refreshToken);
            // The successor is presented by the client that rotated, and it still works after the
            // repeat.
            EXPECT_TRUE(server->refreshIdToken(first->refreshToken, c.firstBy).ok());
        } else {
            EXPECT_EQ(repeat.error().code, AuthErrorCode::sessionRevoked);
            // The whole chain ended: whoever holds the successor is out too.
            EXPECT_EQ(server->refreshIdToken(first->refreshToken, c.firstBy).error().code,
                      AuthErrorCode::sessionRevoked);
        }
        // Takes the step back again, so each case begins at the same time whichever way the one
        // before moved the clock.
        clock.advanceSeconds(-c.then);
    }
}

TEST_P(AuthRotationTest, TwoRefreshesAtOnceWithOneTokenRotateItOnce)
{
    // How two threads interleave differs from run to run, so several rounds give the race more
    // chances to show itself.
    for (int round = 0; round < 10; ++round) {
        const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice")));
        ASSERT_TRUE(grant.ok()) << describe(grant);
        // Each thread writes to an element of its own and the results are read after both joins,
        // so the array needs no lock.
        AuthResult<SignInGrant> answers[2];
        std::thread a([&] { answers[0] = server->refreshIdToken(grant->refreshToken); });
        // In the PostgreSQL variant the two calls meet in the database; in the others they meet
        // inside one server object, which must then cope with calls from two threads.
        std::thread b([&] { answers[1] = other().refreshIdToken(grant->refreshToken); });
        a.join();
        b.join();
        // Whichever call comes second must be answered as a repeat within the grace. Taking it for
        // a reuse would end the session of an honest client that sent twice.
        ASSERT_TRUE(answers[0].ok()) << describe(answers[0]);
        ASSERT_TRUE(answers[1].ok()) << describe(answers[1]);
        EXPECT_EQ(answers[0]->refreshToken, answers[1]->refreshToken);
        // The shared successor still refreshes, so the race did not end the session behind the two
        // good answers.
        EXPECT_TRUE(server->refreshIdToken(answers[0]->refreshToken).ok());
    }
}

TEST_P(AuthRotationTest, ACustomTokenSignsInOnce)
{
    const QString token = customToken(QStringLiteral("alice"));
    ASSERT_TRUE(server->exchangeCustomToken(token).ok());
    // In the PostgreSQL variant the second server refuses the token, so the record of its use has
    // to lie in the shared store and not in the memory of one server.
    const auto again = other().exchangeCustomToken(token);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, AuthErrorCode::invalidClaims);
    // Half the lifetime later the token has still not expired, so the refusal must come from the
    // record of its use, which has to be kept at least this long.
    clock.advanceSeconds(AuthServer::customTokenLifetimeSeconds / 2);
    EXPECT_FALSE(server->exchangeCustomToken(token).ok());
    // The user is not locked out: a newly made token for the same uid signs in.
    EXPECT_TRUE(server->exchangeCustomToken(customToken(QStringLiteral("alice"))).ok());
}

INSTANTIATE_TEST_SUITE_P(Sessions, AuthRotationTest,
                         ::testing::Values(SessionPlace::memory, SessionPlace::file, SessionPlace::database),
                         [](const ::testing::TestParamInfo<SessionPlace>& param) {
                             // GoogleTest accepts letters and digits in these names and needs them
                             // to be unique, so they are separate from the readable texts of
                             // PrintTo.
                             switch (param.param) {
                             case SessionPlace::memory: return std::string("InMemory");
                             case SessionPlace::file: return std::string("InTheSessionFile");
                             case SessionPlace::database: return std::string("InPostgresSharedByTwoServers");
                             }
                             // Reached by no named value; it gives the lambda a result on the path
                             // after the switch.
                             return std::string();
                         });

TEST(AuthSessionStoreTest, AFileFromBeforeRotationKeepsItsSessions)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(SqliteAuthSessionStore::fileName);
    {
        // Builds the older file by hand with SQLite, bypassing the store: four columns, none of
        // them about rotation, and one session with the single byte 01 as its digest.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "CREATE TABLE sessions (digest BLOB PRIMARY KEY, uid TEXT NOT NULL, claims TEXT NOT NULL,"
                         " auth_time INTEGER NOT NULL) WITHOUT ROWID;"
                         "INSERT INTO sessions VALUES (x'01', 'ann', '{}', 7)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        // Closed before the store opens the same file, so the store starts with no other
        // connection on it.
        sqlite3_close(db);
    }
    QString why;
    auto store = SqliteAuthSessionStore::open(file, &why);
    ASSERT_TRUE(store) << why.toStdString();
    const auto old = store->find(QByteArray("\x01", 1));
    // Two questions: whether the store could be asked at all, and whether it found the session.
    ASSERT_TRUE(old.ok() && *old);
    EXPECT_EQ((*old)->uid, "ann");
    // A session from before rotation reads as one that was never rotated, so its token can still
    // be refreshed.
    EXPECT_TRUE((*old)->rotatedTo.isEmpty());
    // put() returns something that is true on a failure, hence ASSERT_FALSE. Storing under the
    // same digest replaces the old row, which shows that the opened file now has room for the
    // rotation fields.
    ASSERT_FALSE(store->put(QByteArray("\x01", 1), {"ann", "{}", 7, QByteArray("\x02", 1), 100, 90, "box"}));
    const auto rotated = store->find(QByteArray("\x01", 1));
    ASSERT_TRUE(rotated.ok() && *rotated);
    EXPECT_EQ((*rotated)->rotatedTo, QByteArray("\x02", 1));
    EXPECT_EQ((*rotated)->rotatedAt, 90);
    EXPECT_EQ((*rotated)->sealedSuccessor, "box");
    // 101 is later than all the times stored with this session (7, 100 and 90), so the purge takes
    // it.
    EXPECT_FALSE(store->purgeForgettable(101));
    const auto gone = store->find(QByteArray("\x01", 1));
    // A missing session is a successful lookup with an empty value, not a store failure. The token
    // server depends on that difference to tell "revoked" from "unavailable".
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(*gone);
}

// A session store always lives in a file: an unnamed one must not quietly hold sessions in memory only.
TEST(SqliteAuthSessionStoreTest, AStoreWithoutAFileIsRefused)
{
    QString why;
    // SQLite accepts an empty file name and opens a private temporary database for it, so the
    // refusal has to come from the store itself.
    EXPECT_FALSE(SqliteAuthSessionStore::open(QString(), &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("cannot open the session store"))) << why.toStdString();
}
