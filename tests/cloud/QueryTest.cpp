/*
 * Runs queries against a small collection and compares the ids they return, in order. Documents
 * are stored through put() and results read through ids(); the tests cover filters, results after
 * later writes, ordering across value types, limits, and queries that must be refused.
 */
#include "DocdbTest.h"

using namespace mk::docdb;
using mk::Timestamp;
using mk::docdb::test::DocdbTest;

namespace {

class QueryTest : public DocdbTest {
protected:
    CollectionReference items = admin.collection(QStringLiteral("items"));

    // A fatal check in a helper leaves only the helper: after a failed write the test is marked
    // failed but carries on.
    void put(const QString& id, const Map& data) { ASSERT_FALSE(wait(items.document(id).set(data))); }

    // Fatal checks cannot be used in a function that returns a value, so a failed query yields
    // "<error>", which matches no expected list.
    QStringList ids(const Query& q)
    {
        auto result = wait(q.get());
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().toString().toStdString());
        return result.ok() ? result->ids() : QStringList{"<error>"};
    }
};

} // namespace

TEST_F(QueryTest, EqualityAndArrayContainsFilters)
{
    // Stored out of order on purpose: without orderBy, results are expected by id. The field n is
    // an integer in "c" and a floating-point number in "a", to be found by the same filter.
    put("c", {{"owner", "u1"}, {"status", "open"}, {"tags", Array{"x", "y"}}, {"n", 1}});
    put("a", {{"owner", "u1"}, {"status", "done"}, {"tags", Array{"y"}}, {"n", 1.0}});
    put("b", {{"owner", "u2"}, {"status", "open"}, {"tags", Array{}}, {"m", Map{{"k", "v"}}}});
    put("d", {{"owner", "u1"}, {"status", "open"}, {"tags", "x"}});

    const std::pair<Query, QStringList> cases[] = {
        {items, {"a", "b", "c", "d"}},
        {items.whereEqualTo("owner", "u1"), {"a", "c", "d"}},
        {items.whereEqualTo("owner", "u1").whereEqualTo("status", "open"), {"c", "d"}},
        {items.whereEqualTo("status", "open").whereEqualTo("owner", "u2"), {"b"}},
        {items.whereEqualTo("owner", "nobody"), {}},
        {items.whereArrayContains("tags", "x"), {"c"}}, // "d" holds a string, not an array
        {items.whereArrayContains("tags", "y").whereEqualTo("status", "done"), {"a"}},
        {items.whereEqualTo("n", 1), {"a", "c"}}, // numbers compare by value
        {items.whereEqualTo("n", 1.0), {"a", "c"}},
        {items.whereEqualTo("m.k", "v"), {"b"}},
        {items.whereEqualTo("tags", Array{"y"}), {"a"}},
        {items.whereEqualTo("owner", 1), {}}, // no cross-type equality
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(ids(query), expected);
}

TEST_F(QueryTest, IndexesFollowLaterWrites)
{
    put("a", {{"owner", "u1"}, {"tags", Array{"x"}}});
    // Both queries are built once and run again after each change, so every run must reflect the
    // current documents and not those of the first run.
    const Query byOwner = items.whereEqualTo("owner", "u1");
    const Query byTag = items.whereArrayContains("tags", "x");
    EXPECT_EQ(ids(byOwner), QStringList{"a"});
    EXPECT_EQ(ids(byTag), QStringList{"a"});

    // "b" holds the tag twice but must be listed once. The update after it takes "a" out of both
    // results in one write.
    put("b", {{"owner", "u1"}, {"tags", Array{"x", "x"}}});
    ASSERT_FALSE(wait(items.document("a").update({{"owner", "u2"}, {"tags", FieldValue::arrayRemove({"x"})}})));
    EXPECT_EQ(ids(byOwner), QStringList{"b"});
    EXPECT_EQ(ids(byTag), QStringList{"b"});

    ASSERT_FALSE(wait(items.document("b").deleteDocument()));
    EXPECT_EQ(ids(byOwner), QStringList{});
    EXPECT_EQ(ids(byTag), QStringList{});
    // Other collections are not mixed in.
    ASSERT_FALSE(wait(admin.document("other/z").set({{"owner", "u1"}})));
    // Lies below a document of "items" but in a collection of its own, so it must not be found.
    ASSERT_FALSE(wait(admin.document("items/a/sub/z").set({{"owner", "u1"}})));
    put("c", {{"owner", "u1"}});
    EXPECT_EQ(ids(byOwner), QStringList{"c"});
}

TEST_F(QueryTest, OrderByUsesCrossTypeOrderAndSkipsDocumentsWithoutTheField)
{
    // Each id names the type or value it holds, so the expected list reads as the order of types.
    put("map", {{"v", Map{{"a", 1}}}});
    put("arr", {{"v", Array{1}}});
    put("bytes", {{"v", QByteArray("b")}});
    put("str", {{"v", "s"}});
    put("time", {{"v", Timestamp::fromMicros(5)}});
    put("two", {{"v", 2}});
    put("onehalf", {{"v", 1.5}});
    put("bool", {{"v", false}});
    put("null", {{"v", nullptr}});
    put("none", {{"w", 1}});
    put("tie", {{"v", 2.0}});

    // "tie" and "two" hold 2.0 and 2, which are equal, so the id decides. "none" has no field v
    // and is left out rather than sorted as null.
    const QStringList ascending{"null", "bool", "onehalf", "tie", "two", "time", "str", "bytes", "arr", "map"};
    EXPECT_EQ(ids(items.orderBy("v")), ascending);
    QStringList descending = ascending;
    // An exact mirror: descending order also turns the tie around, giving "two" before "tie".
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ids(items.orderBy("v", Direction::descending)), descending);
    EXPECT_EQ(ids(items.orderBy("v").limit(3)), (QStringList{"null", "bool", "onehalf"}));
    EXPECT_EQ(ids(items.orderBy("v", Direction::descending).limit(2)), (QStringList{"map", "arr"}));
    // Without orderBy the limit cuts the list sorted by id. A limit of 0 is valid and gives
    // nothing, unlike the negative one refused below.
    EXPECT_EQ(ids(items.limit(2)), (QStringList{"arr", "bool"}));
    EXPECT_EQ(ids(items.limit(0)), QStringList{});
}

TEST_F(QueryTest, BadQueriesFailWithAnError)
{
    // Building such a query does not fail by itself; the error comes with the result of get(). The
    // last row compares with a placeholder that only has a meaning in writes.
    const Query bad[] = {
        items.whereEqualTo("a..b", 1),
        items.orderBy(""),
        items.limit(-1),
        admin.collection("items/x"), // a document path
        admin.collection("items").whereEqualTo("x", FieldValue::serverTimestamp()),
    };
    for (const Query& q : bad) {
        auto result = wait(q.get());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, ErrorCode::invalidArgument);
    }
}
