#include "cloud/docdb/Database.h"
#include "cloud/docdb/Storage.h"
#include "cloud/docdb/WriteBatch.h"
#include "support/TempDir.h"
#include "testkit/cloud/docdb/DamagedDocument.h"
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

namespace {

// A file of a thousand documents opened as a program opens its own, closed
// cleanly so that a stamp stands beside it.
std::unique_ptr<DocumentStorage> openOwn(const QString& p)
{
    auto storage = Storage::open(p, OpenCheck::whenChanged);
    EXPECT_TRUE(storage.ok()) << storage.error().message.toStdString();
    return storage.ok() ? std::unique_ptr<DocumentStorage>(std::move(*storage)) : nullptr;
}

void fillOwn(const QString& p)
{
    testkit::TestDatabase db(openOwn(p));
    WriteBatch batch = db.admin().batch();
    for (int i = 0; i < 1000; ++i)
        batch.set(db.admin().document(QStringLiteral("items/k%1").arg(i, 4, 10, QLatin1Char('0'))),
                  {{"text", QString(40, 'a')}});
    ASSERT_FALSE(QCoro::waitFor(batch.commit()));
}

void overwrite(const QString& p, qsizetype at, const QByteArray& bytes)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What the stamp says of a file's metadata, as a failing disk would leave
// it: every field as it is now, though the bytes changed.
void stampMetadataAsNow(const QString& p)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
    QFile stamp(p + "-verified");
    ASSERT_TRUE(stamp.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = stamp.readAll().split('\n');
    stamp.close();
    ASSERT_GE(lines.size(), 2);
    lines[0] = "2 " + QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' +
               QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' +
               QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qint64(st.st_ctim.tv_sec)) +
               ' ' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
    ASSERT_TRUE(stamp.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stamp.write(lines.join('\n'));
}

} // namespace

