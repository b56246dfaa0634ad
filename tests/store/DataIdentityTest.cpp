/*
 * Checks which user id a session's data tree hangs on and which e-mail it knows, both taken from
 * the claims in the sign-in token. Each test opens a session with chosen claims, waits for the
 * identity to resolve, and compares the result with what the identity then reports. Whether token
 * reads start failing before or after the first resolve decides if there is an earlier answer to
 * keep.
 */
#include "StoreTest.h"

using namespace mk;
using namespace mk::test;

namespace {

class DataIdentityTest : public StoreTest {};

} // namespace

TEST_F(DataIdentityTest, LegacyClaimPicksTheDataTree)
{
    struct Case {
        const char* name;
        docdb::Map claims;
        QString expected;
        int idCount;
    };
    // Only a non-empty string that differs from the account id adds a second id. "old-7" gives
    // two, while an empty string, the number 42 or a missing claim leave the account id alone, and
    // a claim equal to it is not listed twice.
    const std::vector<Case> cases = {
        {"legacy id", {{"legacy_uid", "old-7"}}, "old-7", 2},
        {"empty legacy id", {{"legacy_uid", ""}}, "u-empty", 1},
        {"numeric legacy id", {{"legacy_uid", 42}}, "u-numeric", 1},
        {"legacy id equal to uid", {{"legacy_uid", "u-same"}}, "u-same", 1},
        {"no claim", {}, "u-none", 1},
    };
    // Matched to the cases by position, so a new case needs its uid at the same index.
    const QStringList uids{"u-legacy", "u-empty", "u-numeric", "u-same", "u-none"};
    for (size_t i = 0; i < cases.size(); ++i) {
        Session& s = open(uids[qsizetype(i)], cases[i].claims);
        const auto resolved = QCoro::waitFor(s.identity->resolve(false));
        EXPECT_EQ(resolved, cases[i].expected) << cases[i].name;
        EXPECT_EQ(s.identity->allUserIds().size(), cases[i].idCount)
            << cases[i].name << " " << s.identity->allUserIds().join(",").toStdString()
            << " eff=" << s.identity->effectiveDataUid().value_or("-").toStdString();
        // The account's own id comes first even when the data lives under the legacy one.
        EXPECT_EQ(s.identity->allUserIds().first(), uids[qsizetype(i)]) << cases[i].name;
    }
}

TEST_F(DataIdentityTest, EmailComesFromTheTokenAndSurvivesAFailedRead)
{
    Session& s = open("ann", {{"email", "Ann@Example.org"}});
    QCoro::waitFor(s.identity->resolve(false));
    // The address keeps the letter case it has in the token.
    EXPECT_EQ(s.identity->email(), QString("Ann@Example.org"));
    s.auth->failTokenReads = true;
    QCoro::waitFor(s.identity->resolve(true));
    EXPECT_EQ(s.identity->email(), QString("Ann@Example.org"));
}

TEST_F(DataIdentityTest, FailedTokenReadKeepsAResolvedLegacyTree)
{
    Session& s = open("ann", {{"legacy_uid", "old-ann"}});
    EXPECT_EQ(QCoro::waitFor(s.identity->resolve(false)), QString("old-ann"));

    // The first resolve has already settled on old-ann. Falling back to "ann" now would switch the
    // user to a different data tree because of a passing failure.
    s.auth->failTokenReads = true;
    EXPECT_EQ(QCoro::waitFor(s.identity->resolve(true)), QString("old-ann"));
    EXPECT_EQ(s.identity->effectiveDataUid(), QString("old-ann"));
    EXPECT_TRUE(logged("legacy_uid resolve failed; keeping the resolved data tree"));
}

TEST_F(DataIdentityTest, FailedFirstTokenReadFallsBackToTheAccountTree)
{
    Session& s = open("bob", {{"legacy_uid", "old-bob"}});
    // Reads fail from the start, so the old-bob claim is never seen and there is no earlier answer
    // to keep. The account id is what remains.
    s.auth->failTokenReads = true;
    EXPECT_EQ(QCoro::waitFor(s.identity->resolve(false)), QString("bob"));
    EXPECT_TRUE(logged("legacy_uid resolve failed; falling back to"));
}

TEST_F(DataIdentityTest, SignOutWhileResolvingLeavesBothEmpty)
{
    Session& s = open("cy", {{"legacy_uid", "old-cy"}, {"email", "cy@example.org"}});
    // The resolve is started but not yet awaited, so the sign-out comes before its result is
    // taken. That result must be dropped, or the departed user's ids and e-mail would stay behind.
    auto pending = s.identity->resolve(false);
    s.client->auth->signOut();
    EXPECT_EQ(QCoro::waitFor(std::move(pending)), std::nullopt);
    EXPECT_EQ(s.identity->effectiveDataUid(), std::nullopt);
    EXPECT_EQ(s.identity->email(), std::nullopt);
    EXPECT_TRUE(s.identity->allUserIds().isEmpty());
}
