/*
 * Checks how sharing permissions and project members are read from document maps and JSON, and how
 * they are written back. The two forms differ in strictness: map decoding replaces missing or
 * mistyped optional values with defaults and refuses a member only for its userId or displayName,
 * while JSON decoding throws when a required key is gone. A member's flags may come from a
 * permissions map or from a role string, and writing turns either source into flags. Member
 * decoding takes a clock, since the decoding time stands in for a missing joinedAt, so these tests
 * pass a fake one fixed at kNow.
 */
#include "ModelTestSupport.h"
#include "models/SharedProjectMember.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {
// The value ends in 777 microseconds, so a fallback time cut to whole seconds or milliseconds
// would not compare equal.
const Timestamp kNow = Timestamp::fromMicros(1'741'000'000'000'777);
}

TEST(SharingPermissions, MissingOrMistypedFlagsGiveViewOnly)
{
    EXPECT_EQ(SharingPermissions::from(Map{}), SharingPermissions::viewOnly());
    // Strings are not coerced to booleans: "no" leaves canView at its default of true, and "yes"
    // leaves canEdit at its default of false.
    EXPECT_EQ(SharingPermissions::from(Map{{"canView", "no"}, {"canEdit", "yes"}}), SharingPermissions::viewOnly());
    // A real false does override canView's default of true, while the integer 1 is not a boolean
    // and leaves canEdit false.
    EXPECT_EQ(
        SharingPermissions::from(Map{{"canView", false}, {"canAdd", true}, {"canEdit", 1}, {"canComplete", true}}),
        (SharingPermissions{false, true, false, true}));
}

TEST(SharingPermissions, RoleTableIsExact)
{
    // Role names match exactly, including case and spaces. A string that is not a known role gives
    // all four flags, so "Viewer" and " viewer" end up wider than "viewer".
    const std::pair<const char*, SharingPermissions> table[] = {
        {"owner", {true, true, true, true}},      {"editor", {true, true, true, true}},
        {"completer", {true, true, false, true}}, {"viewer", {true, false, false, false}},
        {"Viewer", {true, true, true, true}},     {" viewer", {true, true, true, true}},
        {"", {true, true, true, true}},
    };
    for (const auto& [role, flags] : table)
        EXPECT_EQ(SharingPermissions::migrateRoleToPermissions(QString::fromLatin1(role)), flags) << role;
}

TEST(SharingPermissions, DocumentAndJsonForms)
{
    // Three of these flags differ from the view-only defaults, so losing canView, canAdd or
    // canComplete on the way would change the decoded result.
    const SharingPermissions flags{false, true, false, true};
    const Map written = flags.toFirestoreData();
    EXPECT_EQ(written, (Map{{"canView", false}, {"canAdd", true}, {"canEdit", false}, {"canComplete", true}}));
    EXPECT_EQ(SharingPermissions::from(written), flags);
    EXPECT_EQ(SharingPermissions::fromJson(flags.toJson()), flags);
    // The map form would read a missing canComplete as false; the JSON form has to throw instead.
    nlohmann::json partial = flags.toJson();
    partial.erase("canComplete");
    EXPECT_THROW(SharingPermissions::fromJson(partial), jsoncodec::DecodingError);
}

TEST(SharedProjectMember, RequiresUserIdAndDisplayName)
{
    FakeClock clock(kNow);
    EXPECT_FALSE(SharedProjectMember::from(Map{}, clock));
    // Valid optional keys do not make up for a missing displayName.
    EXPECT_FALSE(SharedProjectMember::from(Map{{"userId", "u"}, {"permissions", Map{}}, {"isOwner", true}}, clock));
    EXPECT_FALSE(SharedProjectMember::from(Map{{"displayName", "D"}}, clock));
    EXPECT_FALSE(SharedProjectMember::from(Map{{"userId", 1}, {"displayName", "D"}}, clock));
}

