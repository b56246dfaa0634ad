// The server's own tables in PostgreSQL: processes starting together on a
// new database set them up once and end up with one signing key.
#include "cloud/auth/PostgresSigningKey.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/identity/PostgresAccountStore.h"
#include "cloud/postgres/PgConnection.h"
#include "cloud/postgres/ServerStateSchema.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using mk::pg::Connection;
using mk::pg::ServerStateSchema;

namespace {

// Checks how the server's own PostgreSQL tables are created, versioned and used by several servers
// at once. SetUp gives each test a new database in a shared cluster and skips the test where there
// is no PostgreSQL. The tests open connections through connect() and call
// ServerStateSchema::ensure before anything else touches the tables. They then load the signing
// key or drive the account store, and compare the outcome with the rows that plain SQL finds.
class ServerStateSchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        m_database = cluster->createDatabase(&why);
        ASSERT_FALSE(m_database.isEmpty()) << why.toStdString();
    }

    std::shared_ptr<Connection> connect()
    {
        QString why;
        auto db = Connection::open(m_database, &why);
        EXPECT_TRUE(db) << why.toStdString();
        return db;
    }

    QString m_database;
};

} // namespace

TEST_F(ServerStateSchemaTest, ProcessesStartingTogetherSetUpTheTablesOnceAndShareOneKey)
{
    constexpr int processes = 4;
    std::vector<std::shared_ptr<Connection>> connections;
    // All connections are opened here on the test's thread, so the threads below compete only in
    // ensure and loadOrCreate.
    for (int i = 0; i < processes; ++i)
        connections.push_back(connect());
    // Both vectors have their full size before a thread starts, and thread i writes only slot i,
    // so no lock is needed.
    std::vector<QByteArray> publicKeys(processes);
    std::vector<QString> failures(processes);
    {
        // A jthread joins when destroyed, so leaving this block waits for all four starts; the
        // results may be read only after it.
        std::vector<std::jthread> starts;
        for (int i = 0; i < processes; ++i)
            starts.emplace_back([&, i] {
                // A refused setup leaves its reason in this thread's slot and its key empty, which
                // the checks below report for that index.
                if (!ServerStateSchema::ensure(*connections[size_t(i)], &failures[size_t(i)]))
                    return;
                auto key = mk::auth::PostgresSigningKey::loadOrCreate(*connections[size_t(i)]);
                if (key.ok())
                    publicKeys[size_t(i)] = key->publicKey().rawPoint();
                else
                    failures[size_t(i)] = key.error().message;
            });
    }
    for (int i = 0; i < processes; ++i) {
        EXPECT_TRUE(failures[size_t(i)].isEmpty()) << failures[size_t(i)].toStdString();
        EXPECT_FALSE(publicKeys[size_t(i)].isEmpty());
        // Equality alone would also hold for four empty keys, which is why emptiness is checked
        // first.
        EXPECT_EQ(publicKeys[size_t(i)], publicKeys[0]);
    }
    const auto version = connections[0]->exec("SELECT version FROM mk_schema_versions WHERE component = $1",
                                              {mk::pg::Param::text(ServerStateSchema::component)});
    // Four starts must leave a single version row for the component, not one row each.
    ASSERT_TRUE(version && version->count() == 1);
    EXPECT_EQ(version->int64(0, 0), ServerStateSchema::kVersion);
    // Starting again changes nothing.
    QString why;
    EXPECT_TRUE(ServerStateSchema::ensure(*connections[0], &why)) << why.toStdString();
}

TEST_F(ServerStateSchemaTest, AKeyFromAKeyFolderMovesInOnlyWhenTheDatabaseHasNone)
{
    QTemporaryDir dir;
    auto fileKey = mk::auth::SigningKeyStore::loadOrCreate(dir.filePath("keys"));
    ASSERT_TRUE(fileKey.ok());
    auto db = connect();
    ASSERT_TRUE(ServerStateSchema::ensure(*db));
    // The database holds no key yet, so the folder's key is the one it takes.
    auto moved = mk::auth::PostgresSigningKey::loadOrCreate(*db, dir.filePath("keys"));
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved->publicKey().rawPoint(), fileKey->publicKey().rawPoint());

    // Another folder's key does not replace the database's.
    QTemporaryDir other;
    // This folder gets a key of its own, so a replacement would show up as a different public
    // point below.
    ASSERT_TRUE(mk::auth::SigningKeyStore::loadOrCreate(other.filePath("keys")).ok());
    auto kept = mk::auth::PostgresSigningKey::loadOrCreate(*db, other.filePath("keys"));
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->publicKey().rawPoint(), fileKey->publicKey().rawPoint());
}

