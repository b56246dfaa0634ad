// The public profile and the directory look-ups, against the embedded backend
// with the access rules on.
#include "SharingWorld.h"
#include "sharing/DirectoryService.h"
#include "sharing/FriendRequestService.h"
#include "sharing/ProfileService.h"
#include "sharing/ShareContext.h"
#include "support/ParamNames.h"

using namespace mk;
using namespace mk::test;
using docdb::Array;
using docdb::Map;

namespace {

// Checks the profile, directory and email-index calls of the share service by planting documents,
// running one call to its end and comparing both the answer and what is stored. open() gives a
// test a signed-in user with a client, a store and a share service, while put, stored, field and
// idsIn work on documents by path. faults makes the next read or commit on a path fail, and the
// log lines then show which fallback ran. The two tests at the end need no world and call static
// helpers directly.
class ProfileTest : public SharingWorld {};

TEST_F(ProfileTest, SignedOutReadsDefaultsAndWritesNothing)
{
    ShareService& share = signedOutService();
    EXPECT_EQ(run(share.parts().profile.getDisplayName()), std::nullopt);
    EXPECT_EQ(run(share.parts().profile.getFriendCode()), std::nullopt);
    EXPECT_TRUE(run(share.parts().profile.needsDisplayName()));
    EXPECT_TRUE(run(share.parts().profile.getAllowNewFriends()));
    EXPECT_EQ(run(share.parts().profile.generateFriendCode()), QString());
    // These three calls have to return quietly when nobody is signed in: both index collections
    // stay empty and no error is set.
    run(share.parts().profile.saveDisplayName("Ghost"));
    run(share.parts().profile.setAllowNewFriends(false));
    run(share.storeEmailForLookup());
    EXPECT_TRUE(idsIn("mk_friend_codes").isEmpty());
    EXPECT_TRUE(idsIn("mk_user_emails").isEmpty());
    EXPECT_EQ(share.shareError(), std::nullopt);

    // A service built with no Services at all still answers reads with nothing, but a friend
    // request does set the not-signed-in error, unlike the reads and saves above.
    ShareService inert;
    EXPECT_EQ(run(inert.parts().profile.getDisplayName()), std::nullopt);
    EXPECT_FALSE(run(inert.parts().requests.sendFriendRequestByCode("ABCDEFGH")));
    EXPECT_EQ(inert.shareError(), ShareContext::notSignedInMessage);
}

struct NameCase {
    const char* name;
    // nullopt means the settings document is not written at all, while "" means it exists with an
    // empty displayName. The rows expect both to fall through to the next source.
    std::optional<const char*> stored;
    const char* authName; // "" for none
    const char* email;
    std::optional<const char*> expected;
};

MK_PRINT_ROW_AS(NameCase, name)

class DisplayNameTest : public SharingWorld, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DisplayNameTest, StoredNameElseAuthNameElseEmailPrefix)
{
    const NameCase& c = GetParam();
    Map claims{{"email", c.email}};
    // The claim is added only for a non-empty name, so a row with "" has a user without a name
    // claim rather than with an empty one.
    if (*c.authName)
        claims["name"] = c.authName;
    User& a = open("A", claims);
    if (c.stored)
        put("mk_users/A/profile/settings", {{"displayName", *c.stored}});
    const auto name = run(a.share->parts().profile.getDisplayName());
    EXPECT_EQ(name, c.expected ? std::optional<QString>(QString::fromUtf8(*c.expected)) : std::nullopt);
    // Only a stored name is seen by others, so only a stored name spares the prompt.
    EXPECT_EQ(run(a.share->parts().profile.needsDisplayName()), !c.stored || !**c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DisplayNameTest,
    ::testing::Values(NameCase{"Stored", "Ada", "Auth Ada", "ada@example.com", "Ada"},
                      NameCase{"BlanksKept", "  Ada  ", "", "ada@example.com", "  Ada  "},
                      NameCase{"EmptyFallsToAuthName", "", "Auth Ada", "ada@example.com", "Auth Ada"},
                      NameCase{"NoneFallsToEmailPrefix", std::nullopt, "", "ada@example.com", "ada"},
                      NameCase{"EmailStartingWithAt", std::nullopt, "", "@ada@example.com", "ada"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ProfileTest, SavedNameIsStoredAsTypedAndMergedIntoSettings)
{
    User& a = open("A");
    // theme is there to catch a save that replaces the settings document instead of merging into
    // it.
    put("mk_users/A/profile/settings", {{"theme", "dark"}});
    run(a.share->parts().profile.saveDisplayName(" Ada "));
    EXPECT_EQ(field(stored("mk_users/A/profile/settings"), "displayName"), " Ada ");
    EXPECT_EQ(field(stored("mk_users/A/profile/settings"), "theme"), "dark");
}

TEST_F(ProfileTest, FriendCodeIsMadeOnceAndPublished)
{
    User& a = open("A");
    const QString code = run(a.share->parts().profile.generateFriendCode());
    ASSERT_EQ(code.size(), 8);
    // The alphabet has 31 characters: the digits without 0 and 1, and the capitals without I, L
    // and O.
    for (const QChar ch : code)
        EXPECT_TRUE(QStringLiteral("23456789ABCDEFGHJKMNPQRSTUVWXYZ").contains(ch)) << code.toStdString();
    const auto published = stored("mk_friend_codes/" + code);
    EXPECT_EQ(field(published, "userId"), "A");
    // Without an earlier setAllowNewFriends the entry carries no switch, and a missing field is
    // not the same as false.
    EXPECT_FALSE(published->contains("allowNewFriends"));
    EXPECT_EQ(field(stored("mk_users/A/profile/settings"), "friendCode"), code);
    // The email index names A as well by now, although the test never called storeEmailForLookup
    // itself.
    EXPECT_EQ(field(stored("mk_user_emails/a@example.com"), "userId"), "A");

    // Twice: the same code, and nothing new written.
    EXPECT_EQ(run(a.share->parts().profile.generateFriendCode()), code);
    EXPECT_EQ(idsIn("mk_friend_codes"), QStringList{code});
    EXPECT_EQ(run(a.share->parts().profile.getFriendCode()), code);
}

TEST_F(ProfileTest, EmptyStoredCodeGetsANewOne)
{
    User& a = open("A");
    // An empty code counts as none when generating: getFriendCode returns the stored "" as it is,
    // but generateFriendCode draws and publishes a fresh code instead of handing it back.
    put("mk_users/A/profile/settings", {{"friendCode", ""}});
    EXPECT_EQ(run(a.share->parts().profile.getFriendCode()), QString());
    const QString code = run(a.share->parts().profile.generateFriendCode());
    EXPECT_EQ(code.size(), 8);
    EXPECT_EQ(field(stored("mk_friend_codes/" + code), "userId"), "A");
}

TEST_F(ProfileTest, CodeMadeAfterRequestsWereTurnedOffCarriesTheSwitch)
{
    User& a = open("A");
    // The switch is set while there is no published entry to hold it, so generateFriendCode must
    // pick it up later and carry it into the entry it writes.
    run(a.share->parts().profile.setAllowNewFriends(false));
    EXPECT_FALSE(run(a.share->parts().profile.getAllowNewFriends()));
    const QString code = run(a.share->parts().profile.generateFriendCode());
    const auto published = stored("mk_friend_codes/" + code);
    ASSERT_TRUE(published);
    // Asserted rather than expected, because the next line dereferences the field.
    ASSERT_TRUE(published->value("allowNewFriends"));
    EXPECT_EQ(published->value("allowNewFriends")->asBool(), false);

    // Once a code is published, turning the switch has to reach the published entry too, since
    // that is the document checked here.
    run(a.share->parts().profile.setAllowNewFriends(true));
    EXPECT_EQ(stored("mk_friend_codes/" + code)->value("allowNewFriends")->asBool(), true);
}

TEST_F(ProfileTest, FailedProfileReadMintsNoCode)
{
    User& a = open("A");
    const QString code = run(a.share->parts().profile.generateFriendCode());
    run(a.share->parts().profile.setAllowNewFriends(false));
    // With the settings unreadable the call cannot tell whether A has a code already. It must
    // answer empty: drawing here would leave two entries for A and replace the stored code.
    faults->failNextGet("mk_users/A/profile/settings", docdb::Error::unavailable("offline"));
    EXPECT_EQ(run(a.share->parts().profile.generateFriendCode()), QString());
    EXPECT_EQ(idsIn("mk_friend_codes"), QStringList{code});
    EXPECT_EQ(field(stored("mk_users/A/profile/settings"), "friendCode"), code);
    EXPECT_TRUE(logged("getFriendCode read failed; returning nil"));
}

TEST_F(ProfileTest, ACodeThatIsTakenIsDrawnAgainAndAFailedPublicationKeepsNoCode)
{
    put("mk_friend_codes/TAKEN222", {{"userId", "B"}, {"allowNewFriends", false}});
    User& a = open("A");
    // The first draw meets B's entry, so the second one, FRESH222, is published. After that the
    // list is empty and each draw gives LAST2222.
    QStringList draws{"TAKEN222", "FRESH222"};
    // The service is put together by hand so that drawCode can be replaced. It gets plain pointers
    // to A's parts, the log and the clock, which must stay alive as long as it does.
    ShareService::Services s;
    s.db = a.client->database.get();
    s.auth = a.auth.get();
    s.identity = a.identity.get();
    s.log = log.get();
    s.clock = &cloud->clock();
    s.drawCode = [&draws] { return draws.isEmpty() ? QStringLiteral("LAST2222") : draws.takeFirst(); };
    ShareService share(s);
    EXPECT_EQ(run(share.parts().profile.generateFriendCode()), "FRESH222");
    // A collision must leave the other user's entry as it was.
    EXPECT_EQ(field(stored("mk_friend_codes/TAKEN222"), "userId"), "B");
    EXPECT_EQ(field(stored("mk_friend_codes/FRESH222"), "userId"), "A");

    // The code is blanked to force another draw; with FRESH222 still stored the call would return
    // it and never reach the commit that fails.
    put("mk_users/A/profile/settings", {{"friendCode", ""}});
    faults->failNextCommit("mk_friend_codes", docdb::Error::unavailable("offline"));
    EXPECT_EQ(run(share.parts().profile.generateFriendCode()), QString());
    // A code whose entry was not published must not stay in the settings, or A would hand out a
    // code that leads to nobody.
    EXPECT_EQ(field(stored("mk_users/A/profile/settings"), "friendCode"), QString());
    EXPECT_FALSE(stored("mk_friend_codes/LAST2222"));
    EXPECT_TRUE(logLines().contains("warn|sync|generateFriendCode lookup save failed"));
}

TEST_F(ProfileTest, ReadFailuresFallBackAndAreLogged)
{
    User& a = open("A", {{"name", "Auth Ada"}});
    // Both stored values differ from the fallbacks, so "Auth Ada" and true below can come only
    // from the failed-read path.
    put("mk_users/A/profile/settings", {{"displayName", "Ada"}, {"allowNewFriends", false}});
    faults->failNextGet("mk_users/A/profile/settings", docdb::Error::unavailable("offline"));
    EXPECT_EQ(run(a.share->parts().profile.getDisplayName()), "Auth Ada");
    // The fault covers one read, so it is armed again for the second call.
    faults->failNextGet("mk_users/A/profile/settings", docdb::Error::unavailable("offline"));
    EXPECT_TRUE(run(a.share->parts().profile.getAllowNewFriends()));
    EXPECT_EQ(logLines().filter("|sync|").mid(0, 2),
              (QStringList{"warn|sync|getDisplayName read failed; using auth fallback",
                           "warn|sync|getAllowNewFriends read failed; defaulting true"}));
}

TEST_F(ProfileTest, EmailLookupEntryIsStoredTrimmedAndLowerCased)
{
    User& a = open("A", {{"email", "Ada.Lovelace@Example.COM"}});
    run(a.share->storeEmailForLookup());
    // Comparing the whole list also shows that no second entry was made under the address as
    // typed.
    EXPECT_EQ(idsIn("mk_user_emails"), QStringList{"ada.lovelace@example.com"});
    EXPECT_EQ(field(stored("mk_user_emails/ada.lovelace@example.com"), "userId"), "A");
}

TEST_F(ProfileTest, LegacyAccountActsUnderItsDataUid)
{
    // The user signs in as A2, but the legacy_uid claim names A: settings and index entry are
    // written for A, while myUserIds lists both ids with the signed-in one first.
    User& a = open("A2", {{"legacy_uid", "A"}, {"email", "a@example.com"}});
    run(a.share->parts().profile.saveDisplayName("Ada"));
    run(a.share->storeEmailForLookup());
    EXPECT_EQ(field(stored("mk_users/A/profile/settings"), "displayName"), "Ada");
    EXPECT_EQ(field(stored("mk_user_emails/a@example.com"), "userId"), "A");
    EXPECT_EQ(a.share->parts().context.myUserIds(), (QStringList{"A2", "A"}));
}

// Directory look-ups.

TEST_F(ProfileTest, ProfileLookupGivesNamesButNeverAnotherUsersAddress)
{
    User& a = open("A");
    put("mk_users/B/profile/settings", {{"displayName", "Bea"}});
    // B's address is in the index, so the empty address in the answer means it was held back and
    // not that it was unknown.
    put("mk_user_emails/b@example.com", {{"userId", "B"}});
    put("mk_users/C/profile/settings", {{"displayName", ""}});
    put("mk_users/E/profile/settings", {{"displayName", "  "}});
    using P = DirectoryProfile;
    EXPECT_EQ(run(a.share->parts().directory.lookupUserProfile("B")), (P{"Bea", ""}));
    EXPECT_EQ(run(a.share->parts().directory.lookupUserProfile("C")), std::nullopt);
    // Two blanks still count as a name here, whereas the empty name of C makes the whole profile
    // nullopt.
    EXPECT_EQ(run(a.share->parts().directory.lookupUserProfile("E")), (P{"  ", ""}));
    EXPECT_EQ(run(a.share->parts().directory.lookupUserProfile("nobody")), std::nullopt);
    EXPECT_EQ(run(a.share->parts().directory.lookupUserProfile("bad/id")), std::nullopt);
    // The caller's own address is its own business.
    EXPECT_EQ(run(a.share->parts().directory.lookupUserProfile("A")), (P{"a", "a@example.com"}));
    // Missing documents and the id with a slash have to be answered as not found without a logged
    // read failure.
    EXPECT_FALSE(logged("lookupUserProfile settings read failed; continuing without name"));
}

TEST_F(ProfileTest, TargetIdentityPrefersMeaningfulNamesThenTheFallbackAddress)
{
    User& a = open("A");
    // A name that is just "unknown" once trimmed is treated as no name, while "Unknown Pleasures"
    // merely begins with the word and is kept.
    put("mk_users/U/profile/settings", {{"displayName", " unknown "}});
    put("mk_users/N/profile/settings", {{"displayName", "Unknown Pleasures"}});
    using Pair = std::pair<std::optional<QString>, std::optional<QString>>;
    EXPECT_EQ(run(a.share->parts().directory.resolvedTargetIdentity("U", QString(" u@example.com\n"))),
              (Pair{"u", "u@example.com"}));
    EXPECT_EQ(run(a.share->parts().directory.resolvedTargetIdentity("U", std::nullopt)),
              (Pair{std::nullopt, std::nullopt}));
    EXPECT_EQ(run(a.share->parts().directory.resolvedTargetIdentity("N", std::nullopt)),
              (Pair{"Unknown Pleasures", std::nullopt}));
}

TEST_F(ProfileTest, FindByEmailAnswersFromTheIndexOnly)
{
    User& a = open("A");
    put("mk_user_emails/b@example.com", {{"userId", "B"}});
    put("mk_user_emails/odd@example.com", {{"userId", 7}});
    // A stranger's request carrying an address proves nothing about it.
    put("mk_friend_requests/r1", request("r1", "X", "A"));
    put("mk_friend_requests/r1", {{"id", "r1"},
                                  {"fromUserId", "X"},
                                  {"fromEmail", "odd@example.com"},
                                  {"fromDisplayName", "X"},
                                  {"toUserId", "A"},
                                  {"status", "pending"}});
    EXPECT_EQ(run(a.share->parts().directory.findUserByEmail("  B@Example.com\n")), "B");
    // This address has an index entry whose userId is a number and a pending request from X that
    // claims it; neither may yield an id.
    EXPECT_EQ(run(a.share->parts().directory.findUserByEmail("odd@example.com")), std::nullopt);
    EXPECT_EQ(run(a.share->parts().directory.findUserByEmail("x@example.com")), std::nullopt);
    // A slash would add a segment to the document path, so such an address has to find nothing.
    EXPECT_EQ(run(a.share->parts().directory.findUserByEmail("a/b@example.com")), std::nullopt);
}

TEST_F(ProfileTest, FriendshipChecksCountTwoIdDocumentsOnly)
{
    User& a = open("A");
    put("mk_friends/one", {{"userIds", Array{"A"}}});
    put("mk_friends/three", {{"userIds", Array{"A", "B", "C"}}});
    // The two checks differ: areFriends accepts B from the three-id document, while
    // existingFriendshipExists counts pairs alone and says no.
    EXPECT_TRUE(run(a.share->parts().directory.areFriends("B")));
    EXPECT_FALSE(run(a.share->parts().directory.existingFriendshipExists("B")));
    EXPECT_FALSE(run(a.share->parts().directory.existingFriendshipExists("C")));
    befriend("A", "D");
    EXPECT_TRUE(run(a.share->parts().directory.existingFriendshipExists("D")));
    EXPECT_FALSE(run(a.share->parts().directory.areFriends("E")));
}

TEST_F(ProfileTest, PendingChecksLookBothWaysAndIgnoreOtherStatuses)
{
    User& a = open("A");
    put("mk_friend_requests/r1", request("r1", "A", "B", "declined"));
    put("mk_friend_requests/r2", request("r2", "C", "A"));
    EXPECT_FALSE(run(a.share->parts().directory.hasPendingRequest("B")));
    EXPECT_TRUE(run(a.share->parts().directory.hasPendingRequest("C")));
    // The request is addressed to the id Z, so toEmail is the one thing that ties it to A, and it
    // must still count as pending.
    Map byEmail = request("r3", "D", "");
    byEmail["toUserId"] = "Z";
    byEmail["toEmail"] = "a@example.com";
    put("mk_friend_requests/r3", byEmail);
    EXPECT_TRUE(run(a.share->parts().directory.hasPendingRequest("D")));
}

TEST(ShareServiceCode, CodesUseTheAlphabetOnly)
{
    QSet<QChar> seen;
    for (int i = 0; i < 200; ++i) {
        const QString code = ProfileService::generateCode();
        ASSERT_EQ(code.size(), 8);
        for (const QChar ch : code)
            seen.insert(ch);
    }
    for (const QChar ch : seen)
        EXPECT_TRUE(QStringLiteral("23456789ABCDEFGHJKMNPQRSTUVWXYZ").contains(ch));
    // 200 codes of 8 characters make 1600 draws from an alphabet of 31, so a fair draw shows more
    // than 25 different characters with near certainty.
    EXPECT_GT(seen.size(), 25);
}

TEST(ShareServiceCode, EmailsMatchTrimmedAndCaseBlind)
{
    // Two missing or blank addresses must not match, or two users without an address would pass
    // for the same person.
    EXPECT_FALSE(ShareContext::emailsMatch(std::nullopt, std::nullopt));
    EXPECT_FALSE(ShareContext::emailsMatch(QString(" "), QString(" ")));
    EXPECT_TRUE(ShareContext::emailsMatch(QString(" A@x.com"), QString("a@X.com\n")));
    EXPECT_FALSE(ShareContext::emailsMatch(QString("a@x.com"), QString("b@x.com")));
}

} // namespace
