/*
 * Checks the task record against its two stored forms, the document map and JSON. Reading a map is
 * lenient: only a missing identity or title refuses the task, and other bad values read as absent.
 * Reading JSON throws on a wrong type. The writing tests fix which keys each form leaves out,
 * which matters because some values, such as an empty subtask list, do not come back from a
 * document as they went in. The samples minimalTask and fullTask supply the two extremes, and a
 * fake clock keeps default timestamps predictable.
 */
#include "RecordSamples.h"
#include "models/MKTask.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// The microseconds are not zero, so a default timestamp that lost precision would be noticed.
const Timestamp kNow = Timestamp::fromMicros(1'741'000'000'123'456);

} // namespace

TEST(TaskRecord, IdentityComesFromTheIdKeyOrTheDocumentId)
{
    FakeClock clock(kNow);
    struct Case {
        const char* name;
        // When this is empty, the id key is left out of the map.
        std::optional<Value> id;
        std::optional<QString> documentId;
        std::optional<QString> expected;
    };
    // A stored string id wins even when it is empty, whereas a number is passed over in favour of
    // the document id. The expected QString() matches the stored "" because Qt compares null and
    // empty strings as equal.
    const Case cases[] = {
        {"document id fills a missing id", std::nullopt, QStringLiteral("doc"), QStringLiteral("doc")},
        {"stored id wins over the document id", Value("stored"), QStringLiteral("doc"), QStringLiteral("stored")},
        {"a numeric id counts as missing", Value(42), QStringLiteral("doc"), QStringLiteral("doc")},
        {"an empty stored id is still an id", Value(""), QStringLiteral("doc"), QString()},
        {"no identity at all", std::nullopt, std::nullopt, std::nullopt},
        {"numeric id and no document id", Value(42), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const Map data = with(Map{{"title", "x"}}, "id", c.id);
        const auto task = MKTask::from(data, c.documentId, clock);
        // Has to stop on a mismatch, since the comparison below dereferences the expected id
        // whenever a task was decoded.
        ASSERT_EQ(task.has_value(), c.expected.has_value()) << c.name;
        if (task) {
            EXPECT_EQ(task->id, *c.expected) << c.name;
        }
    }
}

TEST(TaskRecord, TitleIsRequiredAsAString)
{
    FakeClock clock(kNow);
    EXPECT_FALSE(MKTask::from(Map{{"id", "a"}}, std::nullopt, clock));
    EXPECT_FALSE(MKTask::from(Map{{"id", "a"}, {"title", 5}}, std::nullopt, clock));
    EXPECT_FALSE(MKTask::from(Map{{"id", "a"}, {"title", nullptr}}, std::nullopt, clock));
    // The document id can supply the identity but nothing stands in for the title.
    EXPECT_FALSE(MKTask::from(Map{}, QStringLiteral("doc"), clock));
    // An empty title is accepted; only its absence or another type refuses the task.
    ASSERT_TRUE(MKTask::from(Map{{"id", "a"}, {"title", ""}}, std::nullopt, clock));
}

TEST(TaskRecord, MissingFieldsTakeTheirDefaults)
{
    FakeClock clock(kNow);
    const auto task = MKTask::from(Map{{"title", "Walk"}}, QStringLiteral("d1"), clock);
    ASSERT_TRUE(task);
    // Starts from a default-constructed task, so the decoder's defaults must be those of the type
    // itself, apart from the two timestamps taken from the clock.
    MKTask expected;
    expected.id = QStringLiteral("d1");
    expected.title = QStringLiteral("Walk");
    expected.createdAt = kNow;
    expected.updatedAt = kNow;
    EXPECT_EQ(*task, expected);
}

TEST(TaskRecord, ValuesOfAnotherTypeReadAsAbsent)
{
    FakeClock clock(kNow);
    const Map base{{"id", "a"}, {"title", "t"}};
    struct Case {
        const char* key;
        Value value;
    };
    // Near misses count as absent too: "High" differs from a valid priority only in case, and 2.0
    // is a double, not an integer. A single wrong element discards its whole collection, so
    // assigneeIds {"u1", 2} does not become {"u1"}.
    const Case cases[] = {
        {"notes", 3},
        {"dueDate", 1'741'000'000},
        {"dueDate", "2025-03-05"},
        {"dueDate", 1.5},
        {"dueTime", true},
        {"priority", "High"},
        {"priority", "urgent"},
        {"priority", 1},
        {"projectId", Array{"p"}},
        {"isCompleted", "true"},
        {"isCompleted", 1},
        {"completedAt", "yesterday"},
        {"createdAt", 1'741'000'000},
        {"updatedAt", "now"},
        {"recurringRule", "daily"},
        {"recurringRule", Map{{"frequency", "Weekly"}}},
        {"recurringRule", Map{}},
        {"sortOrder", 2.0},
        {"sortOrder", "2"},
        {"kanbanColumn", nullptr},
        {"subtasks", Map{{"id", "s"}, {"title", "t"}}},
        {"subtasks", Array{Map{{"id", "s"}, {"title", "t"}}, "loose"}},
        {"createdBy", 1},
        {"createdByName", false},
        {"completedBy", Map{}},
        {"completedByName", 2.5},
        {"assigneeIds", Array{"u1", 2}},
        {"assigneeIds", "u1"},
        {"assigneeNames", Map{{"u1", "Ann"}, {"u2", 2}}},
        {"assigneeNames", Array{}},
        {"reminderMinutes", "15"},
        {"reminderMinutes", 15.0},
        {"isDeleted", "true"},
        {"deletedAt", 0},
        {"deletedAt", QByteArray("x")},
    };
    // The reference task takes createdAt and updatedAt from the same unmoving clock as the cases,
    // without which no comparison would hold.
    const auto plain = MKTask::from(base, std::nullopt, clock);
    ASSERT_TRUE(plain);
    for (const Case& c : cases) {
        const auto task = MKTask::from(with(base, c.key, c.value), std::nullopt, clock);
        ASSERT_TRUE(task) << c.key;
        // The value is printed as well because several keys occur in more than one row.
        EXPECT_EQ(*task, *plain) << c.key << " = " << c.value.toDebugString().toStdString();
    }
}

TEST(TaskRecord, SubtasksKeepOrderAndDropItemsWithoutIdentity)
{
    FakeClock clock(kNow);
    // Items without a string id or title are dropped one by one, here the second and the one with
    // id 3. Items 2 and 4 stay and read as not completed, since "yes" is no boolean and item 4 has
    // no flag. This differs from an element that is not a map at all, which makes the whole list
    // absent.
    const Map data{
        {"id", "a"},
        {"title", "t"},
        {"subtasks", Array{Map{{"id", "1"}, {"title", "one"}, {"isCompleted", true}}, Map{{"title", "no id"}},
                           Map{{"id", "2"}, {"title", "two"}, {"isCompleted", "yes"}}, Map{{"id", "3"}, {"title", 3}},
                           Map{{"id", "4"}, {"title", "four"}}}}};
    const auto task = MKTask::from(data, std::nullopt, clock);
    ASSERT_TRUE(task && task->subtasks);
    const QList<SubTask> expected{{QStringLiteral("1"), QStringLiteral("one"), true},
                                  {QStringLiteral("2"), QStringLiteral("two"), false},
                                  {QStringLiteral("4"), QStringLiteral("four"), false}};
    EXPECT_EQ(*task->subtasks, expected);

    // An empty array, or one whose items were all dropped, gives a list that is present but empty,
    // not an absent one.
    const auto empty = MKTask::from(with(data, "subtasks", Array{}), std::nullopt, clock);
    ASSERT_TRUE(empty && empty->subtasks);
    EXPECT_TRUE(empty->subtasks->isEmpty());
    const auto allDropped = MKTask::from(with(data, "subtasks", Array{Map{}}), std::nullopt, clock);
    ASSERT_TRUE(allDropped && allDropped->subtasks);
    EXPECT_TRUE(allDropped->subtasks->isEmpty());
}

TEST(TaskRecord, WritesOnlyTheAlwaysWrittenKeysWhenOptionalsAreAbsent)
{
    const Map data = minimalTask().toFirestoreData();
    // A task that is not deleted has no isDeleted key, while sortOrder is written even when it is
    // 0.
    EXPECT_EQ(keysOf(data), keys({"id", "title", "isCompleted", "createdAt", "updatedAt", "sortOrder"}));
    EXPECT_EQ(*data.value("isCompleted"), Value(false));
    EXPECT_EQ(*data.value("createdAt"), Value(Timestamp::fromMicros(10)));
    EXPECT_EQ(*data.value("sortOrder"), Value(0));
}

TEST(TaskRecord, WritesEveryPresentFieldWithItsDocumentType)
{
    const Map data = fullTask().toFirestoreData();
    // Comparing the whole map also catches extra keys and values of another type. The timestamps
    // end in different digits, so two swapped date fields would not go unnoticed.
    const Map expected{
        {"id", "T-1"},
        {"title", "Buy milk"},
        {"notes", "two\nlines"},
        {"dueDate", Timestamp::fromMicros(1'741'100'000'000'001)},
        {"dueTime", "09:30"},
        {"priority", "medium"},
        {"projectId", "P-1"},
        {"isCompleted", true},
        {"completedAt", Timestamp::fromMicros(1'741'200'000'000'002)},
        {"createdAt", Timestamp::fromMicros(1'741'000'000'000'003)},
        {"updatedAt", Timestamp::fromMicros(1'741'000'000'000'004)},
        {"recurringRule", Map{{"frequency", "weekly"},
                              {"interval", 2},
                              {"daysOfWeek", Array{1, 4}},
                              {"endDate", Timestamp::fromMicros(5)}}},
        {"sortOrder", -7},
        {"kanbanColumn", "inProgress"},
        {"subtasks", Array{Map{{"id", "S-1"}, {"title", "Milk"}, {"isCompleted", true}},
                           Map{{"id", "S-2"}, {"title", "Eggs"}, {"isCompleted", false}}}},
        {"createdBy", "u1"},
        {"createdByName", "Ann"},
        {"completedBy", "u2"},
        {"completedByName", "Bo"},
        {"assigneeIds", Array{"u2", "u1"}},
        {"assigneeNames", Map{{"u2", "Bo"}}},
        {"reminderMinutes", -1},
        {"isDeleted", true},
        {"deletedAt", Timestamp::fromMicros(1'741'300'000'000'006)},
    };
    EXPECT_EQ(data, expected);
}

TEST(TaskRecord, EmptyCollectionsAndFlagsFollowTheirOwnWritingRules)
{
    MKTask task = minimalTask();
    // Emptiness is treated differently by field: empty lists and a false isDeleted are left out,
    // but an empty assigneeNames map and empty notes are written.
    task.subtasks = QList<SubTask>{};
    task.assigneeIds = QStringList{};
    task.assigneeNames = QMap<QString, QString>{};
    task.notes = QString();
    task.isDeleted = false;
    const Map data = task.toFirestoreData();
    EXPECT_FALSE(data.contains("subtasks"));
    EXPECT_FALSE(data.contains("assigneeIds"));
    EXPECT_FALSE(data.contains("isDeleted"));
    ASSERT_TRUE(data.contains("assigneeNames"));
    EXPECT_EQ(*data.value("assigneeNames"), Value(Map{}));
    EXPECT_EQ(*data.value("notes"), Value(""));

    // An empty list does not survive the trip, by design of the writer.
    const auto back = MKTask::from(data);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->subtasks);
    // Both lists were left out of the document, so the decoded task has no subtasks where the
    // original had an empty list.
    EXPECT_NE(*back, task);
}

TEST(TaskRecord, DocumentRoundTripKeepsAClearedDeletedFlag)
{
    MKTask notDeleted = fullTask();
    // The sample's deletedAt is left alone, so the flag must come back as false and must not be
    // inferred from a deletion time.
    notDeleted.isDeleted = false;
    EXPECT_EQ(*MKTask::from(notDeleted.toFirestoreData()), notDeleted);
}

TEST(TaskRecord, JsonFormOmitsAbsentOptionals)
{
    // Unlike the document form, JSON carries isDeleted even when it is false.
    EXPECT_EQ(keysOf(minimalTask().toJson()),
              keys({"id", "title", "isCompleted", "createdAt", "updatedAt", "sortOrder", "isDeleted"}));
    // With every field present, the JSON has as many keys as the full document map.
    EXPECT_EQ(keysOf(fullTask().toJson()).size(), 24u);
    EXPECT_EQ(fullTask().toJson()["priority"], "medium");
    EXPECT_EQ(fullTask().toJson()["subtasks"][0]["title"], "Milk");
}

TEST(TaskRecord, JsonDecodingRequiresEachKeyToHaveItsType)
{
    const nlohmann::json good = minimalTask().toJson();
    // Optional keys such as priority may be missing, but once present they must be valid. Nested
    // records are strict as well: a subtask without isCompleted throws here, though a document
    // reads it as not completed. The last row is the largest unsigned 64-bit number, which would
    // turn into -1 if it were simply cast to a signed one.
    const std::pair<const char*, nlohmann::json> wrong[] = {
        {"id", 1},
        {"title", nullptr},
        {"isCompleted", 0},
        {"sortOrder", "1"},
        {"sortOrder", 1.5},
        {"createdAt", "2025-03-05"},
        {"priority", "High"},
        {"dueDate", 1.0},
        {"subtasks", nlohmann::json::array({{{"id", "s"}, {"title", "t"}}})},
        {"assigneeNames", {{"u", 1}}},
        {"recurringRule", {{"frequency", "daily"}}},
        {"sortOrder", 18'446'744'073'709'551'615ull},
    };
    for (const auto& [key, value] : wrong) {
        nlohmann::json bad = good;
        bad[key] = value;
        EXPECT_THROW(MKTask::fromJson(bad), jsoncodec::DecodingError) << key << " = " << value.dump();
    }
    // A top-level value that is not an object must raise the same exception type as a bad field.
    EXPECT_THROW(MKTask::fromJson(nlohmann::json::array()), jsoncodec::DecodingError);
}

TEST(TaskRecord, SubtaskProgressCountsTickedItems)
{
    MKTask task = minimalTask();
    // No list and an empty list both give no progress, so callers never receive a total of zero.
    EXPECT_FALSE(task.subtaskProgress());
    task.subtasks = QList<SubTask>{};
    EXPECT_FALSE(task.subtaskProgress());
    task.subtasks = fullTask().subtasks;
    // One of the sample's two subtasks, "Milk", is ticked.
    EXPECT_EQ(task.subtaskProgress(), (SubtaskProgress{1, 2}));
}

TEST(TaskRecord, EqualityComparesEveryField)
{
    const MKTask a = fullTask();
    MKTask b = a;
    EXPECT_EQ(a, b);
    b.assigneeNames->insert(QStringLiteral("u3"), QStringLiteral("Cy"));
    EXPECT_NE(a, b);
    // Restoring the copy before each change makes sure that one difference alone causes the
    // inequality.
    b = a;
    b.createdAt = b.createdAt.addMicros(1);
    EXPECT_NE(a, b);
    b = a;
    // The same subtasks in another order make a different task.
    std::swap((*b.subtasks)[0], (*b.subtasks)[1]);
    EXPECT_NE(a, b);
}
