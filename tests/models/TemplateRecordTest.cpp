/*
 * Checks how TaskTemplate is read from and written to its two stored forms, the Firestore document
 * map and JSON. The document decoder needs a usable id and name, falls back to defaults for the
 * rest, and filters and sorts the items. The JSON decoder keeps item order and throws on a
 * malformed item. Neither encoder is expected to reorder items, so a template whose list is out of
 * order comes back changed from the document form but equal from JSON.
 */
#include "RecordSamples.h"
#include "models/TaskTemplate.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// The value ends in 999 microseconds, so a default timestamp cut to whole milliseconds would not
// compare equal.
const Timestamp kNow = Timestamp::fromMicros(1'741'000'000'000'999);

} // namespace

TEST(TemplateRecord, RequiresIdAndNameAndDefaultsTheRest)
{
    FakeClock clock(kNow);
    EXPECT_FALSE(TaskTemplate::from(Map{{"id", "t"}}, clock));
    // An id of the wrong type counts as missing; the number 5 is not turned into text.
    EXPECT_FALSE(TaskTemplate::from(Map{{"id", 5}, {"name", "n"}}, clock));
    EXPECT_FALSE(TaskTemplate::from(Map{}, clock));
    TaskTemplate expected;
    expected.id = QStringLiteral("t");
    expected.name = QStringLiteral("n");
    expected.createdAt = kNow;
    expected.updatedAt = kNow;
    EXPECT_EQ(expected.icon, "list.clipboard");
    EXPECT_EQ(TaskTemplate::from(Map{{"id", "t"}, {"name", "n"}}, clock), expected);
    // Every optional field here has a wrong type, and each one falls back to its default without
    // failing the record. Nothing is coerced: sortOrder "1" does not become 1, and isDeleted 1
    // does not become true.
    EXPECT_EQ(TaskTemplate::from(Map{{"id", "t"},
                                     {"name", "n"},
                                     {"icon", 1},
                                     {"items", Map{{"id", "i"}, {"title", "x"}}},
                                     {"sortOrder", "1"},
                                     {"groupId", 1},
                                     {"projectId", 1},
                                     {"sharedTemplateId", 1},
                                     {"ownerId", 1},
                                     {"ownerName", 1},
                                     {"createdAt", 1},
                                     {"updatedAt", 1},
                                     {"isDeleted", 1},
                                     {"deletedAt", 1}},
                                 clock),
              expected);
}

TEST(TemplateRecord, ItemsAreFilteredThenStablySortedByOrder)
{
    FakeClock clock(kNow);
    const Map data{
        {"id", "t"},
        {"name", "n"},
        {"items", Array{Map{{"id", "a"}, {"title", "A"}, {"sortOrder", 2}}, Map{{"title", "no id"}, {"sortOrder", 0}},
                        Map{{"id", "b"}, {"title", "B"}}, Map{{"id", "c"}, {"title", "C"}, {"sortOrder", 2}},
                        Map{{"id", "d"}, {"title", "D"}, {"sortOrder", -1.0}}}}};
    const auto t = TaskTemplate::from(data, clock);
    ASSERT_TRUE(t);
    // The item without an id is dropped. B has no sortOrder and D has -1.0, and both read as 0
    // before the sort, so B stays ahead of D; sorting on the raw -1 would put D first. A and C tie
    // at 2 and keep their input order.
    const QList<TemplateItem> expected{{"b", "B", 0}, {"d", "D", 0}, {"a", "A", 2}, {"c", "C", 2}};
    EXPECT_EQ(t->items, expected);
    EXPECT_TRUE(TaskTemplate::from(with(data, "items", Array{Map{}, "x"}), clock)->items.isEmpty());
}

TEST(TemplateRecord, WritesItemsInCurrentOrderAndOmitsAbsentOptionals)
{
    TaskTemplate t = fullTemplate();
    std::swap(t.items[0], t.items[2]);
    const Map written = t.toFirestoreData();
    EXPECT_EQ(*written.value("items"), Value(Array{Map{{"id", "i3"}, {"title", "Visa"}, {"sortOrder", 1}},
                                                   Map{{"id", "i2"}, {"title", "Hotel"}, {"sortOrder", 1}},
                                                   Map{{"id", "i1"}, {"title", "Tickets"}, {"sortOrder", 0}}}));
    EXPECT_EQ(*written.value("isDeleted"), Value(true));
    EXPECT_EQ(*written.value("deletedAt"), Value(Timestamp::fromMicros(33)));
    // Seven keys that are always written plus seven optional ones.
    EXPECT_EQ(written.size(), 14u);

    TaskTemplate bare;
    bare.id = QStringLiteral("t");
    bare.name = QStringLiteral("n");
    // A false isDeleted is left out like an absent optional, but an empty item list is still
    // written.
    EXPECT_EQ(keysOf(bare.toFirestoreData()),
              keys({"id", "name", "icon", "items", "sortOrder", "createdAt", "updatedAt"}));
    EXPECT_EQ(*bare.toFirestoreData().value("items"), Value(Array{}));
}

TEST(TemplateRecord, ItemOrderMatters)
{
    const TaskTemplate t = fullTemplate();
    TaskTemplate swapped = t;
    std::swap(swapped.items[1], swapped.items[2]);
    EXPECT_NE(swapped, t);
    // The document decoder sorts, the JSON decoder keeps the order it is given.
    EXPECT_EQ(TaskTemplate::fromJson(swapped.toJson()), swapped);
    // i3 and i2 both have sortOrder 1, so the stable sort leaves the swapped pair alone. After the
    // next swap i1, with 0, stands last, and decoding moves it back to the front.
    EXPECT_EQ(TaskTemplate::from(swapped.toFirestoreData())->items, swapped.items);
    std::swap(swapped.items[0], swapped.items[2]);
    EXPECT_EQ(TaskTemplate::from(swapped.toFirestoreData())->items[0].id, "i1");
}

TEST(TemplateRecord, JsonFormWritesEveryRequiredKeyAndChecksItems)
{
    TaskTemplate bare;
    bare.id = QStringLiteral("t");
    bare.name = QStringLiteral("n");
    const nlohmann::json good = bare.toJson();
    EXPECT_EQ(keysOf(good), keys({"id", "name", "icon", "items", "sortOrder", "createdAt", "updatedAt", "isDeleted"}));
    nlohmann::json badItem = good;
    // The item has no sortOrder. The document decoder reads that as 0, while fromJson throws.
    badItem["items"] = {{{"id", "i"}, {"title", "x"}}};
    EXPECT_THROW(TaskTemplate::fromJson(badItem), jsoncodec::DecodingError);
}
