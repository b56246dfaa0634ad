/*
 * Pins down how slash-separated resource paths and dotted field paths are built, read and refused.
 * A bad segment gives a path that carries its error, so a chain of builder calls can be checked
 * once at the end.
 */
#include "cloud/docdb/FieldPath.h"
#include "cloud/docdb/ResourcePath.h"

#include <gtest/gtest.h>

using namespace mk::docdb;

TEST(ResourcePath, BuildersRejectBadSegments)
{
    // Collections and documents alternate, so the number of segments decides the kind: these three
    // make a collection, and adding "t1" makes four, a document.
    const auto tasks = ResourcePath::root().collection("mk_users").document("u1").collection("tasks");
    EXPECT_TRUE(tasks.isCollection());
    EXPECT_EQ(tasks.toString(), "mk_users/u1/tasks");
    EXPECT_TRUE(tasks.document("t1").isDocument());
    EXPECT_EQ(tasks.document("t1").parent(), tasks);
    EXPECT_EQ(tasks.document("t1").parentString(), u"mk_users/u1/tasks");
    EXPECT_EQ(tasks.document("t1").lastSegmentView(), u"t1");
    EXPECT_EQ(tasks.parentString(), u"mk_users/u1");
    EXPECT_EQ(ResourcePath::parse("top").parentString(), u"");
    EXPECT_EQ(ResourcePath::parse("top").lastSegmentView(), u"top");

    for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral("."), QStringLiteral("..")}) {
        const auto p = tasks.document(bad);
        EXPECT_FALSE(p.isValid()) << bad.toStdString();
        EXPECT_EQ(p.error()->code, ErrorCode::invalidArgument);
        EXPECT_FALSE(p.isDocument());
        // An invalid path stays invalid whatever is appended.
        EXPECT_FALSE(p.collection("x").isValid());
    }
    EXPECT_FALSE(ResourcePath::parse("mk_users//tasks").isValid());
    EXPECT_FALSE(ResourcePath::parse("mk_users/../x").isValid());
    EXPECT_TRUE(ResourcePath::parse("mk_shared_projects/p/meta/info").isDocument());
    EXPECT_FALSE(tasks.collection("nested").isValid()); // parity
}

TEST(FieldPath, DottedPathsReachNestedFields)
{
    Map data{{"a", Map{{"b", 1}}}, {"s", "x"}};
    EXPECT_EQ(*valueAt(data, *FieldPath::parse("a.b")), Value(1));
    // "s" holds a string, so there is nothing below it: reading gives null, not an error.
    EXPECT_EQ(valueAt(data, *FieldPath::parse("s.t")), nullptr);
    // Writing is less strict than reading: the string in the way is replaced by a map.
    setValueAt(data, *FieldPath::parse("s.t"), 2);
    EXPECT_EQ(data, (Map{{"a", Map{{"b", 1}}}, {"s", Map{{"t", 2}}}}));
    // Only the named field goes; the emptied map "a" stays.
    removeValueAt(data, *FieldPath::parse("a.b"));
    EXPECT_EQ(data, (Map{{"a", Map{}}, {"s", Map{{"t", 2}}}}));
    EXPECT_FALSE(FieldPath::parse("a..b").ok());
    EXPECT_FALSE(FieldPath::parse("").ok());
}