TEST(SharedProjectMember, FlagsAndOwnershipFollowPermissionsThenRole)
{
    FakeClock clock(kNow);
    struct Case {
        const char* name;
        // Keys added to a document that otherwise holds just userId and displayName.
        Map extra;
        SharingPermissions permissions;
        bool isOwner;
    };
    // Flags come from a permissions map if there is one, then from the role, and otherwise are all
    // true. Ownership is decided separately: a boolean isOwner wins, then the role "owner",
    // otherwise false. With permissions {canAdd: true} and role "owner", the flags are {true,
    // true, false, false}, because gaps in the map take the view-only defaults and not the role's
    // flags, yet isOwner is still true.
    const Case cases[] = {
        {"nothing", Map{}, SharingPermissions::all(), false},
        {"viewer", Map{{"role", "viewer"}}, SharingPermissions::viewOnly(), false},
        {"owner", Map{{"role", "owner"}}, SharingPermissions::all(), true},
        {"explicit false beats owner role", Map{{"role", "owner"}, {"isOwner", false}}, SharingPermissions::all(),
         false},
        {"upper-case role is unknown", Map{{"role", "OWNER"}}, SharingPermissions::all(), false},
        {"permissions string falls back to role", Map{{"permissions", "x"}, {"role", "viewer"}},
         SharingPermissions::viewOnly(), false},
        {"permissions array without role", Map{{"permissions", Array{}}}, SharingPermissions::all(), false},
        {"permissions map wins", Map{{"permissions", Map{{"canAdd", true}}}, {"role", "owner"}},
         SharingPermissions{true, true, false, false}, true},
        {"mistyped isOwner falls back to role", Map{{"isOwner", "yes"}, {"role", "owner"}}, SharingPermissions::all(),
         true},
    };
    for (const Case& c : cases) {
        Map data{{"userId", "u"}, {"displayName", "D"}};
        for (const auto& [key, value] : c.extra)
            data.emplace(key, value);
        const auto m = SharedProjectMember::from(data, clock);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->permissions, c.permissions) << c.name;
        EXPECT_EQ(m->isOwner, c.isOwner) << c.name;
    }
}

TEST(SharedProjectMember, DefaultsAndDecodingTime)
{
    FakeClock clock(kNow);
    // Both email and joinedAt have the wrong type, so they read as absent: email stays empty and
    // joinedAt becomes the clock's time.
    const Map data{{"userId", "u"}, {"displayName", "D"}, {"email", 5}, {"joinedAt", "2025-01-01"}};
    const auto first = SharedProjectMember::from(data, clock);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (SharedProjectMember{"u", "D", std::nullopt, SharingPermissions::all(), false, kNow}));
    // One microsecond is enough to make the same document decode to an unequal member, which shows
    // that the clock is read at each decoding and that equality includes joinedAt.
    clock.advanceMicros(1);
    EXPECT_NE(*SharedProjectMember::from(data, clock), *first);
}

TEST(SharedProjectMember, WritesFlagsNeverTheRole)
{
    FakeClock clock(kNow);
    const auto legacy = SharedProjectMember::from(
        Map{{"userId", "u"}, {"displayName", "D"}, {"role", "completer"}, {"joinedAt", Timestamp::fromMicros(9)}},
        clock);
    // The "completer" role has become a permissions map and isOwner false. Neither the role nor
    // the absent email is written, which leaves five keys.
    const Map written = legacy->toFirestoreData();
    EXPECT_EQ(written, (Map{{"userId", "u"},
                            {"displayName", "D"},
                            {"permissions", SharingPermissions{true, true, false, true}.toFirestoreData()},
                            {"isOwner", false},
                            {"joinedAt", Timestamp::fromMicros(9)}}));
    EXPECT_EQ(SharedProjectMember::from(written, clock), legacy);

    SharedProjectMember withEmail = *legacy;
    withEmail.email = QStringLiteral("e@x.y");
    // The five keys above plus email.
    EXPECT_EQ(withEmail.toFirestoreData().size(), 6u);
    EXPECT_EQ(SharedProjectMember::from(withEmail.toFirestoreData(), clock), withEmail);
}

TEST(SharedProjectMember, JsonForm)
{
    SharedProjectMember m{"u",
                          "D",
                          QStringLiteral("e@x.y"),
                          SharingPermissions{true, false, true, false},
                          true,
                          Timestamp::fromMicros(123'456)};
    EXPECT_EQ(SharedProjectMember::fromJson(m.toJson()), m);
    m.email.reset();
    // An absent email is left out of the JSON altogether, not written as null.
    EXPECT_EQ(keysOf(m.toJson()), keys({"userId", "displayName", "permissions", "isOwner", "joinedAt"}));
    EXPECT_EQ(SharedProjectMember::fromJson(m.toJson()), m);
    // Unlike in a document map, permissions, isOwner and joinedAt have no fallback here. Email is
    // not in the list because the line above decodes without it.
    for (const char* key : {"userId", "displayName", "permissions", "isOwner", "joinedAt"}) {
        nlohmann::json missing = m.toJson();
        missing.erase(key);
        EXPECT_THROW(SharedProjectMember::fromJson(missing), jsoncodec::DecodingError) << key;
    }
}