// The stamp vouches only for bytes the full check passed: bytes another
// program changed under the open database are not stamped whole at the
// close, and a byte changed on the medium with every piece of metadata as
// it was (a failing disk, or a change within the same tick of a file
// system's whole-second clock) is found by the file's digest. Each time the
// next open finds the damage and leaves the file as it was.
TEST_F(StorageTest, TheStampVouchesOnlyForBytesTheFullCheckPassed)
{
    struct Case {
        const char* name;
        std::function<void(const QString&, qsizetype)> damage;
    };
    const Case cases[] = {
        {"changed under the open database, then a write and a clean close",
         [](const QString& p, qsizetype at) {
             testkit::TestDatabase db(openOwn(p));
             overwrite(p, at, "k0999");
             ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/new").set({{"n", 1}})));
         }},
        {"changed on the medium, every time and size as before",
         [](const QString& p, qsizetype at) {
             overwrite(p, at, "k0999");
             stampMetadataAsNow(p);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QStringLiteral("stamp%1.db").arg(++n));
        fillOwn(p);
        // Unchanged, it opens as it was left, again and again.
        for (int i = 0; i < 2; ++i) {
            testkit::TestDatabase db(openOwn(p));
            EXPECT_TRUE(db.stored("items/k0500"));
        }
        ASSERT_TRUE(QFile::exists(p + "-verified"));
        const qsizetype at = read(p).indexOf("k0500");
        ASSERT_GE(at, 0);
        c.damage(p, at);
        const QByteArray damaged = read(p);
        ASSERT_TRUE(damaged.contains("k0999k") || damaged.mid(at, 5) == "k0999");

        auto engine = Engine::open(p, mk::Clock::system(), OpenCheck::whenChanged);
        ASSERT_FALSE(engine.ok());
        EXPECT_EQ(engine.error().code, ErrorCode::dataLoss) << engine.error().message.toStdString();
        EXPECT_EQ(read(p), damaged);
    }
}

// A log with frames in it beside a stamped file means a session that never
// folded it in: the full check runs, and finds what those frames did,
// though the file itself is byte for byte as stamped.
TEST_F(StorageTest, TheStampIsNotTrustedWhileTheLogHoldsFrames)
{
    fillOwn(file());
    ASSERT_TRUE(QFile::exists(file() + "-verified"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &before), 0);
    // Frames that orphan an index's pages, left unfolded as a killed
    // process leaves them.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &raw), SQLITE_OK);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA wal_autocheckpoint=0; CREATE INDEX doomed ON documents(version); "
                           "PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE name = 'doomed';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &after), 0);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the file itself is as stamped";
    ASSERT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    ASSERT_GT(QFileInfo(file() + "-wal").size(), 0);

    auto storage = Storage::open(file(), OpenCheck::whenChanged);
    ASSERT_FALSE(storage.ok());
    EXPECT_EQ(storage.error().code, ErrorCode::dataLoss) << storage.error().message.toStdString();
}

// Damage met while the file is in use keeps the stamp from being written
// at that session's close, even when the file reads whole again by then (a
// disk that returned bad bytes once): the next open checks every page.
TEST_F(StorageTest, DamageMetInUseLeavesNoStampAtTheClose)
{
    fillOwn(file());
    ASSERT_TRUE(QFile::exists(file() + "-verified"));
    const QByteArray good = read(file());
    ASSERT_GT(good.size(), 4096 * 8);
    {
        auto storage = Storage::open(file(), OpenCheck::whenChanged);
        ASSERT_TRUE(storage.ok());
        // The open trusted the stamp and read no leaf yet; one reads wrong.
        const qsizetype page = good.indexOf("k0500") / 4096;
        ASSERT_GT(page, 0);
        overwrite(file(), page * 4096, QByteArray(4096, '\x5a'));
        auto listed = (*storage)->list("items");
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(listed.error().code, ErrorCode::dataLoss);
        EXPECT_FALSE(QFile::exists(file() + "-verified"));
        overwrite(file(), 0, good);
    }
    EXPECT_FALSE(QFile::exists(file() + "-verified")) << "no stamp after damage met in use";
    EXPECT_EQ(read(file()), good);
}

// A new database and its log and index are the owner's alone, whatever the
// process's umask lets through.
TEST_F(StorageTest, ANewDatabaseAndItsLogsAreOwnerOnly)
{
    const mode_t was = ::umask(022);
    {
        testkit::TestDatabase db(file());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        for (const char* end : {"", "-wal", "-shm"}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file() + end).constData(), &st), 0) << end;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "docs.db" << end;
        }
    }
    ::umask(was);
}

namespace {

// A real log: twenty commits of a page or so each, never folded in, as a
// killed session leaves them. `restartAfter` folds that many in first, so
// that the log starts again and the later frames of the earlier run stay
// behind the new ones.
void leaveLog(const QString& p, int commits, int restartAfter = 0)
{
    {
        testkit::TestDatabase db(p);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &raw), SQLITE_OK);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < commits; ++i) {
        if (restartAfter > 0 && i == restartAfter) {
            ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const QByteArray sql = QStringLiteral(
                                   "INSERT INTO documents VALUES ('items', 'w%1', randomblob(1500), 1, 0, 0)")
                                   .arg(i, 2, 10, QLatin1Char('0'))
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    }
    sqlite3_close(raw);
    QFile::remove(p + "-shm");
    ASSERT_GT(QFileInfo(p + "-wal").size(), 32);
}

} // namespace

