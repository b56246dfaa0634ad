#include "cloud/docdb/Database.h"
#include "cloud/docdb/Storage.h"
#include "support/TempDir.h"
#include "testkit/cloud/docdb/FullDiskVfs.h"
#include "testkit/cloud/docdb/TestDatabase.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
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

// Damage of every kind is found at open, before anything is written, and
// the file is left exactly as it was: keys out of order (which the quick
// check does not see), a file cut short, and a file with nothing in it.
TEST_F(StorageTest, EveryKindOfDamageIsFoundBeforeAnyWrite)
{
    {
        testkit::TestDatabase db(file());
        WriteBatch batch = db.admin().batch();
        for (int i = 0; i < 1000; ++i)
            batch.set(db.admin().document(QStringLiteral("items/k%1").arg(i, 4, 10, QLatin1Char('0'))),
                      {{"text", QString(40, 'a')}});
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    }
    ASSERT_FALSE(QFile::exists(file() + "-wal"));
    const QByteArray good = read(file());

    const auto verdict = [](const QString& p, const char* pragma) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(p.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        QString answer = "error";
        if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return answer;
    };

    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
    };
    const Case cases[] = {
        {"a key out of order",
         [](QByteArray b) {
             const qsizetype at = b.indexOf("k0500");
             EXPECT_GE(at, 0);
             b.replace(at, 5, "k0999");
             return b;
         }},
        {"cut short", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"empty", [](QByteArray) { return QByteArray(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray damaged = c.damage(good);
        write(file(), damaged);
        if (QByteArrayView(c.name) == "a key out of order") {
            // The damage this case is about: the quick check passes it.
            EXPECT_EQ(verdict(file(), "PRAGMA quick_check"), "ok");
            EXPECT_NE(verdict(file(), "PRAGMA integrity_check"), "ok");
            // What reading it here left beside it.
            QFile::remove(file() + "-wal");
            QFile::remove(file() + "-shm");
        }
        auto engine = Engine::open(file());
        ASSERT_FALSE(engine.ok());
        EXPECT_EQ(engine.error().code, ErrorCode::dataLoss) << engine.error().message.toStdString();
        EXPECT_EQ(read(file()), damaged);
        EXPECT_FALSE(QFile::exists(file() + "-wal"));
    }
}

// A program's own file closed cleanly after being found whole opens again
// without the full check; damage only that check finds (a key out of order, which the
// quick check passes, see above) is still found however the file came to be
// changed since: written over at once, written over with its modification
// time put back, or replaced by a damaged copy bearing the old times.
TEST_F(StorageTest, DamageOnlyTheFullCheckFindsIsFoundAfterACleanClose)
{
    const auto setTimes = [](const QString& p, const struct stat& from) {
        const timespec times[2] = {from.st_atim, from.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
    };
    struct Case {
        const char* name;
        std::function<void(const QString&, const QByteArray&, const struct stat&)> change;
    };
    const Case cases[] = {
        {"written over at once",
         [&](const QString& p, const QByteArray& bytes, const struct stat&) { write(p, bytes); }},
        {"written over, its modification time put back",
         [&](const QString& p, const QByteArray& bytes, const struct stat& was) {
             write(p, bytes);
             setTimes(p, was);
         }},
        {"replaced by a damaged copy with the old times",
         [&](const QString& p, const QByteArray& bytes, const struct stat& was) {
             const QString copy = p + ".copy";
             write(copy, bytes);
             setTimes(copy, was);
             ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(p).constData()), 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QStringLiteral("case%1.db").arg(++n));
        // Opened as a program opens its own file.
        const auto open = [&] {
            auto storage = Storage::open(p, OpenCheck::whenChanged);
            EXPECT_TRUE(storage.ok()) << storage.error().message.toStdString();
            return std::unique_ptr<DocumentStorage>(std::move(*storage));
        };
        {
            testkit::TestDatabase db(open());
            WriteBatch batch = db.admin().batch();
            for (int i = 0; i < 1000; ++i)
                batch.set(db.admin().document(QStringLiteral("items/k%1").arg(i, 4, 10, QLatin1Char('0'))),
                          {{"text", QString(40, 'a')}});
            ASSERT_FALSE(QCoro::waitFor(batch.commit()));
        }
        // Unchanged, it opens as it was left, again and again.
        for (int i = 0; i < 2; ++i) {
            testkit::TestDatabase db(open());
            EXPECT_TRUE(db.stored("items/k0500"));
        }
        // The clean close left its record beside the file: the case is
        // about a launch that could take the file for unchanged.
        ASSERT_TRUE(QFile::exists(p + "-verified"));
        ASSERT_FALSE(QFile::exists(p + "-wal"));
        struct stat was {};
        ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &was), 0);
        QByteArray damaged = read(p);
        const qsizetype at = damaged.indexOf("k0500");
        ASSERT_GE(at, 0);
        damaged.replace(at, 5, "k0999");
        c.change(p, damaged, was);
        ASSERT_EQ(read(p), damaged);

        auto engine = Engine::open(p, mk::Clock::system(), OpenCheck::whenChanged);
        ASSERT_FALSE(engine.ok());
        EXPECT_EQ(engine.error().code, ErrorCode::dataLoss) << engine.error().message.toStdString();
        EXPECT_EQ(read(p), damaged);
        EXPECT_FALSE(QFile::exists(p + "-wal"));
    }
}

// The copy is made through the online backup, owner-only, and opens as the
// same documents; a copy left half-made by a failure is never kept.
TEST_F(StorageTest, ABackupIsAWholeOwnerOnlyCopy)
{
    const QString copy = path("copy.db");
    {
        testkit::TestDatabase db(file());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        ASSERT_FALSE(db.engine()->backupTo(copy));
        // Into a folder that does not exist: reported, nothing left behind.
        EXPECT_TRUE(db.engine()->backupTo(path("missing/copy.db")));
        EXPECT_FALSE(QFile::exists(path("missing/copy.db.partial")));
    }
    EXPECT_EQ(QFileInfo(copy).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(QFile::exists(copy + ".partial"));
    testkit::TestDatabase reopened(copy);
    EXPECT_EQ(*reopened.stored("items/a"), (Map{{"n", 1}}));
}

// A disk that is full or read-only when the database is first made: the
// open fails and leaves no empty file behind, which the next launch would
// have to take for damage. Once writable again, the same folder works, and
// a write it cannot keep later fails whole and says so.
TEST_F(StorageTest, AFullOrReadOnlyDiskLeavesNoHalfMadeFileAndNoHalfWrite)
{
    using Mode = testkit::FullDiskVfs::Mode;
    for (Mode mode : {Mode::full, Mode::readOnly}) {
        SCOPED_TRACE(mode == Mode::full ? "full" : "read-only");
        testkit::FullDiskVfs vfs;
        vfs.setMode(mode);
        auto refused = Engine::open(file());
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().code, ErrorCode::dataLoss);
        EXPECT_FALSE(QFile::exists(file()));
        EXPECT_FALSE(QFile::exists(file() + "-wal"));
        vfs.setMode(Mode::working);
        {
            testkit::TestDatabase db(file());
            ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
            vfs.setMode(mode);
            WriteBatch batch = db.admin().batch();
            batch.set(db.admin().document("items/b"), {{"n", 2}});
            batch.set(db.admin().document("items/c"), {{"n", 3}});
            const Status failed = QCoro::waitFor(batch.commit());
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->code, ErrorCode::unavailable) << failed->message.toStdString();
            // SQLite's words stay in the log; the error is told in ours.
            for (const char* library : {"disk is full", "readonly", "disk I/O"})
                EXPECT_FALSE(failed->message.contains(QLatin1String(library))) << failed->message.toStdString();
            vfs.setMode(Mode::working);
        }
        {
            testkit::TestDatabase reopened(file());
            EXPECT_TRUE(reopened.stored("items/a"));
            EXPECT_FALSE(reopened.stored("items/b"));
            EXPECT_FALSE(reopened.stored("items/c"));
        }
        for (const char* end : {"", "-wal", "-shm"})
            QFile::remove(file() + end);
    }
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
