#include "cloud/docdb/Database.h"
#include "support/TempDir.h"
#include "testkit/cloud/docdb/TestDatabase.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <sqlite3.h>
#include <unistd.h>

using namespace mk::docdb;

namespace {

class StorageTest : public mk::test::TempDirTest {
protected:
    QString file() const { return path("docs.db"); }

    static QByteArray read(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& p, const QByteArray& bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Opening must fail with a clear error and leave the file as it was.
    void expectRefused(const QString& p, const QByteArray& contents)
    {
        auto engine = Engine::open(p);
        ASSERT_FALSE(engine.ok());
        EXPECT_TRUE(engine.error().message.contains("Cannot open the document database"))
            << engine.error().message.toStdString();
        EXPECT_EQ(read(p), contents);
        EXPECT_FALSE(QFile::exists(p + "-wal"));
    }
};

} // namespace

TEST_F(StorageTest, DataAndIndexesSurviveReopening)
{
    {
        testkit::TestDatabase db(file());
        auto items = db.admin().collection("items");
        for (int i = 0; i < 20; ++i)
            ASSERT_FALSE(
                QCoro::waitFor(items.document(QString::number(i)).set({{"parity", i % 2}, {"tags", Array{i}}})));
        EXPECT_EQ(QCoro::waitFor(items.whereEqualTo("parity", 1).get())->size(), 10u);
    }
    testkit::TestDatabase db(file());
    auto items = db.admin().collection("items");
    ASSERT_FALSE(QCoro::waitFor(items.document("new").set({{"parity", 1}, {"tags", Array{3}}})));
    ASSERT_FALSE(QCoro::waitFor(items.document("1").deleteDocument()));
    EXPECT_EQ(QCoro::waitFor(items.whereEqualTo("parity", 1).get())->size(), 10u);
    EXPECT_EQ(QCoro::waitFor(items.whereArrayContains("tags", 3).get())->ids(), (QStringList{"3", "new"}));
    EXPECT_EQ(*db.stored("items/4"), (Map{{"parity", 0}, {"tags", Array{4}}}));
}

TEST_F(StorageTest, GarbageAndForeignFilesAreRefusedUntouched)
{
    QByteArray random(8192, Qt::Uninitialized);
    for (char& c : random)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray garbage[] = {QByteArray("hello, not a database\n"), random,
                                  QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x07')};
    for (const QByteArray& bytes : garbage) {
        write(file(), bytes);
        expectRefused(file(), bytes);
    }

    // A real SQLite database of someone else's.
    QFile::remove(file());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &other), SQLITE_OK);
    sqlite3_exec(other, "CREATE TABLE notes(x); INSERT INTO notes VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    expectRefused(file(), read(file()));
}

TEST_F(StorageTest, DamagedDatabaseIsRefusedUntouched)
{
    {
        testkit::TestDatabase db(file());
        WriteBatch batch = db.admin().batch();
        for (int i = 0; i < 2000; ++i)
            batch.set(db.admin().document(QStringLiteral("items/%1").arg(i)), {{"text", QString(100, 'a')}});
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    }
    ASSERT_FALSE(QFile::exists(file() + "-wal"));
    QByteArray bytes = read(file());
    ASSERT_GT(bytes.size(), 40000);
    // Scribble over a few pages in the middle of the document table.
    for (qsizetype i = 4096 * 3; i < 4096 * 6; ++i)
        bytes[i] = char(i * 7);
    write(file(), bytes);
    expectRefused(file(), bytes);
}

TEST_F(StorageTest, UnreadablePathsAreRefused)
{
    QDir().mkpath(file());
    auto dir = Engine::open(file());
    ASSERT_FALSE(dir.ok());
    EXPECT_TRUE(QFileInfo(file()).isDir());
    QDir().rmdir(file());

    {
        testkit::TestDatabase db(file());
    }
    const QByteArray before = read(file());
    ASSERT_FALSE(before.isEmpty());
    QFile::setPermissions(file(), QFileDevice::Permissions());
    if (::geteuid() != 0) { // the superuser reads anything
        auto engine = Engine::open(file());
        ASSERT_FALSE(engine.ok());
        EXPECT_TRUE(engine.error().message.contains("not readable"));
    }
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(read(file()), before);
}

TEST_F(StorageTest, KilledWriterLeavesWholeBatchesAndEveryAcknowledgedWrite)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess writer;
        writer.start(QStringLiteral(MK_DOCDB_CRASH_WRITER), {file()});
        ASSERT_TRUE(writer.waitForStarted());
        QByteArray output;
        // Let it get well into its work, then kill it at an arbitrary moment.
        const int target = 3 + attempt * 2;
        while (!output.contains(QStringLiteral("batch %1\n").arg(target).toUtf8())) {
            ASSERT_TRUE(writer.waitForReadyRead(20000)) << writer.readAllStandardError().toStdString();
            output += writer.readAllStandardOutput();
        }
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 15000));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished());
        output += writer.readAllStandardOutput();

        auto engine = Engine::open(file());
        ASSERT_TRUE(engine.ok()) << engine.error().message.toStdString();
        auto all = (*engine)->rawDocuments();
        ASSERT_TRUE(all.ok());
        QMap<QString, int> perCollection;
        for (const auto& [p, bytes] : *all)
            ++perCollection[p.section('/', 0, 0)];
        for (auto it = perCollection.cbegin(); it != perCollection.cend(); ++it) {
            if (it.key().startsWith("batch")) {
                EXPECT_EQ(it.value(), 1000) << it.key().toStdString() << " is partly written";
            }
        }
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("single ")) {
                EXPECT_TRUE((*engine)->rawDocument(ResourcePath::parse("single/" + line.mid(7))).value().has_value())
                    << line.toStdString();
            } else if (line.startsWith("batch ")) {
                EXPECT_EQ(perCollection.value("batch" + line.mid(6)), 1000) << line.toStdString();
            }
        }
        QFile::remove(file());
        QFile::remove(file() + "-wal");
        QFile::remove(file() + "-shm");
    }
}