// A log whose frames stop short of its end, damaged at its header, at its
// first, a middle or its last frame, or in a frame's own header: before
// anything folds it in, the file and the log are kept aside as they were,
// and the storage says where. A whole log, and a log started again with
// an earlier run's frames behind it, are neither reported nor kept aside.
TEST_F(StorageTest, ADamagedLogIsKeptAsideAsItIsBeforeAnythingFoldsItIn)
{
    const QString original = path("original.db");
    leaveLog(original, 20);
    const QByteArray database = read(original);
    const QByteArray log = read(original + "-wal");
    const qsizetype pageSize = 4096;
    const qsizetype frameSize = 24 + pageSize;
    const qsizetype frames = (log.size() - 32) / frameSize;
    ASSERT_GE(frames, 20);
    const auto frameAt = [&](qsizetype index) { return 32 + index * frameSize; };

    struct Case {
        const char* name;
        qsizetype at;
    };
    const Case cases[] = {
        {"the log's header", 20},
        {"the first frame's page", frameAt(0) + 24 + 100},
        {"a middle frame's page", frameAt(frames / 2) + 24 + 2000},
        {"the last frame's page", frameAt(frames - 1) + 24 + 4000},
        {"a middle frame's own header", frameAt(frames / 2) + 9},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QStringLiteral("case%1.db").arg(++n));
        write(p, database);
        QByteArray damaged = log;
        damaged[c.at] = char(damaged[c.at] ^ 0x10);
        write(p + "-wal", damaged);

        auto storage = Storage::open(p, OpenCheck::whenChanged);
        ASSERT_TRUE(storage.ok()) << storage.error().message.toStdString();
        const auto aside = (*storage)->damagedLogAside();
        ASSERT_TRUE(aside.has_value());
        EXPECT_EQ(read(*aside), database);
        EXPECT_EQ(read(*aside + "-wal"), damaged);
        EXPECT_EQ(QFileInfo(*aside + "-wal").permissions() & 0x0077, 0);
    }

    struct Whole {
        const char* name;
        int restartAfter;
    };
    for (const Whole& w : {Whole{"a whole log", 0}, Whole{"a log started again", 17}}) {
        SCOPED_TRACE(w.name);
        const QString p = path(QStringLiteral("whole%1.db").arg(w.restartAfter));
        leaveLog(p, 20, w.restartAfter);
        if (w.restartAfter > 0) {
            ASSERT_GT(QFileInfo(p + "-wal").size(), 32 + 8 * frameSize) << "the earlier frames stay behind";
        }
        auto storage = Storage::open(p, OpenCheck::whenChanged);
        ASSERT_TRUE(storage.ok()) << storage.error().message.toStdString();
        EXPECT_FALSE((*storage)->damagedLogAside().has_value());
        auto listed = (*storage)->list("items");
        ASSERT_TRUE(listed.ok());
        EXPECT_EQ(listed->size(), 20u);
        EXPECT_EQ(QDir(path()).entryList({QFileInfo(p).fileName() + ".damaged-log-*"}).size(), 0);
    }
}