TEST_F(ServerStateSchemaTest, ADatabaseOfANewerServerIsRefused)
{
    auto db = connect();
    ASSERT_TRUE(ServerStateSchema::ensure(*db));
    // Raises the stored version to one past kVersion, the state a newer server would leave behind.
    ASSERT_TRUE(db->exec("UPDATE mk_schema_versions SET version = version + 1 WHERE component = $1",
                         {mk::pg::Param::text(ServerStateSchema::component)}));
    QString why;
    EXPECT_FALSE(ServerStateSchema::ensure(*db, &why));
    EXPECT_TRUE(why.contains("newer") || why.contains("knows up to")) << why.toStdString();
}

// Anyone who reaches the server may post an opt-in: the table keeps the
// newest ones only, so a flood of them cannot fill the disk.
TEST_F(ServerStateSchemaTest, OptInsKeepOnlyTheNewestSoAFloodCannotFillTheDisk)
{
    auto db = connect();
    ASSERT_TRUE(db);
    QString why;
    ASSERT_TRUE(ServerStateSchema::ensure(*db, &why)) << why.toStdString();
    // With a cap of 3, seven captures leave numbers 5, 6 and 7; row 0 below is the oldest one
    // kept.
    mk::PostgresAccountStore store(db, 3);
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(store.recordCapture(QByteArray("{\"n\":") + QByteArray::number(i) + "}", i));
    const auto kept = db->exec("SELECT body FROM mk_id_captures ORDER BY id");
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->count(), 3);
    EXPECT_EQ(kept->text(0, 0), "{\"n\":5}");
    EXPECT_EQ(kept->text(2, 0), "{\"n\":7}");
}

// Open sign-in pages past their total: the owner holding the most gives its
// oldest way, in the database as in the single-process store, and the total
// holds.
TEST_F(ServerStateSchemaTest, PagesPastTheirTotalComeFromTheOwnerHoldingTheMost)
{
    auto db = connect();
    ASSERT_TRUE(db);
    QString why;
    ASSERT_TRUE(ServerStateSchema::ensure(*db, &why)) << why.toStdString();
    mk::PostgresAccountStore store(db);
    constexpr int kTotal = 10;
    // Appending n to the owner gives each form its own key, so no call overwrites an earlier form.
    const auto file = [&](const QByteArray& owner, int n) {
        const mk::PendingFormRecord form{"marrowick", "s", "c", "", 1'000'000 + n};
        return store.addForm(owner + QByteArray::number(n), form, owner, 0, 32, kTotal);
    };
    // The visitor files first and so holds the oldest page of all; a store that dropped simply the
    // oldest page would take this one.
    ASSERT_TRUE(file("visitor", 0));
    for (int n = 1; n <= 30; ++n)
        ASSERT_TRUE(file(n % 10 ? "crowd" : "crowd-" + QByteArray::number(n), n)) << n;
    EXPECT_TRUE(file("newcomer", 31)) << "a visitor holding none was shut out";
    const auto owners = db->exec("SELECT owner, count(*) FROM mk_id_forms GROUP BY owner ORDER BY owner");
    ASSERT_TRUE(owners);
    int total = 0;
    std::map<QByteArray, qint64> held;
    for (int row = 0; row < owners->count(); ++row) {
        held[owners->bytes(row, 0)] = owners->int64(row, 1);
        total += int(owners->int64(row, 1));
    }
    EXPECT_EQ(total, kTotal);
    // An owner with no rows reads as 0 from the map, so a lost page fails the comparison. Visitor,
    // newcomer and the three numbered crowds hold one each, which leaves crowd 10 - 5 = 5.
    EXPECT_EQ(held["visitor"], 1) << "a page was taken from one holding few";
    EXPECT_EQ(held["newcomer"], 1);
}
