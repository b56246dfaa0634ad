// The check a database file passes before it is trusted (opened, kept as a
// copy, offered for a restore): only a file of ours, whole, passes it.
#include "cloud/docdb/FileCheck.h"
#include "support/ParamNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

namespace fileCheck = mk::docdb::fileCheck;

struct FileCase {
    const char* name;
    // The application id written into a file with one table; 0 for none.
    int applicationId;
    bool passes;
    const char* said;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

// An SQLite file with one table and a row, carrying `applicationId`.
bool writeDatabase(const QString& path, int applicationId)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const QByteArray sql = "CREATE TABLE t(x); INSERT INTO t VALUES (1); PRAGMA application_id = " +
                           QByteArray::number(applicationId) + ";";
    const bool done = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

class FileCheckTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileCheckTest, OnlyAWholeFileOfOursPasses)
{
    const FileCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("docs.db"));
    ASSERT_TRUE(writeDatabase(path, c.applicationId));
    const auto status = fileCheck::wholeFile(path);
    EXPECT_EQ(!status, c.passes) << (status ? status->message.toStdString() : "passed");
    if (status) {
        EXPECT_TRUE(status->message.contains(QLatin1String(c.said))) << status->message.toStdString();
    }
    // And the same verdict on the file opened.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const QString verdict = fileCheck::verdict(db);
    sqlite3_close(db);
    EXPECT_EQ(verdict == QLatin1String("ok"), c.passes) << verdict.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileCheckTest,
    ::testing::Values(FileCase{"ours", fileCheck::applicationId, true, ""},
                      FileCase{"another program's, with no application id", 0, false, "not a document database"},
                      FileCase{"another program's, with its own application id", 0x47504b47, false,
                               "not a document database"},
                      FileCase{"ours but for one bit", fileCheck::applicationId ^ 1, false, "not a document database"}),
    [](const auto& row) { return mk::test::paramName(row.index, QString::fromUtf8(row.param.name)); });

} // namespace