TEST_F(StorageTest, AWriteOverADocumentThatDoesNotDecodeFailsWhoeverListens)
{
    enum class Listener { none, wholeCollection, filtered };
    struct Case {
        const char* name;
        bool remove;
        int others; // healthy documents written in the same batch
    };
    const Case cases[] = {
        {"set", false, 0}, {"delete", true, 0}, {"set in a batch", false, 40}, {"delete in a batch", true, 40}};
    int run = 0;
    for (const Listener listener : {Listener::none, Listener::wholeCollection, Listener::filtered}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", listener " + std::to_string(int(listener)));
            const QString name = path(QStringLiteral("damaged%1.db").arg(++run));
            {
                testkit::TestDatabase db(name);
                WriteBatch batch = db.admin().batch();
                for (int i = 0; i < 50; ++i)
                    batch.set(db.admin().document(QStringLiteral("c/d%1").arg(i, 2, 10, QLatin1Char('0'))),
                              {{"n", i}, {"kind", "x"}});
                ASSERT_FALSE(QCoro::waitFor(batch.commit()));
            }
            ASSERT_TRUE(testkit::flipBitOfStoredDocument(name, "c/d07", 0.5));
            testkit::TestDatabase db(name);
            const auto raw = [&](const char* p) {
                return db.engine()->rawDocument(ResourcePath::parse(QString::fromLatin1(p)))->value_or(QByteArray());
            };
            const QByteArray damaged = raw("c/d07");
            const QByteArray healthy = raw("c/d20");
            ListenerRegistration reg;
            int delivered = 0;
            const auto count = [&](const Result<QuerySnapshot>& r) { delivered += r.ok(); };
            if (listener == Listener::wholeCollection)
                reg = db.admin().collection("c").addSnapshotListener(count);
            else if (listener == Listener::filtered)
                reg = db.admin().collection("c").whereEqualTo("kind", "x").addSnapshotListener(count);
            testkit::settle();
            EXPECT_EQ(delivered, listener == Listener::none ? 0 : 1);

            WriteBatch batch = db.admin().batch();
            const auto put = [&](const QString& p) {
                if (c.remove)
                    batch.deleteDocument(db.admin().document(p));
                else
                    batch.set(db.admin().document(p), {{"n", -1}});
            };
            put(QStringLiteral("c/d07"));
            for (int i = 0; i < c.others; ++i)
                put(QStringLiteral("c/d%1").arg(10 + i, 2, 10, QLatin1Char('0')));
            const Status status = QCoro::waitFor(batch.commit());
            EXPECT_TRUE(status && status->code == ErrorCode::dataLoss) << (status ? "" : "the write went through");
            EXPECT_EQ(raw("c/d07"), damaged);
            EXPECT_EQ(raw("c/d20"), healthy) << "the batch is all or nothing";

            // Healthy documents are still written.
            EXPECT_FALSE(QCoro::waitFor(db.admin().document("c/d20").set({{"n", 20}, {"kind", "y"}})));
            reg.remove();
        }
    }
}

