// What the identity server relies on from its account store, checked
// against both: the local identity's SQLite file and the server's
// PostgreSQL database. The policies (form expiry and caps, proof ids, guess
// counters, codes and token rotation) are written in each store's own SQL,
// so a store passes only when it behaves as the other does from outside,
// including across a restart on the same data.
#include "cloud/identity/PostgresAccountStore.h"
#include "cloud/identity/SqliteAccountStore.h"
#include "cloud/postgres/PgConnection.h"
#include "cloud/postgres/ServerStateSchema.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace mk::test {

namespace {

class AccountStoreContractTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (isSqlite()) {
            ASSERT_TRUE(m_dir.isValid());
            m_place = m_dir.filePath(SqliteAccountStore::fileName);
        } else {
            QString why;
            auto* cluster = cloud::testkit::PostgresCluster::shared(&why);
            if (!cluster)
                GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
            m_place = cluster->createDatabase(&why);
            ASSERT_FALSE(m_place.isEmpty()) << why.toStdString();
        }
        reopen();
    }

    bool isSqlite() const { return QByteArray(GetParam()) == "sqlite"; }

    // A new store on the same data, as after a restart of the server.
    void reopen()
    {
        store.reset();
        QString why;
        if (isSqlite()) {
            store = SqliteAccountStore::open(m_place, &why);
            ASSERT_TRUE(store) << why.toStdString();
            return;
        }
        auto db = pg::Connection::open(m_place, &why);
        ASSERT_TRUE(db && pg::ServerStateSchema::ensure(*db, &why)) << why.toStdString();
        store = std::make_unique<PostgresAccountStore>(db);
    }

    // Files a form `name` for `owner` that expires at `expiresAtMs`.
    bool file(const QByteArray& name, const QByteArray& owner, qint64 expiresAtMs, qint64 nowMs, int maxPerOwner = 32,
              int maxPending = 1000)
    {
        const PendingFormRecord form{QStringLiteral("marrowick"), QString::fromLatin1(name), QStringLiteral("c"),
                                     QString(), expiresAtMs};
        return store->addForm(name, form, owner, nowMs, maxPerOwner, maxPending);
    }
    // Whether the form is still there, taking it.
    bool taken(const QByteArray& name)
    {
        const auto form = store->takeForm(name);
        EXPECT_TRUE(form.ok());
        return form.ok() && form->has_value();
    }

    QTemporaryDir m_dir;
    QString m_place;
    std::unique_ptr<AccountStore> store;
};

TEST_P(AccountStoreContractTest, AFormIsTakenOnceWithWhatWasFiledAndSurvivesARestart)
{
    ASSERT_TRUE(file("f1", "owner", 5'000, 1'000));
    reopen();
    const auto first = store->takeForm("f1");
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->clientId, QStringLiteral("marrowick"));
    EXPECT_EQ((*first)->state, QStringLiteral("f1"));
    EXPECT_EQ((*first)->expiresAtMs, 5'000);
    const auto second = store->takeForm("f1");
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second->has_value());
    EXPECT_FALSE(taken("never filed"));
}

