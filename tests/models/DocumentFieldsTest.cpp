/*
 * Checks that reading a document's fields in one pass over a fixed key table gives the same result
 * as looking up each key by itself. The documents surround the table's keys with near misses that
 * could throw a merge-like walk out of step. Callers reach a slot through the table's indexOf, and
 * an absent key yields null.
 */
#include "models/DocumentCodec.h"

#include <gtest/gtest.h>

using namespace mk;
using docdb::Map;

namespace {

// Deliberately unsorted, with keys that are prefixes of one another, mixed case and an empty key.
constexpr doc::KeyTable keys{"completedBy", "completedByName", "completed", "a", "title", "zz", "Zeta", ""};

// The one-pass walk must find exactly what a lookup per key finds, whatever
// else the document holds around the table's keys.
TEST(DocumentFields, FindEveryKeyAsALookupWould)
{
    // The cases cover an empty document, shared prefixes, keys one character short or long, keys
    // that sort before, between and after the table's, and non-ASCII keys.
    const Map documents[] = {
        Map{},
        Map{{"title", "t"}},
        Map{{"completedByName", "n"}, {"completedBy", "b"}, {"completed", true}},
        Map{{"completedB", 1}, {"completedByNam", 2}, {"completedByNameX", 3}, {"title", "t"}},
        Map{{"", 0}, {"A", 1}, {"Zeta", 2}, {"_", 3}, {"a", 4}, {"zz", 5}, {"zzz", 6}},
        Map{{QStringLiteral("\u00e9t\u00e9"), 1}, {QStringLiteral("\U0001F600"), 2}, {"title", "t"}, {"zz", 3}},
        Map{{"aa", 1}, {"b", 2}, {"titl", 3}, {"titles", 4}, {"zy", 5}},
    };
    for (const Map& data : documents) {
        const doc::Fields fields(data, keys);
        for (std::size_t i = 0; i < keys.keys().size(); ++i) {
            const QString key = QString::fromLatin1(keys.keys()[i].data(), qsizetype(keys.keys()[i].size()));
            EXPECT_EQ(fields[i], data.value(key)) << key.toStdString();
        }
    }
}

TEST(DocumentFields, SlotsFollowTheKeysNotTheirListing)
{
    const Map data{{"title", "t"}, {"zz", 1}};
    const doc::Fields fields(data, keys);
    // The slot comes from indexOf, since a key's position in the declaration need not be its slot.
    EXPECT_EQ(doc::string(fields[keys.indexOf("title")]), QStringLiteral("t"));
    EXPECT_EQ(doc::integer(fields[keys.indexOf("zz")]), 1);
    EXPECT_EQ(fields[keys.indexOf("a")], nullptr);
}

} // namespace
