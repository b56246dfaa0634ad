/*
 * Exercises reads and writes of single documents: replacing, merging, updating, deleting, path
 * checks, stored types and field sentinels. The usual pattern is to wait for a write through the
 * administrator client, read the document back and compare the whole map, so that a stray or lost
 * field shows up. A Status holds a value only when the write failed, so ASSERT_FALSE on one means
 * success and ASSERT_TRUE means refusal. Sentinels run from a table through one parameterised
 * test, with the clock pinned so that timestamps are predictable.
 */
#include "DocdbTest.h"
#include "support/ParamNames.h"

using namespace mk::docdb;
using mk::Timestamp;
using mk::docdb::test::describe;
using mk::docdb::test::DocdbTest;

namespace {

class DocumentTest : public DocdbTest {
protected:
    DocumentReference doc = admin.document(QStringLiteral("mk_users/alice/tasks/t1"));
};

} // namespace

TEST_F(DocumentTest, GetSetReplaceAndDelete)
{
    // Reading an absent document is a success whose snapshot says exists() is false; the id still
    // comes from the path.
    auto missing = wait(doc.get());
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->exists());
    EXPECT_EQ(missing->id(), "t1");

    ASSERT_FALSE(wait(doc.set(Map{{"title", "a"}, {"n", 1}})));
    EXPECT_EQ(data(wait(doc.get())), (Map{{"title", "a"}, {"n", 1}}));
    // Without merge the new map replaces the old one whole, so "n" must be gone afterwards.
    ASSERT_FALSE(wait(doc.set(Map{{"title", "b"}})));
    EXPECT_EQ(data(wait(doc.get())), (Map{{"title", "b"}}));

    ASSERT_FALSE(wait(doc.deleteDocument()));
    EXPECT_FALSE(wait(doc.get())->exists());
    EXPECT_FALSE(wait(doc.deleteDocument())) << "deleting a missing document is fine";
}

TEST_F(DocumentTest, SetWithMergeMergesMapsAndReplacesArrays)
{
    ASSERT_FALSE(wait(doc.set(Map{{"a", Map{{"x", 1}, {"y", 2}}}, {"tags", Array{1, 2, 3}}, {"keep", true}})));
    // Merging goes into nested maps key by key: under "a", x stays 1, y becomes 20 and z is added.
    // An array counts as one value, so [1, 2, 3] becomes [9], and the unmentioned "keep" survives.
    ASSERT_FALSE(wait(doc.set(Map{{"a", Map{{"y", 20}, {"z", 30}}}, {"tags", Array{9}}}, SetOptions::merge())));
    EXPECT_EQ(data(wait(doc.get())),
              (Map{{"a", Map{{"x", 1}, {"y", 20}, {"z", 30}}}, {"tags", Array{9}}, {"keep", true}}));

    // A merge, unlike an update, creates the document when there is none.
    auto fresh = admin.document(QStringLiteral("c/new"));
    ASSERT_FALSE(wait(fresh.set(Map{{"a", 1}}, SetOptions::merge())));
    EXPECT_EQ(data(wait(fresh.get())), (Map{{"a", 1}}));
}

