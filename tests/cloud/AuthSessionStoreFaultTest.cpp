// A session store that cannot be asked (a database away, a failing disk)
// says nothing about any session: the token server answers "unavailable",
// keeps every session, and the same tokens work once the store is back.
#include "AuthTestFixture.h"
#include "cloud/auth/SqliteAuthSessionStore.h"

#include <QTemporaryDir>
#include <set>

using namespace mk;
using namespace mk::auth;
using mk::auth::test::AuthTest;
using mk::auth::test::describe;

namespace {

// Names the calls a test can make fail. Most fail before the inner store is touched;
// markRotatedAfterApplying fails after the inner store has done the work.
enum class Op { find, put, insertNew, markRotated, markRotatedAfterApplying, remove };

// A text distinctive enough to search for, so that expectRetryable can tell whether it leaked into
// an answer to the client.
const QString kLibraryText = QStringLiteral("disk I/O error at page 7");

// The file store, with chosen calls failing as a library would.
class FaultyStore final : public AuthSessionStore {
public:
    explicit FaultyStore(std::unique_ptr<AuthSessionStore> inner) : m_inner(std::move(inner)) {}

    // Empty lets all calls through. Tests change it between two requests to break the store and to
    // bring it back.
    std::set<Op> failing;

    AuthStoreStatus put(const QByteArray& digest, const StoredAuthSession& session) override
    {
        if (failing.contains(Op::put))
            return fault();
        return m_inner->put(digest, session);
    }
    AuthStoreResult<bool> insertNew(const QByteArray& digest, const StoredAuthSession& session) override
    {
        if (failing.contains(Op::insertNew))
            return fault();
        return m_inner->insertNew(digest, session);
    }
    AuthStoreResult<bool> markRotated(const QByteArray& digest, const AuthRotation& rotation) override
    {
        if (failing.contains(Op::markRotated))
            return fault();
        // The connection drops after the commit: done, but not told.
        if (failing.contains(Op::markRotatedAfterApplying)) {
            // The inner result is dropped on purpose: the caller hears of a fault although the
            // rotation is stored. A retry therefore meets a token that is already rotated.
            m_inner->markRotated(digest, rotation);
            return fault();
        }
        return m_inner->markRotated(digest, rotation);
    }
    AuthStoreResult<std::optional<StoredAuthSession>> find(const QByteArray& digest) const override
    {
        if (failing.contains(Op::find))
            return fault();
        return m_inner->find(digest);
    }
    AuthStoreStatus remove(const QByteArray& digest) override
    {
        if (failing.contains(Op::remove))
            return fault();
        return m_inner->remove(digest);
    }
    // Has no switch in Op, so purging goes on working while other calls fail.
    AuthStoreStatus purgeForgettable(qint64 now) override { return m_inner->purgeForgettable(now); }

private:
    // The failure converts to the plain status as well as to the results with a value, so one
    // helper serves all the overrides.
    static AuthStoreFailure fault() { return {kLibraryText}; }
    std::unique_ptr<AuthSessionStore> m_inner;
};

class AuthSessionStoreFaultTest : public AuthTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString why;
        auto file = SqliteAuthSessionStore::open(m_dir.filePath(SqliteAuthSessionStore::fileName), &why);
        ASSERT_TRUE(file) << why.toStdString();
        auto faulty = std::make_unique<FaultyStore>(std::move(file));
        // The plain pointer must be taken before the move on the next line, which hands the store
        // to the server. It stays good for as long as the server keeps that store.
        m_store = faulty.get();
        server->keepSessionsIn(std::move(faulty));
    }

    // Checks the two halves of a store fault as a client sees it: a code that invites another try,
    // and a message without the library's words.
    static void expectRetryable(const AuthError& error)
    {
        EXPECT_EQ(error.code, AuthErrorCode::unavailable) << describe(error);
        EXPECT_FALSE(error.message.contains(kLibraryText)) << "the library's text stays in the server's log";
    }

    QTemporaryDir m_dir;
    FaultyStore* m_store = nullptr;
};

} // namespace

TEST_F(AuthSessionStoreFaultTest, ARefreshTheStoreFailsIsRetryableAndTheSameTokenWorksAfterwards)
{
    // Signs in afresh for each failing call, so that a round does not depend on the session left
    // by the one before.
    for (const Op op : {Op::find, Op::insertNew, Op::markRotated, Op::markRotatedAfterApplying}) {
        SCOPED_TRACE(int(op));
        const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice")));
        ASSERT_TRUE(grant.ok()) << describe(grant);
        m_store->failing = {op};
        const auto refused = server->refreshIdToken(grant->refreshToken);
        ASSERT_FALSE(refused.ok());
        expectRetryable(refused.error());
        m_store->failing.clear();

        // A little time passes, as it would before a real retry. In the markRotatedAfterApplying
        // round the token was rotated five seconds ago, so the retry succeeds as a repeat within
        // the grace.
        clock.advanceSeconds(5);
        const auto retried = server->refreshIdToken(grant->refreshToken);
        ASSERT_TRUE(retried.ok()) << describe(retried);
        // Using the returned token shows that it belongs to a live session and was not merely
        // handed out.
        const auto next = server->refreshIdToken(retried->refreshToken);
        EXPECT_TRUE(next.ok()) << describe(next) << ": the session goes on with the token handed back";
    }
}

TEST_F(AuthSessionStoreFaultTest, ASignInTheStoreFailsCanBeTriedAgainWithTheSameCustomToken)
{
    // A custom token signs in once, so a sign-in that failed in the store must not leave it
    // counted as used. Both writes are broken in turn, and the same token must still work
    // afterwards.
    for (const Op op : {Op::put, Op::insertNew}) {
        SCOPED_TRACE(int(op));
        const QString custom = customToken(QStringLiteral("alice"));
        m_store->failing = {op};
        const auto refused = server->exchangeCustomToken(custom);
        ASSERT_FALSE(refused.ok());
        expectRetryable(refused.error());
        m_store->failing.clear();
        const auto signedIn = server->exchangeCustomToken(custom);
        ASSERT_TRUE(signedIn.ok()) << describe(signedIn);
        EXPECT_TRUE(server->refreshIdToken(signedIn->refreshToken).ok());
    }
}

// Ending a session for a reused token goes newest first: a store failing
// halfway leaves the way to the rest, and the next try ends it all.
TEST_F(AuthSessionStoreFaultTest, AReuseTheStoreCannotEndYetIsEndedOnTheNextTry)
{
    const auto grant = server->exchangeCustomToken(customToken(QStringLiteral("alice")));
    ASSERT_TRUE(grant.ok());
    const auto first = server->refreshIdToken(grant->refreshToken);
    ASSERT_TRUE(first.ok());
    // One second past the grace turns the repeat of the old token from a retry into a reuse.
    clock.advanceSeconds(AuthServer::kRotationGraceSeconds + 1);
    // The reuse is noticed, but the session cannot be removed. The answer has to be "unavailable",
    // because "revoked" would claim an end that has not happened.
    m_store->failing = {Op::remove};
    const auto refused = server->refreshIdToken(grant->refreshToken);
    ASSERT_FALSE(refused.ok());
    expectRetryable(refused.error());
    m_store->failing.clear();
    // The old token must still be known here for its reuse to be noticed again; this time the
    // removal goes through.
    EXPECT_EQ(server->refreshIdToken(grant->refreshToken).error().code, AuthErrorCode::sessionRevoked);
    // The successor is out too, so the second try ended the whole chain and not just the reused
    // token.
    EXPECT_EQ(server->refreshIdToken(first->refreshToken).error().code, AuthErrorCode::sessionRevoked);
}
