/*
 * Covers how folder records and notes are read from documents, written back and converted to JSON.
 * Reading a document is lenient: just the id and the name or title are required, and other missing
 * or mistyped fields take defaults, with dates coming from the clock passed in. JSON for the
 * folders is strict and needs every key. The two folder types share one typed suite, so both must
 * keep the same field order and the same rules for the built-in default group.
 */
#include "ModelTestSupport.h"
#include "models/MKNote.h"
#include "models/ProjectGroup.h"
#include "models/TemplateGroup.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// The odd 555 microseconds would expose a date that was rounded to milliseconds on the way.
const Timestamp kNow = Timestamp::fromMicros(1'741'000'000'000'555);

// An empty fixture whose parameter is the record type; each typed test below runs once per type in
// the list.
template <typename Group>
class FolderRecord : public ::testing::Test {
};
using FolderTypes = ::testing::Types<ProjectGroup, TemplateGroup>;
TYPED_TEST_SUITE(FolderRecord, FolderTypes);

} // namespace

TYPED_TEST(FolderRecord, DecodesWithDefaultsAndRequiresIdAndName)
{
    FakeClock clock(kNow);
    EXPECT_FALSE(TypeParam::from(Map{}, clock));
    EXPECT_FALSE(TypeParam::from(Map{{"id", "g"}}, clock));
    EXPECT_FALSE(TypeParam::from(Map{{"name", "n"}}, clock));
    EXPECT_FALSE(TypeParam::from(Map{{"id", "g"}, {"name", 3}}, clock));
    // The sort order is a string and createdAt a number, so both count as missing: the order
    // becomes 0 and the date becomes the clock's time, as does the absent updatedAt.
    EXPECT_EQ(TypeParam::from(Map{{"id", "g"}, {"name", "n"}, {"sortOrder", "2"}, {"createdAt", 5}}, clock),
              (TypeParam{"g", "n", 0, kNow, kNow}));
}

TYPED_TEST(FolderRecord, RoundTripsThroughBothForms)
{
    // A negative order and two different dates make swapped or clamped fields visible.
    const TypeParam group{"g", "Errands", -2, Timestamp::fromMicros(1'000'001), Timestamp::fromMicros(2'000'002)};
    const Map written = group.toFirestoreData();
    EXPECT_EQ(written, (Map{{"id", "g"},
                            {"name", "Errands"},
                            {"sortOrder", -2},
                            {"createdAt", Timestamp::fromMicros(1'000'001)},
                            {"updatedAt", Timestamp::fromMicros(2'000'002)}}));
    EXPECT_EQ(TypeParam::from(written), group);
    EXPECT_EQ(TypeParam::fromJson(group.toJson()), group);
    // Removes one key at a time from a complete object, so each of the five is shown to be
    // required by itself.
    for (const char* key : {"id", "name", "sortOrder", "createdAt", "updatedAt"}) {
        nlohmann::json missing = group.toJson();
        missing.erase(key);
        EXPECT_THROW(TypeParam::fromJson(missing), jsoncodec::DecodingError) << key;
    }
}

TYPED_TEST(FolderRecord, DefaultGroupIsBuiltOnceAndHoldsUngroupedItems)
{
    const TypeParam& first = TypeParam::default_();
    const TypeParam copy = first;
    EXPECT_EQ(first.id, "__default__");
    EXPECT_EQ(first.sortOrder, 0);
    EXPECT_EQ(first.createdAt, first.updatedAt);
    EXPECT_EQ(TypeParam::default_(), copy);
    // The same address on each call lets callers keep a reference to the default group.
    EXPECT_EQ(&TypeParam::default_(), &first);

    const TypeParam stored{"g1", "Stored", 1, kNow, kNow};
    // An item without a group id belongs to the default group and to no stored one, so the two
    // kinds of group never both claim it.
    EXPECT_TRUE(first.contains(std::nullopt));
    EXPECT_FALSE(first.contains(QStringLiteral("g1")));
    EXPECT_TRUE(stored.contains(QStringLiteral("g1")));
    EXPECT_FALSE(stored.contains(std::nullopt));
    // The default group's id must not be saved on an item. It maps to no id, which is what
    // contains expects for ungrouped items, while other ids pass through.
    EXPECT_EQ(TypeParam::storedGroupId(QStringLiteral("__default__")), std::nullopt);
    EXPECT_EQ(TypeParam::storedGroupId(QStringLiteral("g1")), QStringLiteral("g1"));
}

TEST(DefaultGroups, AreNamedForTheirLists)
{
    EXPECT_EQ(ProjectGroup::default_().name, "Projects");
    EXPECT_EQ(TemplateGroup::default_().name, "Templates");
}

TEST(NoteRecord, DecodesWithDefaults)
{
    FakeClock clock(kNow);
    EXPECT_FALSE(MKNote::from(Map{}, clock));
    EXPECT_FALSE(MKNote::from(Map{{"id", "n"}, {"body", "text"}}, clock));
    EXPECT_FALSE(MKNote::from(Map{{"id", 1}, {"title", "t"}}, clock));
    const MKNote expected{"n", "t", QString(), std::nullopt, kNow, kNow, std::nullopt, 0};
    EXPECT_EQ(MKNote::from(Map{{"id", "n"}, {"title", "t"}}, clock), expected);
    // Every optional key present has the wrong type, and the result must equal the note read
    // without them. The order 1.5 is not an integer, so it becomes 0 and is not rounded.
    EXPECT_EQ(MKNote::from(Map{{"id", "n"},
                               {"title", "t"},
                               {"body", 5},
                               {"projectId", 1},
                               {"createdBy", true},
                               {"sortOrder", 1.5},
                               {"updatedAt", 9}},
                           clock),
              expected);
}

TEST(NoteRecord, WritesSixOrEightKeys)
{
    MKNote note{"n", "t", QString(), std::nullopt, Timestamp::fromMicros(1), Timestamp::fromMicros(2), std::nullopt, 4};
    // The empty body is written all the same, while the two absent optionals are left out, which
    // leaves six keys.
    EXPECT_EQ(keysOf(note.toFirestoreData()), keys({"id", "title", "body", "createdAt", "updatedAt", "sortOrder"}));
    EXPECT_EQ(*note.toFirestoreData().value("body"), Value(""));
    note.projectId = QStringLiteral("p");
    note.createdBy = QStringLiteral("u");
    note.body = QStringLiteral("line 1\nline 2");
    // Setting both optionals adds their two keys to the six.
    EXPECT_EQ(note.toFirestoreData().size(), 8u);
}

TEST(NoteRecord, JsonFormAlwaysWritesTheBody)
{
    const MKNote note{"n",          "t", QString(), std::nullopt, Timestamp::fromMicros(1), Timestamp::fromMicros(2),
                      std::nullopt, 0};
    // As in the document form, an empty body keeps its key and absent optionals have none.
    EXPECT_EQ(keysOf(note.toJson()), keys({"id", "title", "body", "createdAt", "updatedAt", "sortOrder"}));
}
