// The last good copies of the task database: one a day, a few kept,
// owner-only, and a restore that keeps the damaged file aside as it was.
#include "app/DatabaseBackups.h"
#include "app/LocalBackend.h"
#include "app/StorageProblem.h"
#include "cloud/docdb/Engine.h"
#include "support/TempDir.h"
#include "testkit/cloud/docdb/TestDatabase.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <stop_token>

using namespace mk;

namespace {

class DatabaseBackupsTest : public test::TempDirTest {
protected:
    QString data() const { return path("data"); }
    QString database() const { return QDir(data()).filePath(LocalBackend::databaseFileName); }

    void SetUp() override
    {
        test::TempDirTest::SetUp();
        QDir().mkpath(data());
    }

    static QByteArray read(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(DatabaseBackupsTest, OneCopyADayTheNewestFewKeptOwnerOnly)
{
    docdb::testkit::TestDatabase db(database());
    DatabaseBackups backups(data());
    const QDate first(2026, 12, 1);
    ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
    ASSERT_FALSE(backups.keep(first, false));
    const QString firstCopy = backups.newest()->file;
    EXPECT_EQ(backups.newest()->day, first);
    EXPECT_EQ(QFileInfo(backups.folder()).permissions() & 0x0077, 0) << "others may not list the folder";
    EXPECT_EQ(QFileInfo(firstCopy).permissions() & 0x0077, 0) << "others may not read a copy";

    // Later the same day: no second copy, unless asked at quit.
    ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/b").set({{"n", 2}})));
    ASSERT_FALSE(backups.keep(first, false));
    EXPECT_FALSE(docdb::testkit::TestDatabase(firstCopy).stored("items/b"));
    ASSERT_FALSE(backups.keep(first, true));
    EXPECT_TRUE(docdb::testkit::TestDatabase(firstCopy).stored("items/b"));

    for (int day = 2; day <= 5; ++day)
        ASSERT_FALSE(backups.keep(QDate(2026, 12, day), false));
    QStringList names = QDir(backups.folder()).entryList(QDir::Files);
    EXPECT_EQ(names,
              (QStringList{"marrowick-2026-12-03.docdb", "marrowick-2026-12-04.docdb", "marrowick-2026-12-05.docdb"}));
    EXPECT_EQ(backups.newest()->day, QDate(2026, 12, 5));
}

// A copy stopped (a quit) or failing to write (a full disk) midway, and one
// a killed process left half-written: the earlier copies stay as they were
// and nothing half-written carries a copy's name.
TEST_F(DatabaseBackupsTest, AnInterruptedCopyLeavesTheEarlierCopiesAsTheyWere)
{
    docdb::testkit::TestDatabase db(database());
    DatabaseBackups backups(data());
    ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
    for (int day = 1; day <= 3; ++day)
        ASSERT_FALSE(backups.keep(QDate(2026, 12, day), false));
    const QStringList earlier{"marrowick-2026-12-01.docdb", "marrowick-2026-12-02.docdb", "marrowick-2026-12-03.docdb"};
    // Enough pages for the copy to take several steps.
    for (int i = 0; i < 40; ++i)
        ASSERT_FALSE(QCoro::waitFor(db.admin()
                                        .document(QStringLiteral("items/b%1").arg(i))
                                        .set({{"text", QString(2000, QChar('x' + i % 2))}})));

    enum class Interruption { stopped, failedWrite };
    struct Case {
        const char* name;
        QDate day;
        bool refresh;
        Interruption interruption;
    };
    const Case cases[] = {
        {"the next day's copy stopped", QDate(2026, 12, 4), false, Interruption::stopped},
        {"the next day's copy on a full disk", QDate(2026, 12, 4), false, Interruption::failedWrite},
        {"the refresh at quit stopped", QDate(2026, 12, 3), true, Interruption::stopped},
        {"the refresh at quit on a full disk", QDate(2026, 12, 3), true, Interruption::failedWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What a killed copy of the day before left behind.
        QFile killed(QDir(backups.folder()).filePath("marrowick-2026-11-30.docdb.partial"));
        ASSERT_TRUE(killed.open(QIODevice::WriteOnly));
        killed.write("half a copy");
        killed.close();

        std::stop_source stop;
        int steps = 0;
        docdb::FileBackupOptions options;
        options.pagesPerStep = 2;
        options.stop = stop.get_token();
        options.afterStep = [&](std::stop_token) -> docdb::Status {
            if (++steps < 3)
                return std::nullopt;
            if (c.interruption == Interruption::failedWrite)
                return docdb::Error::unavailable("No space left on device");
            stop.request_stop();
            return std::nullopt;
        };
        const docdb::Status result = backups.keep(c.day, c.refresh, options);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->code,
                  c.interruption == Interruption::stopped ? docdb::ErrorCode::aborted : docdb::ErrorCode::unavailable);
        EXPECT_EQ(QDir(backups.folder()).entryList(QDir::Files | QDir::Hidden), earlier);
        for (const QString& name : earlier) {
            docdb::testkit::TestDatabase copy(QDir(backups.folder()).filePath(name));
            EXPECT_TRUE(copy.stored("items/a")) << name.toStdString();
            EXPECT_FALSE(copy.stored("items/b0")) << name.toStdString();
        }
    }
}

// The copy reads a snapshot of its own: the app's writes go on while it
// runs, and the copy is whole as of its start.
TEST_F(DatabaseBackupsTest, WritesGoOnWhileACopyIsUnderWay)
{
    docdb::testkit::TestDatabase db(database());
    DatabaseBackups backups(data());
    for (int i = 0; i < 40; ++i)
        ASSERT_FALSE(QCoro::waitFor(
            db.admin().document(QStringLiteral("items/a%1").arg(i)).set({{"text", QString(2000, QChar('a'))}})));
    docdb::FileBackupOptions options;
    options.pagesPerStep = 2;
    bool wrote = false;
    options.afterStep = [&](std::stop_token) -> docdb::Status {
        if (!wrote) {
            wrote = true;
            if (auto failed = QCoro::waitFor(db.admin().document("items/later").set({{"n", 1}})))
                return failed;
        }
        return std::nullopt;
    };
    ASSERT_FALSE(backups.keep(QDate(2026, 12, 1), false, options));
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(db.stored("items/later"));
    docdb::testkit::TestDatabase copy(backups.newest()->file);
    EXPECT_TRUE(copy.stored("items/a39"));
    EXPECT_FALSE(copy.stored("items/later"));
}

TEST_F(DatabaseBackupsTest, ARestorePutsTheDamagedFileAsideAsItIsAndTheCopyInItsPlace)
{
    {
        docdb::testkit::TestDatabase db(database());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        ASSERT_FALSE(DatabaseBackups(data()).keep(QDate(2026, 12, 1), false));
    }
    const QByteArray damaged = read(database()).left(3000);
    {
        QFile f(database());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        QFile wal(database() + "-wal");
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
        wal.write("log of the damaged file");
    }
    ASSERT_EQ(docdb::Engine::open(database()).error().code, docdb::ErrorCode::dataLoss);

    DatabaseBackups backups(data());
    const auto copy = backups.newest();
    ASSERT_TRUE(copy);
    auto aside = backups.restore(*copy, QDateTime(QDate(2026, 12, 2), QTime(9, 30)));
    ASSERT_TRUE(aside.ok()) << aside.error().message.toStdString();
    EXPECT_EQ(*aside, database() + ".damaged-20261202-093000");
    EXPECT_EQ(read(*aside), damaged);
    EXPECT_EQ(read(*aside + "-wal"), "log of the damaged file");
    EXPECT_FALSE(QFile::exists(database() + "-wal"));
    docdb::testkit::TestDatabase restored(database());
    EXPECT_TRUE(restored.stored("items/a"));
}

// What the user reads: the file's place, what to do, and nothing of the
// database's own words.
TEST_F(DatabaseBackupsTest, TheStartUpProblemSaysWhatAndWhereInPlainWords)
{
    StorageProblem damaged{StorageProblem::Kind::damaged, data(), database(),
                           DatabaseBackups::Copy{path("data/backups/marrowick-2026-12-01.docdb"), QDate(2026, 12, 1)}};
    PromptRequest prompt = damaged.prompt(nullptr);
    EXPECT_EQ(prompt.title, QString("Your Tasks Can\u2019t Be Opened"));
    EXPECT_TRUE(prompt.message.contains(database())) << prompt.message.toStdString();
    EXPECT_TRUE(prompt.message.contains("marrowick-2026-12-01.docdb"));
    ASSERT_EQ(prompt.buttons.size(), 2);
    EXPECT_EQ(prompt.buttons[0].text, "Restore Copy");
    EXPECT_EQ(damaged.buttons(), (QList<StorageProblem::Button>{StorageProblem::restoreCopy, StorageProblem::quit}));

    damaged.copy.reset();
    EXPECT_EQ(damaged.buttons(), QList<StorageProblem::Button>{StorageProblem::quit});
    EXPECT_TRUE(damaged.prompt(nullptr).message.contains("no earlier copy"));

    const StorageProblem unwritable{StorageProblem::Kind::unwritable, data(), {}, {}};
    prompt = unwritable.prompt(nullptr);
    EXPECT_EQ(prompt.title, QString("Marrowick Can\u2019t Save Your Data"));
    EXPECT_TRUE(prompt.message.contains(data()));
    EXPECT_TRUE(prompt.message.contains("Nothing was signed in or changed."));
    EXPECT_EQ(unwritable.buttons(), (QList<StorageProblem::Button>{StorageProblem::tryAgain, StorageProblem::quit}));
}