// Filing a form drops those past their time (not one that expires at this
// very moment), whoever filed them.
TEST_P(AccountStoreContractTest, FilingAFormDropsTheExpiredOnes)
{
    ASSERT_TRUE(file("old", "a", 1'000, 0));
    ASSERT_TRUE(file("edge", "b", 2'000, 0));
    ASSERT_TRUE(file("young", "b", 9'000, 0));
    ASSERT_TRUE(file("new", "c", 9'000, 2'000));
    EXPECT_FALSE(taken("old"));
    EXPECT_TRUE(taken("edge"));
    EXPECT_TRUE(taken("young"));
    EXPECT_TRUE(taken("new"));
}

// Past its own cap an owner's oldest give way, and only its own, however
// far past the cap it goes.
TEST_P(AccountStoreContractTest, AnOwnerPastItsCapLosesOnlyItsOwnOldest)
{
    for (const int extra : {1, 7}) {
        SCOPED_TRACE(extra);
        reopen();
        const QByteArray flood = "flood" + QByteArray::number(extra);
        const QByteArray other = "other" + QByteArray::number(extra);
        constexpr int kCap = 5;
        ASSERT_TRUE(file(other + "-0", other, 100'000, 0, kCap));
        for (int i = 0; i < kCap + extra; ++i)
            ASSERT_TRUE(file(flood + "-" + QByteArray::number(i), flood, 100'000 + i, 0, kCap)) << i;
        for (int i = 0; i < kCap + extra; ++i)
            EXPECT_EQ(taken(flood + "-" + QByteArray::number(i)), i >= extra) << i;
        EXPECT_TRUE(taken(other + "-0"));
    }
}

// Past the total, the owner holding the most gives its oldest way; the
// forms never number more than the total, and a newcomer always gets one.
TEST_P(AccountStoreContractTest, PastTheTotalTheOwnerHoldingTheMostGivesWay)
{
    constexpr int kTotal = 6;
    qint64 expiry = 100'000;
    const auto add = [&](const QByteArray& name, const QByteArray& owner) {
        return file(name, owner, ++expiry, 0, 32, kTotal);
    };
    ASSERT_TRUE(add("visitor", "visitor"));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(add("crowd-" + QByteArray::number(i), "crowd"));
    ASSERT_TRUE(add("pair-0", "pair"));
    // Full: the crowd (4) gives its oldest to each newcomer.
    ASSERT_TRUE(add("pair-1", "pair"));
    ASSERT_TRUE(add("newcomer", "newcomer"));
    EXPECT_FALSE(taken("crowd-0"));
    EXPECT_FALSE(taken("crowd-1"));
    EXPECT_TRUE(taken("crowd-2"));
    EXPECT_TRUE(taken("crowd-3"));
    for (const char* kept : {"visitor", "pair-0", "pair-1", "newcomer"})
        EXPECT_TRUE(taken(kept)) << kept;

    // A long flood from many owners, one form each, keeps the total.
    for (int i = 0; i < 3 * kTotal; ++i)
        ASSERT_TRUE(add("many-" + QByteArray::number(i), "many-" + QByteArray::number(i))) << i;
    int left = 0;
    for (int i = 0; i < 3 * kTotal; ++i)
        left += taken("many-" + QByteArray::number(i)) ? 1 : 0;
    EXPECT_EQ(left, kTotal);
}

// A proof id is admitted once while remembered, by this store and by one
// opened after a restart on the same data; once forgotten it is new again.
TEST_P(AccountStoreContractTest, AProofIdIsAdmittedOnceUntilItIsForgotten)
{
    const auto admit = [&](const QString& jti, qint64 forgetAfter, qint64 now) {
        const auto admitted = store->admitProofId(jti, forgetAfter, now);
        EXPECT_TRUE(admitted.ok());
        return admitted.ok() && *admitted;
    };
    EXPECT_TRUE(admit(QStringLiteral("j1"), 1'300, 1'000));
    EXPECT_FALSE(admit(QStringLiteral("j1"), 1'400, 1'100));
    EXPECT_TRUE(admit(QStringLiteral("j2"), 1'300, 1'100));
    reopen();
    EXPECT_FALSE(admit(QStringLiteral("j1"), 1'400, 1'200)) << "a replay after a restart";
    EXPECT_FALSE(admit(QStringLiteral("j1"), 1'600, 1'300)) << "at the moment it is forgotten";
    EXPECT_TRUE(admit(QStringLiteral("j1"), 1'700, 1'301));
    EXPECT_FALSE(admit(QStringLiteral("j1"), 1'700, 1'302));
    // Long after, with the purge having run, an id is new.
    EXPECT_TRUE(admit(QStringLiteral("j2"), 9'300, 9'000));
}

TEST_P(AccountStoreContractTest, GuessesAreCountedPerKindAndKeyAndForgotten)
{
    const auto guesses = [&](const char* kind, const QString& key) {
        const auto record = store->guesses(QString::fromLatin1(kind), key);
        EXPECT_TRUE(record.ok());
        return record.ok() ? *record : GuessRecord{-1, -1, -1};
    };
    const QString ada = QStringLiteral("ada@example.com");
    EXPECT_EQ(guesses("account", ada).failures, 0);
    ASSERT_TRUE(store->setGuesses(QStringLiteral("account"), ada, {3, 5'000, 9'000}));
    ASSERT_TRUE(store->setGuesses(QStringLiteral("address"), QStringLiteral("192.0.2.1"), {1, 2'000, 0}));
    ASSERT_TRUE(store->setGuesses(QStringLiteral("address"), QStringLiteral("192.0.2.2"), {2, 4'000, 0}));
    reopen();
    const GuessRecord kept = guesses("account", ada);
    EXPECT_EQ(kept.failures, 3);
    EXPECT_EQ(kept.lastMs, 5'000);
    EXPECT_EQ(kept.nextTryMs, 9'000);
    EXPECT_EQ(guesses("address", ada).failures, 0) << "the kinds are counted apart";
    ASSERT_TRUE(store->setGuesses(QStringLiteral("account"), ada, {4, 6'000, 12'000}));
    EXPECT_EQ(guesses("account", ada).failures, 4);

    store->forgetGuessesBefore(4'000);
    EXPECT_EQ(guesses("address", QStringLiteral("192.0.2.1")).failures, 0);
    EXPECT_EQ(guesses("address", QStringLiteral("192.0.2.2")).failures, 2) << "touched at the cut: kept";
    store->clearGuesses(QStringLiteral("account"), ada);
    EXPECT_EQ(guesses("account", ada).failures, 0);
    EXPECT_EQ(guesses("address", QStringLiteral("192.0.2.2")).failures, 2);
}

// A code is spent once; a spent code stays an hour past its lifetime so a
// late replay still finds the session it gave.
TEST_P(AccountStoreContractTest, ACodeIsSpentOnceAndKeptAnHourPastItsLifetime)
{
    const CodeRecord code{QStringLiteral("marrowick"),
                          QStringLiteral("app"),
                          QStringLiteral("http://127.0.0.1/cb"),
                          QStringLiteral("challenge"),
                          QStringLiteral("account-1"),
                          10'000,
                          false,
                          std::nullopt};
    ASSERT_TRUE(store->addCode("code", code));
    const auto claimed = store->claimCode("code");
    ASSERT_TRUE(claimed.ok());
    EXPECT_TRUE(*claimed);
    ASSERT_TRUE(store->setCodeSession("code", 42));
    reopen();
    const auto again = store->claimCode("code");
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again);
    const auto unknown = store->claimCode("unknown");
    ASSERT_TRUE(unknown.ok());
    EXPECT_FALSE(*unknown);

    store->purgeCodes(10'000 + 3'600'000);
    const auto late = store->code("code");
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(late->has_value());
    EXPECT_TRUE((*late)->used);
    EXPECT_EQ((*late)->sessionId, std::optional<qint64>(42));
    store->purgeCodes(10'001 + 3'600'000);
    const auto gone = store->code("code");
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone->has_value());
}

// Rotation spends the session's current refresh token and no other: a
// token the session no longer holds (or never held), a spent one, or a
// revoked session rotates nothing.
TEST_P(AccountStoreContractTest, ARotationSpendsOnlyTheSessionsCurrentRefreshToken)
{
    SessionRecord s;
    s.accountId = QStringLiteral("account-1");
    s.appSlug = QStringLiteral("app");
    s.casExpiresAtMs = 1'000;
    s.refreshExpiresAtMs = 2'000;
    const auto id = store->addSession(s, "cas-0", "refresh-0");
    ASSERT_TRUE(id);
    const auto other = store->addSession(s, "cas-x", "refresh-x");
    ASSERT_TRUE(other);

    EXPECT_FALSE(store->rotate(*id, "refresh-x", "cas-bad", 3'000, "refresh-bad", 4'000)) << "another's token";
    EXPECT_FALSE(store->rotate(*id, "never issued", "cas-bad", 3'000, "refresh-bad", 4'000)) << "an unknown token";
    ASSERT_TRUE(store->rotate(*id, "refresh-0", "cas-1", 3'000, "refresh-1", 4'000));
    reopen();
    EXPECT_FALSE(store->rotate(*id, "refresh-0", "cas-2", 5'000, "refresh-2", 6'000)) << "a spent token";
    EXPECT_EQ(store->sessionOfSpentRefreshToken("refresh-0"), std::optional<qint64>(*id));

    const auto now = store->sessionByRefreshToken("refresh-1");
    ASSERT_TRUE(now.ok());
    ASSERT_TRUE(now->has_value());
    EXPECT_EQ((*now)->id, *id);
    EXPECT_EQ((*now)->casExpiresAtMs, 3'000);
    const auto byCas = store->sessionByToken("cas-1");
    ASSERT_TRUE(byCas.ok());
    EXPECT_TRUE(byCas->has_value());
    for (const QByteArray& stale : {QByteArray("cas-0"), QByteArray("cas-bad")}) {
        const auto none = store->sessionByToken(stale);
        ASSERT_TRUE(none.ok());
        EXPECT_FALSE(none->has_value()) << stale.constData();
    }
    const auto otherStill = store->sessionByRefreshToken("refresh-x");
    ASSERT_TRUE(otherStill.ok());
    ASSERT_TRUE(otherStill->has_value());
    EXPECT_EQ((*otherStill)->id, *other);

    ASSERT_TRUE(store->revoke(*id));
    EXPECT_FALSE(store->rotate(*id, "refresh-1", "cas-3", 7'000, "refresh-3", 8'000)) << "a revoked session";
    const auto revoked = store->sessionByRefreshToken("refresh-1");
    ASSERT_TRUE(revoked.ok());
    ASSERT_TRUE(revoked->has_value());
    EXPECT_TRUE((*revoked)->revoked);
}

// Removing an account takes every record the store keeps of it (its
// sessions and their tokens, spent ones included, its codes, the guesses
// counted at its e-mail) and nothing of another account's, and holds across
// a restart.
TEST_P(AccountStoreContractTest, RemovingAnAccountTakesEverythingKeptOfItAndNothingElse)
{
    const QString ada = QStringLiteral("ada@example.com");
    const QString grace = QStringLiteral("grace@example.com");
    ASSERT_TRUE(store->addAccount({QStringLiteral("ca_ada"), ada, "scrypt-ada"}));
    ASSERT_TRUE(store->addAccount({QStringLiteral("ca_grace"), grace, "scrypt-grace"}));
    for (const QString& who : {QStringLiteral("ada"), QStringLiteral("grace")}) {
        const QString id = QStringLiteral("ca_") + who;
        const QByteArray tag = who.toLatin1();
        SessionRecord s;
        s.accountId = id;
        s.appSlug = QStringLiteral("marrowick");
        s.casExpiresAtMs = 1'000;
        s.refreshExpiresAtMs = 2'000;
        const auto session = store->addSession(s, "cas-0-" + tag, "refresh-0-" + tag);
        ASSERT_TRUE(session);
        ASSERT_TRUE(store->rotate(*session, "refresh-0-" + tag, "cas-1-" + tag, 3'000, "refresh-1-" + tag, 4'000));
        ASSERT_TRUE(store->addAppDataToken("data-" + tag, *session, 5'000));
        ASSERT_TRUE(
            store->addCode("code-" + tag, CodeRecord{QStringLiteral("marrowick"), QStringLiteral("app"),
                                                     QStringLiteral("marrowick://auth/callback"),
                                                     QStringLiteral("challenge"), id, 10'000, false, std::nullopt}));
        ASSERT_TRUE(store->setGuesses(QStringLiteral("account"), who + QStringLiteral("@example.com"), {3, 1'000, 0}));
        ASSERT_TRUE(store->recordConsent(
            {id, QStringLiteral("terms"), QStringLiteral("1"), QStringLiteral("app"), QStringLiteral("I agree")},
            1'000));
    }

    const auto removed = store->removeAccount(QStringLiteral("ca_ada"));
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(*removed);
    reopen();
    const auto again = store->removeAccount(QStringLiteral("ca_ada"));
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again) << "nothing left to remove";

    struct Left {
        const char* who;
        bool kept;
    };
    for (const Left left : {Left{"ada", false}, Left{"grace", true}}) {
        SCOPED_TRACE(left.who);
        const QString who = QString::fromLatin1(left.who);
        const QByteArray tag = who.toLatin1();
        const auto byId = store->account(QStringLiteral("ca_") + who);
        const auto byEmail = store->accountByEmail(who + QStringLiteral("@example.com"));
        const auto byCas = store->sessionByToken("cas-1-" + tag);
        const auto byRefresh = store->sessionByRefreshToken("refresh-1-" + tag);
        const auto code = store->code("code-" + tag);
        const auto guessed = store->guesses(QStringLiteral("account"), who + QStringLiteral("@example.com"));
        ASSERT_TRUE(byId.ok() && byEmail.ok() && byCas.ok() && byRefresh.ok() && code.ok() && guessed.ok());
        EXPECT_EQ(byId->has_value(), left.kept);
        EXPECT_EQ(byEmail->has_value(), left.kept);
        EXPECT_EQ(byCas->has_value(), left.kept);
        EXPECT_EQ(byRefresh->has_value(), left.kept);
        EXPECT_EQ(code->has_value(), left.kept);
        EXPECT_EQ(store->sessionOfSpentRefreshToken("refresh-0-" + tag).has_value(), left.kept);
        EXPECT_EQ(guessed->failures, left.kept ? 3 : 0);
    }
    // Its e-mail is free for a new account.
    EXPECT_TRUE(store->addAccount({QStringLiteral("ca_ada2"), ada, "scrypt-new"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, AccountStoreContractTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

} // namespace

} // namespace mk::test
