// What a remote client knows of the server's documents belongs to the user
// it was read for: after another account signs in on the same machine, reads
// answered without the server never show the earlier user's documents.
#include "cloud/docdb/RemoteCache.h"

#include <gtest/gtest.h>

using namespace mk::docdb;

namespace {

DocumentSnapshot stored(const QString& path, const QString& title)
{
    auto rec = std::make_shared<DocumentRecord>();
    rec->path = ResourcePath::parse(path);
    rec->data = Map{{QStringLiteral("title"), Value(title)}};
    rec->version = 1;
    return DocumentSnapshot(rec->path, rec);
}

} // namespace

TEST(RemoteCacheUsersTest, AnotherUserNeverReadsWhatWasKnownForTheFirst)
{
    const QString path = QStringLiteral("mk_shared_projects/p/tasks/t");
    const ResourcePath doc = ResourcePath::parse(path);
    QueryDefinition query;
    query.collection = doc.parent();
    RemoteCache cache;
    (void)cache.overlayDocument(QStringLiteral("alice"), stored(path, QStringLiteral("alice's secret")));

    // Alice reads it without the server: what the server told her.
    const auto mine = cache.cachedDocument(QStringLiteral("alice"), doc);
    ASSERT_TRUE(mine && mine->exists());
    EXPECT_EQ(*mine->value("title"), Value(QStringLiteral("alice's secret")));
    const auto myQuery = cache.cachedQuery(QStringLiteral("alice"), query);
    ASSERT_TRUE(myQuery);
    EXPECT_EQ(myQuery->size(), 1u);

    // Bob, signed in on the same machine afterwards, is told nothing is known.
    EXPECT_FALSE(cache.cachedDocument(QStringLiteral("bob"), doc)) << "bob sees alice's document";
    const auto theirs = cache.cachedQuery(QStringLiteral("bob"), query);
    EXPECT_TRUE(!theirs || theirs->size() == 0u) << "bob's query lists alice's document";
}
