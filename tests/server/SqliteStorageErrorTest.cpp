// A server on the embedded file whose storage refuses a write: the client
// is told the kind of failure by its code and in the server's own words;
// what SQLite said stays in the server's log.
#include "ServerFixture.h"

#include "cloud/docdb/Error.h"

#include <sqlite3.h>

using mk::server::test::ServerFixture;
using nlohmann::json;

namespace {

using namespace mk;

class SqliteStorageErrorTest : public ServerFixture {
protected:
    // Runs SQL on the server's file through a connection of the test's own,
    // as another process on the same file would.
    void alterFile(const char* sql)
    {
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(m_dir.filePath("docs.db"));
        ASSERT_EQ(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }
};

TEST_F(SqliteStorageErrorTest, AWriteTheFileRefusesIsAnsweredWithItsCodeInPlainWords)
{
    struct Case {
        const char* name;
        const char* sql;
        const char* libraryText; // what SQLite says about the failure
    };
    const Case cases[] = {
        {"a trigger refuses the row",
         "CREATE TRIGGER refuse BEFORE INSERT ON documents BEGIN SELECT RAISE(ABORT, 'sqlite-trigger-says-no'); END;",
         "sqlite-trigger-says-no"},
        {"the table is gone", "DROP TRIGGER IF EXISTS refuse; DROP TABLE documents;", "no such table"},
    };
    startServer();
    auto client = connectAs("ann");
    const auto first = client->call({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/ann/t/0", {})})}});
    ASSERT_TRUE(first && first->value("ok", false)) << (first ? first->dump() : "no answer");

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alterFile(c.sql);
        const std::string path = "mk_users/ann/t/" + std::to_string(++n);
        const auto refused = client->call(
            {{"op", "commit"}, {"writes", json::array({setWrite(QString::fromStdString(path), {})})}});
        ASSERT_TRUE(refused);
        ASSERT_FALSE(refused->value("ok", false)) << refused->dump();
        const json error = refused->value("error", json::object());
        EXPECT_EQ(error.value("code", -1), int(docdb::ErrorCode::internal)) << refused->dump();
        const std::string message = error.value("message", "");
        EXPECT_FALSE(message.empty()) << refused->dump();
        for (const char* library : {c.libraryText, "SQLite", "sqlite", "documents", "constraint"})
            EXPECT_EQ(message.find(library), std::string::npos) << message;
    }
}

} // namespace
