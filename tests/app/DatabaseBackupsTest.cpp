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
    ASSERT_FALSE(backups.keep(*db.engine(), first, false));
    const QString firstCopy = backups.newest()->file;
    EXPECT_EQ(backups.newest()->day, first);
    EXPECT_EQ(QFileInfo(backups.folder()).permissions() & 0x0077, 0) << "others may not list the folder";
    EXPECT_EQ(QFileInfo(firstCopy).permissions() & 0x0077, 0) << "others may not read a copy";

    // Later the same day: no second copy, unless asked at quit.
    ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/b").set({{"n", 2}})));
    ASSERT_FALSE(backups.keep(*db.engine(), first, false));
    EXPECT_FALSE(docdb::testkit::TestDatabase(firstCopy).stored("items/b"));
    ASSERT_FALSE(backups.keep(*db.engine(), first, true));
    EXPECT_TRUE(docdb::testkit::TestDatabase(firstCopy).stored("items/b"));

    for (int day = 2; day <= 5; ++day)
        ASSERT_FALSE(backups.keep(*db.engine(), QDate(2026, 12, day), false));
    QStringList names = QDir(backups.folder()).entryList(QDir::Files);
    EXPECT_EQ(names,
              (QStringList{"marrowick-2026-12-03.docdb", "marrowick-2026-12-04.docdb", "marrowick-2026-12-05.docdb"}));
    EXPECT_EQ(backups.newest()->day, QDate(2026, 12, 5));
}

TEST_F(DatabaseBackupsTest, ARestorePutsTheDamagedFileAsideAsItIsAndTheCopyInItsPlace)
{
    {
        docdb::testkit::TestDatabase db(database());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        ASSERT_FALSE(DatabaseBackups(data()).keep(*db.engine(), QDate(2026, 12, 1), false));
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