namespace {

// The newest version any stored document holds, read from the file as it
// is on the disk, with nothing open on it.
qint64 newestStoredVersion(const QString& p)
{
    sqlite3* raw = nullptr;
    const QByteArray uri = "file:" + QFile::encodeName(p) + "?immutable=1";
    EXPECT_EQ(sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    qint64 newest = -1;
    if (sqlite3_prepare_v2(raw, "SELECT coalesce(max(version), 0) FROM documents", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        newest = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return newest;
}

// Rewrites the stamp's lines from the third on.
void setStampTail(const QString& p, const std::function<void(QList<QByteArray>&)>& edit)
{
    QFile stamp(p + "-verified");
    ASSERT_TRUE(stamp.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = stamp.readAll().trimmed().split('\n');
    stamp.close();
    ASSERT_EQ(lines.size(), 3) << "a stamp carrying the newest version";
    edit(lines);
    ASSERT_TRUE(stamp.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stamp.write(lines.join('\n') + '\n');
}

} // namespace

// The first commit of a launch numbers its documents after the newest
// version handed out. Whatever way the last session ended and whatever
// happened to the file or its stamp since, the storage tells the newest
// version the file holds, or that of a deletion the last session made
// after it, also after a write of its own.
TEST_F(StorageTest, TheNewestVersionIsTheFilesWhateverItsStampSays)
{
    struct Case {
        const char* name;
        // What happens after the first clean close; returns the newest
        // version a deletion took since, if any.
        std::function<qint64(const QString&)> after;
        // A write this session makes before asking, at this many versions
        // past the newest stored.
        int writeAhead = 0;
    };
    const auto nothing = [](const QString&) { return qint64(0); };
    const Case cases[] = {
        {"unchanged since a clean close", nothing},
        {"a later session wrote, then deleted documents",
         [](const QString& p) {
             {
                 testkit::TestDatabase db(openOwn(p));
                 EXPECT_FALSE(QCoro::waitFor(db.admin().document("items/late").set({{"n", 1}})));
             }
             const qint64 deletion = newestStoredVersion(p) + 5;
             auto storage = openOwn(p);
             EXPECT_TRUE(storage);
             if (storage) {
                 EXPECT_TRUE(storage->lastVersion().ok());
                 EXPECT_FALSE(storage->remove(u"items", u"late", deletion));
                 EXPECT_FALSE(storage->remove(u"items", u"k0001", deletion - 2));
             }
             return deletion;
         }},
        {"a session that only read",
         [](const QString& p) {
             testkit::TestDatabase db(openOwn(p));
             return qint64(0);
         }},
        {"a write of this session before it asks", nothing, 7},
        {"a stamp an older program wrote, without the version",
         [](const QString& p) {
             setStampTail(p, [](QList<QByteArray>& lines) { lines.removeLast(); });
             return qint64(0);
         }},
        {"the stamp's version damaged",
         [](const QString& p) {
             setStampTail(p, [](QList<QByteArray>& lines) {
                 QList<QByteArray> parts = lines[2].split(' ');
                 parts[1] = QByteArray::number(parts[1].toLongLong() + 1000);
                 lines[2] = parts.join(' ');
             });
             return qint64(0);
         }},
        {"the stamp's check sum damaged",
         [](const QString& p) {
             setStampTail(p, [](QList<QByteArray>& lines) { lines[2].chop(1); });
             return qint64(0);
         }},
        {"a newer document written by another program",
         [](const QString& p) {
             sqlite3* raw = nullptr;
             EXPECT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &raw), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(raw,
                                    "INSERT INTO documents(collection, id, data, version, create_time, update_time) "
                                    "SELECT collection, 'other', data, version + 50, create_time, update_time "
                                    "FROM documents ORDER BY version DESC LIMIT 1",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK)
                 << sqlite3_errmsg(raw);
             sqlite3_close(raw);
             return qint64(0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QStringLiteral("newest%1.db").arg(++n));
        fillOwn(p);
        const qint64 deletion = c.after(p);
        const qint64 stored = newestStoredVersion(p);
        ASSERT_GT(stored, 0);
        auto storage = openOwn(p);
        ASSERT_TRUE(storage);
        qint64 expected = std::max(stored, deletion);
        if (c.writeAhead) {
            expected = stored + c.writeAhead;
            ASSERT_FALSE(storage->put(u"items", u"ahead", QByteArrayView("x"), expected, 1, 1));
        }
        const auto told = storage->lastVersion();
        ASSERT_TRUE(told.ok()) << told.error().message.toStdString();
        EXPECT_EQ(*told, expected);
        // Asked again, and at the next launch, it holds.
        EXPECT_EQ(*storage->lastVersion(), expected);
        storage.reset();
        auto next = openOwn(p);
        ASSERT_TRUE(next);
        EXPECT_EQ(*next->lastVersion(), expected);
    }
}

// A file found as a clean close stamped it tells its newest version
// without a read of its documents: the first commit of a launch over a
// hundred thousand tasks does not read them all once more first.
TEST_F(StorageTest, AStampedFileTellsItsNewestVersionWithoutReadingItsDocuments)
{
    fillOwn(file());
    const qint64 stored = newestStoredVersion(file());
    const QByteArray good = read(file());
    {
        auto storage = openOwn(file());
        ASSERT_TRUE(storage);
        // Every document page reads wrong now: a read of them would fail.
        const qsizetype first = good.indexOf("k0000") / 4096;
        const qsizetype last = good.lastIndexOf("k0999") / 4096;
        ASSERT_GT(first, 0);
        for (qsizetype page = first; page <= last; ++page)
            overwrite(file(), page * 4096, QByteArray(4096, '\x5a'));
        const auto told = storage->lastVersion();
        ASSERT_TRUE(told.ok()) << told.error().message.toStdString();
        EXPECT_EQ(*told, stored);
        overwrite(file(), 0, good);
    }
    EXPECT_EQ(read(file()), good);
}