TEST_F(DocumentTest, UpdateNeedsTheDocumentAndFollowsDottedPaths)
{
    const Status missing = wait(doc.update(Map{{"a", 1}}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, ErrorCode::notFound);

    ASSERT_FALSE(wait(doc.set(Map{{"a", Map{{"b", 1}, {"c", 2}}}, {"s", "text"}})));
    // Dots in a key descend into maps: "a.b" changes b and leaves c at 2. Where the path meets
    // something other than a map, as "s.t" meets the string "text", a new map takes its place.
    ASSERT_FALSE(wait(doc.update(Map{{"a.b", 10}, {"s.t", true}, {"new", Map{{"x", 1}}}})));
    EXPECT_EQ(data(wait(doc.get())),
              (Map{{"a", Map{{"b", 10}, {"c", 2}}}, {"s", Map{{"t", true}}}, {"new", Map{{"x", 1}}}}));
    // A map value replaces the map at that path.
    ASSERT_FALSE(wait(doc.update(Map{{"a", Map{{"z", 0}}}})));
    EXPECT_EQ(*data(wait(doc.get())).value("a"), Value(Map{{"z", 0}}));

    // Two dots in a row leave an empty field name between them, which is refused.
    EXPECT_EQ(wait(doc.update(Map{{"a..b", 1}}))->code, ErrorCode::invalidArgument);
}

TEST_F(DocumentTest, DeleteDoesNotCascadeToSubcollections)
{
    auto parent = admin.document(QStringLiteral("mk_shared_projects/p1"));
    auto child = parent.collection(QStringLiteral("meta")).document(QStringLiteral("info"));
    ASSERT_FALSE(wait(parent.set(Map{{"x", 1}})));
    ASSERT_FALSE(wait(child.set(Map{{"ownerId", "alice"}})));
    ASSERT_FALSE(wait(parent.deleteDocument()));
    EXPECT_TRUE(wait(child.get())->exists());
    // Only the child's path remains: the parent is really gone from storage, not kept as an empty
    // document to hold its subcollection.
    EXPECT_EQ(db.storedPaths(), QStringList{"mk_shared_projects/p1/meta/info"});
}

TEST_F(DocumentTest, GeneratedIdsAreTwentyAlphanumerics)
{
    auto tasks = admin.collection(QStringLiteral("mk_users/alice/tasks"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = tasks.document().id();
        EXPECT_EQ(id.size(), 20);
        // isLetterOrNumber() accepts letters of any script, so the bound of 128 is what limits the
        // ids to ASCII.
        for (QChar c : id)
            EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << id.toStdString();
        seen.insert(id);
    }
    // A set drops duplicates, so a size of 200 proves that no two of the 200 ids were equal.
    EXPECT_EQ(seen.size(), 200);
}

TEST_F(DocumentTest, InvalidPathsFailWithAnError)
{
    // Making a reference from a bad path does not fail by itself. The reference is merely invalid,
    // and the error comes back from the first call that uses it, for reads and writes alike.
    const DocumentReference bad[] = {
        admin.collection(QStringLiteral("mk_users")).document(QStringLiteral("a/b")),
        admin.collection(QStringLiteral("mk_users")).document(QStringLiteral("..")),
        admin.collection(QStringLiteral("mk_users")).document(QString()),
        admin.document(QStringLiteral("mk_users")), // a collection, not a document
        admin.document(QStringLiteral("mk_users/./tasks/x")),
    };
    for (const auto& ref : bad) {
        EXPECT_FALSE(ref.isValid());
        auto got = wait(ref.get());
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().code, ErrorCode::invalidArgument);
        const Status set = wait(ref.set(Map{{"a", 1}}));
        ASSERT_TRUE(set);
        EXPECT_EQ(set->code, ErrorCode::invalidArgument);
    }
    EXPECT_TRUE(db.storedPaths().isEmpty());
}

TEST_F(DocumentTest, TypesSurviveStorage)
{
    // Nearly the same "one" is stored as an integer, a double, a timestamp, bytes and a string, so
    // a store that loses the type would mix them up.
    const Map value{{"i", 1},       {"d", 1.0},     {"t", Timestamp::fromMicros(1)}, {"b", QByteArray("1")}, {"s", "1"},
                    {"n", nullptr}, {"bool", true}, {"m", Map{{"a", Array{1, 1.0}}}}};
    ASSERT_FALSE(wait(doc.set(value)));
    const Map back = data(wait(doc.get()));
    EXPECT_EQ(back, value);
    // These check that the accessor yields a value at all, meaning the type matched, rather than
    // what the value is.
    EXPECT_TRUE(back.value("i")->asInt());
    EXPECT_TRUE(back.value("d")->asDouble());
    EXPECT_TRUE(back.value("t")->asTimestamp());
}

// One sentinel write: the document before it, the write itself and the whole document expected
// after it.
struct SentinelCase {
    const char* name;
    Map before; // empty: no document
    // True sends the write through update(), which needs an existing document and reads dots as
    // paths; false sends it through a merging set(). A row with an empty `before` must therefore
    // use false.
    bool update;
    Map write;
    Map expected;
};

MK_PRINT_ROW_AS(SentinelCase, name)

class SentinelTest : public DocdbTest, public ::testing::WithParamInterface<SentinelCase> {};

TEST_P(SentinelTest, Resolves)
{
    const SentinelCase& c = GetParam();
    // Fixed before any write, so a server timestamp must come out as exactly 777 microseconds.
    db.clock().set(Timestamp::fromMicros(777));
    auto ref = admin.document(QStringLiteral("c/d"));
    if (!c.before.empty()) {
        ASSERT_FALSE(wait(ref.set(c.before)));
    }
    const Status s = c.update ? wait(ref.update(c.write)) : wait(ref.set(c.write, SetOptions::merge()));
    ASSERT_FALSE(s) << describe(s);
    const Map after = data(wait(ref.get()));
    EXPECT_EQ(after, c.expected);
    // Types are compared next to the values so that an integer result such as 5 + -2 = 3 cannot
    // pass as the double 3.0.
    for (const auto& [k, v] : c.expected)
        EXPECT_EQ(after.value(k)->type(), v.type()) << k.toStdString();
}

// The rows pin the edge rules. Adding 1 to the largest 64-bit integer stays at that maximum
// instead of wrapping round. A union of ["x", 2, 2] into [1, "x"] appends a single 2, as
// duplicates within the argument count once too. Removing [1, 3] from [1, 2, 1, 3] takes out both
// 1s and leaves [2]. Deleting "m.a" drops that key and keeps its sibling b.
INSTANTIATE_TEST_SUITE_P(
    DocumentTest, SentinelTest,
    ::testing::Values(
        SentinelCase{"IncrementMissingCountsAsZero", {}, false, {{"n", FieldValue::increment(2)}}, {{"n", 2}}},
        SentinelCase{"IntPlusIntStaysInt", {{"n", 5}}, true, {{"n", FieldValue::increment(-2)}}, {{"n", 3}}},
        SentinelCase{"IntPlusDoubleIsDouble", {{"n", 5}}, true, {{"n", FieldValue::increment(0.5)}}, {{"n", 5.5}}},
        SentinelCase{"DoublePlusIntIsDouble", {{"n", 1.5}}, true, {{"n", FieldValue::increment(1)}}, {{"n", 2.5}}},
        SentinelCase{"IncrementOfNonNumberReplaces", {{"n", "x"}}, true, {{"n", FieldValue::increment(4)}}, {{"n", 4}}},
        SentinelCase{"IncrementSaturates",
                     {{"n", std::numeric_limits<qint64>::max()}},
                     true,
                     {{"n", FieldValue::increment(1)}},
                     {{"n", std::numeric_limits<qint64>::max()}}},
        SentinelCase{"NestedIncrementByDottedPath",
                     {{"m", Map{{"k", 1}}}},
                     true,
                     {{"m.k", FieldValue::increment(1)}},
                     {{"m", Map{{"k", 2}}}}},
        SentinelCase{"ArrayUnionAddsMissingOnly",
                     {{"a", Array{1, "x"}}},
                     true,
                     {{"a", FieldValue::arrayUnion({"x", 2, 2})}},
                     {{"a", Array{1, "x", 2}}}},
        SentinelCase{"ArrayUnionOnMissingField", {}, false, {{"a", FieldValue::arrayUnion({1})}}, {{"a", Array{1}}}},
        SentinelCase{"ArrayRemoveRemovesEvery",
                     {{"a", Array{1, 2, 1, 3}}},
                     true,
                     {{"a", FieldValue::arrayRemove({1, 3})}},
                     {{"a", Array{2}}}},
        SentinelCase{"ServerTimestampUsesEngineClock",
                     {{"x", 1}},
                     true,
                     {{"at", FieldValue::serverTimestamp()}},
                     {{"x", 1}, {"at", Timestamp::fromMicros(777)}}},
        SentinelCase{"ServerTimestampInMergedMap",
                     {},
                     false,
                     {{"m", Map{{"at", FieldValue::serverTimestamp()}}}},
                     {{"m", Map{{"at", Timestamp::fromMicros(777)}}}}},
        SentinelCase{"DeleteFieldInUpdate",
                     {{"x", 1}, {"m", Map{{"a", 1}, {"b", 2}}}},
                     true,
                     {{"x", FieldValue::deleteField()}, {"m.a", FieldValue::deleteField()}},
                     {{"m", Map{{"b", 2}}}}},
        SentinelCase{
            "DeleteFieldInMerge", {{"x", 1}, {"y", 2}}, false, {{"x", FieldValue::deleteField()}}, {{"y", 2}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DocumentTest, MisplacedSentinelsAreRefused)
{
    ASSERT_FALSE(wait(doc.set(Map{{"x", 1}})));
    // The flag picks update() when true and a plain set() when false; there is no merge here,
    // which is why deleteField() at the top level is out of place in the first row.
    const std::pair<bool, Map> bad[] = {
        {false, {{"x", FieldValue::deleteField()}}}, // plain set
        {false, {{"a", Array{FieldValue::serverTimestamp()}}}}, // inside an array
        {true, {{"m", Map{{"k", FieldValue::deleteField()}}}}}, // nested delete in update
        {true, {{"a", FieldValue::arrayUnion({FieldValue::increment(1)})}}}, // sentinel as an element
    };
    for (const auto& [update, write] : bad) {
        const Status s = update ? wait(doc.update(write)) : wait(doc.set(write));
        ASSERT_TRUE(s) << Value(write).toDebugString().toStdString();
        EXPECT_EQ(s->code, ErrorCode::invalidArgument);
    }
    // None of the refused writes may leave a partial change behind.
    EXPECT_EQ(data(wait(doc.get())), (Map{{"x", 1}}));
}
