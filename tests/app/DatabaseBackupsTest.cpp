// The last good copies of the task database: one a day, a few kept,
// owner-only, and a restore that keeps the damaged file aside as it was.
#include "app/DatabaseBackups.h"
#include "app/LocalBackend.h"
#include "app/StorageProblem.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/FileCheck.h"
#include "cloud/docdb/WriteBatch.h"
#include "support/TempDir.h"
#include "testkit/cloud/docdb/FullDiskVfs.h"
#include "testkit/cloud/docdb/TestDatabase.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>
#include <stop_token>

using namespace mk;

namespace {

// Runs a test in a time zone of its own, whatever the machine's.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) : m_was(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        set(zone);
    }
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_was);
        else
            qunsetenv("TZ");
        tzset();
    }
    static void set(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_was;
    bool m_had;
};

class DatabaseBackupsTest : public test::TempDirTest {
protected:
    QString data() const { return path("data"); }
    QString database() const { return QDir(data()).filePath(LocalBackend::databaseFileName); }

    void SetUp() override
    {
        test::TempDirTest::SetUp();
        QDir().mkpath(data());
    }

    // Days begin and end where the test says, not where the machine is.
    TimeZoneScope zone{"UTC"};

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
    static QDateTime at(int y, int m, int d, int h, int min = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
    }
    // The days the copies were made, newest first, in the time zone now.
    static QList<QDate> madeDays(const DatabaseBackups& backups)
    {
        QList<QDate> days;
        for (const auto& copy : backups.copies())
            days.append(copy.made.toLocalTime().date());
        return days;
    }
    // A thousand documents whose keys a byte swap puts out of order.
    static void fillKeys(docdb::testkit::TestDatabase& db)
    {
        docdb::WriteBatch batch = db.admin().batch();
        for (int i = 0; i < 1000; ++i)
            batch.set(db.admin().document(QStringLiteral("items/k%1").arg(i, 4, 10, QLatin1Char('0'))),
                      {{"text", QString(40, 'a')}});
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    }
    // Damage the quick check passes and the full one finds.
    static QByteArray keyOutOfOrder(QByteArray bytes)
    {
        const qsizetype where = bytes.indexOf("k0500");
        EXPECT_GE(where, 0);
        return bytes.replace(where, 5, "k0999");
    }
};

} // namespace

TEST_F(DatabaseBackupsTest, OneCopyADayTheNewestFewKeptOwnerOnly)
{
    docdb::testkit::TestDatabase db(database());
    DatabaseBackups backups(data());
    const QDateTime first = at(2026, 12, 1, 9);
    ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
    ASSERT_FALSE(backups.keep(first, false));
    const QString firstCopy = backups.newest()->file;
    EXPECT_EQ(backups.newest()->made, first);
    EXPECT_EQ(QFileInfo(backups.folder()).permissions() & 0x0077, 0) << "others may not list the folder";
    EXPECT_EQ(QFileInfo(firstCopy).permissions() & 0x0077, 0) << "others may not read a copy";

    // Later the same day: no second copy, unless asked at quit.
    ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/b").set({{"n", 2}})));
    ASSERT_FALSE(backups.keep(first.addSecs(3600), false));
    EXPECT_EQ(backups.copies().size(), 1);
    EXPECT_FALSE(docdb::testkit::TestDatabase(firstCopy).stored("items/b"));
    ASSERT_FALSE(backups.keep(first.addSecs(7200), true));
    ASSERT_EQ(backups.copies().size(), 1);
    EXPECT_EQ(backups.newest()->made, first.addSecs(7200));
    EXPECT_TRUE(docdb::testkit::TestDatabase(backups.newest()->file).stored("items/b"));

    for (int day = 2; day <= 5; ++day)
        ASSERT_FALSE(backups.keep(at(2026, 12, day, 9), false));
    EXPECT_EQ(madeDays(backups), (QList<QDate>{QDate(2026, 12, 5), QDate(2026, 12, 4), QDate(2026, 12, 3)}));
    EXPECT_EQ(QDir(backups.folder()).entryList(QDir::Files).size(), 3);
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
        ASSERT_FALSE(backups.keep(at(2026, 12, day, 9), false));
    const QStringList earlier = QDir(backups.folder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(earlier.size(), 3);
    // Enough pages for the copy to take several steps.
    for (int i = 0; i < 40; ++i)
        ASSERT_FALSE(QCoro::waitFor(db.admin()
                                        .document(QStringLiteral("items/b%1").arg(i))
                                        .set({{"text", QString(2000, QChar('x' + i % 2))}})));

    enum class Interruption { stopped, failedWrite };
    struct Case {
        const char* name;
        QDateTime now;
        bool refresh;
        Interruption interruption;
    };
    const Case cases[] = {
        {"the next day's copy stopped", at(2026, 12, 4, 9), false, Interruption::stopped},
        {"the next day's copy on a full disk", at(2026, 12, 4, 9), false, Interruption::failedWrite},
        {"the refresh at quit stopped", at(2026, 12, 3, 18), true, Interruption::stopped},
        {"the refresh at quit on a full disk", at(2026, 12, 3, 18), true, Interruption::failedWrite},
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
        const docdb::Status result = backups.keep(c.now, c.refresh, options);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->code,
                  c.interruption == Interruption::stopped ? docdb::ErrorCode::aborted : docdb::ErrorCode::unavailable);
        QStringList left = QDir(backups.folder()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("failed-days"));
        EXPECT_EQ(left, earlier);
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
    ASSERT_FALSE(backups.keep(at(2026, 12, 1, 9), false, options));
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
        ASSERT_FALSE(DatabaseBackups(data()).keep(at(2026, 12, 1, 9), false));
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

// What the user reads: the file's place, what to do, the copy's day and
// time and that what came after it is not in it, and nothing of the
// database's own words.
TEST_F(DatabaseBackupsTest, TheStartUpProblemSaysWhatAndWhereInPlainWords)
{
    const QDateTime made = at(2026, 12, 1, 14, 35);
    StorageProblem damaged{StorageProblem::Kind::damaged,
                           data(),
                           database(),
                           DatabaseBackups::Copy{path("data/backups/marrowick-4-20261201T143500Z.docdb"), made},
                           {}};
    PromptRequest prompt = damaged.prompt(nullptr);
    EXPECT_EQ(prompt.title, QString("Your Tasks Can\u2019t Be Opened"));
    EXPECT_TRUE(prompt.message.contains(database())) << prompt.message.toStdString();
    EXPECT_TRUE(prompt.message.contains("marrowick-4-20261201T143500Z.docdb"));
    EXPECT_TRUE(prompt.message.contains(QLocale().toString(QDate(2026, 12, 1), QLocale::LongFormat)));
    EXPECT_TRUE(prompt.message.contains(QLocale().toString(QTime(14, 35), QLocale::ShortFormat)))
        << prompt.message.toStdString();
    EXPECT_TRUE(prompt.message.contains("anything added or changed since then is not in it"));
    ASSERT_EQ(prompt.buttons.size(), 2);
    EXPECT_EQ(prompt.buttons[0].text, "Restore Copy");
    EXPECT_EQ(damaged.buttons(), (QList<StorageProblem::Button>{StorageProblem::restoreCopy, StorageProblem::quit}));

    damaged.copy.reset();
    EXPECT_EQ(damaged.buttons(), QList<StorageProblem::Button>{StorageProblem::quit});
    EXPECT_TRUE(damaged.prompt(nullptr).message.contains("no earlier copy"));

    const StorageProblem unwritable{StorageProblem::Kind::unwritable, data(), {}, {}, {}};
    prompt = unwritable.prompt(nullptr);
    EXPECT_EQ(prompt.title, QString("Marrowick Can\u2019t Save Your Data"));
    EXPECT_TRUE(prompt.message.contains(data()));
    EXPECT_TRUE(prompt.message.contains("Nothing was signed in or changed."));
    EXPECT_EQ(unwritable.buttons(), (QList<StorageProblem::Button>{StorageProblem::tryAgain, StorageProblem::quit}));
}

// A copy damaged since it was kept (cut short, scribbled over, a key out of
// order that only the full check sees, emptied): the copy offered is the
// newest one that passes the check, and a restore never puts a damaged one
// in place, nor moves the damaged database for it.
TEST_F(DatabaseBackupsTest, TheCopyOfferedIsTheNewestThatPassesTheCheck)
{
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
    };
    const Case cases[] = {
        {"cut short", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"scribbled over", [](QByteArray b) { return b.replace(4096 * 2, 4096, QByteArray(4096, '\x5a')); }},
        {"a key out of order", [](QByteArray b) { return keyOutOfOrder(b); }},
        {"emptied", [](QByteArray) { return QByteArray(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        const QDateTime older = at(2026, 12, 20, 9, 15);
        {
            docdb::testkit::TestDatabase db(database());
            fillKeys(db);
            ASSERT_FALSE(DatabaseBackups(data()).keep(older, false));
            ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/later").set({{"n", 1}})));
            ASSERT_FALSE(DatabaseBackups(data()).keep(older.addDays(1), false));
            ASSERT_FALSE(DatabaseBackups(data()).keep(older.addDays(2), false));
        }
        DatabaseBackups backups(data());
        const QList<DatabaseBackups::Copy> copies = backups.copies();
        ASSERT_EQ(copies.size(), 3);
        // The newest two damaged, the oldest whole.
        for (int i = 0; i < 2; ++i)
            write(copies[i].file, c.damage(read(copies[i].file)));
        const auto offered = backups.newestWhole();
        ASSERT_TRUE(offered);
        EXPECT_EQ(offered->file, copies[2].file);
        EXPECT_EQ(offered->made, older);

        const QByteArray database = QByteArray("the damaged database ") + QByteArray::number(++n);
        write(this->database(), database);
        const auto refused = backups.restore(copies[0], at(2026, 12, 23, 8));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(read(this->database()), database) << "the database stays where it is";
        EXPECT_EQ(QDir(data()).entryList({"*.damaged-*", "*.restoring"}, QDir::Files), QStringList());

        ASSERT_TRUE(backups.restore(*offered, at(2026, 12, 23, 8)).ok());
        docdb::testkit::TestDatabase restored(this->database());
        EXPECT_TRUE(restored.stored("items/k0500"));
        EXPECT_FALSE(restored.stored("items/later")) << "the copy is from before";
    }
    QDir(data()).removeRecursively();
    QDir().mkpath(data());
    EXPECT_FALSE(DatabaseBackups(data()).newestWhole()) << "no copies at all";
}

// The order of the copies is the order they were made in, whatever the
// clock or the time zone said: after a clock that ran a week ahead is put
// right, or the machine moves across the date line, every day's new copy is
// kept, the newest work is in the copy that counts as newest, and the
// stale copy from "the future" goes once enough newer ones exist.
TEST_F(DatabaseBackupsTest, CopiesFollowTheOrderTheyWereMadeInWhateverTheClockSays)
{
    struct Step {
        const char* zone;
        QDateTime now;
        bool refresh;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a clock a week ahead, then put right",
         {{"UTC", at(2026, 12, 31, 9), false},
          {"UTC", at(2026, 12, 31, 17), true},
          {"UTC", at(2026, 12, 24, 9), false},
          {"UTC", at(2026, 12, 24, 17), true},
          {"UTC", at(2026, 12, 25, 9), false},
          {"UTC", at(2026, 12, 26, 9), false},
          {"UTC", at(2026, 12, 26, 17), true},
          {"UTC", at(2026, 12, 27, 9), false}}},
        {"a clock set back within the day",
         {{"UTC", at(2026, 12, 24, 18), false},
          {"UTC", at(2026, 12, 24, 8), true},
          {"UTC", at(2026, 12, 25, 8), false}}},
        {"a move west across the date line",
         {{"Pacific/Kiritimati", at(2026, 12, 24, 11), false},
          {"Pacific/Pago_Pago", at(2026, 12, 24, 12), false},
          {"Pacific/Pago_Pago", at(2026, 12, 24, 13), true},
          {"Pacific/Pago_Pago", at(2026, 12, 25, 12), false}}},
        {"a move east",
         {{"America/Los_Angeles", at(2026, 12, 24, 7), false},
          {"Asia/Tokyo", at(2026, 12, 24, 8), false},
          {"Asia/Tokyo", at(2026, 12, 24, 9), true},
          {"Asia/Tokyo", at(2026, 12, 25, 9), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        docdb::testkit::TestDatabase db(database());
        DatabaseBackups backups(data());
        int written = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.now.toString(Qt::ISODate).toStdString() + " in " + step.zone);
            TimeZoneScope::set(step.zone);
            const int before = int(backups.copies().size());
            const bool madeToday = before > 0 &&
                                   backups.newest()->made.toLocalTime().date() == step.now.toLocalTime().date();
            ASSERT_FALSE(
                QCoro::waitFor(db.admin().document(QStringLiteral("items/w%1").arg(++written)).set({{"n", written}})));
            ASSERT_FALSE(backups.keep(step.now, step.refresh));
            // One copy a day by the clock as it is now; the one kept last
            // always counts as the newest and holds the newest work.
            const auto newest = backups.newest();
            ASSERT_TRUE(newest);
            EXPECT_EQ(backups.newestWhole()->file, newest->file);
            if (!madeToday || step.refresh) {
                EXPECT_EQ(newest->made, step.now);
                EXPECT_TRUE(
                    docdb::testkit::TestDatabase(newest->file).stored(QStringLiteral("items/w%1").arg(written)));
            }
            EXPECT_LE(backups.copies().size(), DatabaseBackups::kGenerations);
            EXPECT_EQ(backups.copies().size(), std::min(before + (madeToday ? 0 : 1), DatabaseBackups::kGenerations));
        }
    }
    TimeZoneScope::set("UTC");
    // In the first case the copy made a week ahead is gone: three newer
    // ones were made after it.
}

// Copies named by their day, as an earlier version kept them, are read on:
// offered when they are the newest good one, and counted as older than any
// copy made since, whatever their dates.
TEST_F(DatabaseBackupsTest, CopiesNamedTheOldWayAreReadAndCountAsTheOldest)
{
    docdb::testkit::TestDatabase db(database());
    ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
    ASSERT_FALSE(db.engine()->backupTo(QDir(data()).filePath("copy.docdb")));
    DatabaseBackups backups(data());
    QDir().mkpath(backups.folder());
    // A clock once far ahead named this one.
    for (const char* name : {"marrowick-2027-06-01.docdb", "marrowick-2026-11-30.docdb"})
        ASSERT_TRUE(QFile::copy(QDir(data()).filePath("copy.docdb"), QDir(backups.folder()).filePath(name)));
    ASSERT_EQ(backups.copies().size(), 2);
    EXPECT_EQ(QFileInfo(backups.newestWhole()->file).fileName(), "marrowick-2027-06-01.docdb");
    EXPECT_EQ(backups.newest()->made.toLocalTime().date(), QDate(2027, 6, 1));

    ASSERT_FALSE(backups.keep(at(2026, 12, 2, 9), false));
    ASSERT_FALSE(backups.keep(at(2026, 12, 3, 9), false));
    EXPECT_EQ(madeDays(backups), (QList<QDate>{QDate(2026, 12, 3), QDate(2026, 12, 2), QDate(2027, 6, 1)}));
}

// The copy is kept only after the check the database gets at open: a file
// whose damage only the full check sees never replaces a good copy day
// after day, nor does a copy damaged as it was written; the failure says
// its real reason. A copy that cannot be written (a full disk) says so too,
// and after three days of failures the user is told, once.
TEST_F(DatabaseBackupsTest, ACopyIsKeptOnlyOnceItPassesTheFullCheckAndFailuresAreCounted)
{
    {
        docdb::testkit::TestDatabase db(database());
        fillKeys(db);
    }
    DatabaseBackups backups(data());
    ASSERT_FALSE(backups.keep(at(2026, 12, 1, 9), false));
    const QString good = backups.newest()->file;
    const QByteArray goodBytes = read(good);

    // Written over as it was being made, after its last page arrived.
    docdb::FileBackupOptions scribbling;
    scribbling.afterStep = [&](std::stop_token) -> docdb::Status {
        const QStringList partial = QDir(backups.folder()).entryList({"*.partial"}, QDir::Files | QDir::Hidden);
        if (partial.size() == 1) {
            const QString p = QDir(backups.folder()).filePath(partial[0]);
            const QByteArray bytes = read(p);
            if (bytes.contains("k0500")) {
                QByteArray damaged = keyOutOfOrder(bytes);
                // A new change counter: the copy's connection reads the
                // pages from the disk again.
                damaged[27] = char(damaged[27] + 1);
                write(p, damaged);
            }
        }
        return std::nullopt;
    };
    const docdb::Status scribbled = backups.keep(at(2026, 12, 2, 9), false, scribbling);
    ASSERT_TRUE(scribbled);
    EXPECT_EQ(scribbled->code, docdb::ErrorCode::dataLoss) << scribbled->message.toStdString();
    EXPECT_EQ(backups.copies().size(), 1);
    EXPECT_EQ(read(good), goodBytes);

    // The database itself damaged where only the full check looks.
    write(database(), keyOutOfOrder(read(database())));
    for (int day = 3; day <= 6; ++day) {
        const docdb::Status failed = backups.keep(at(2026, 12, day, 9), false);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->code, docdb::ErrorCode::dataLoss) << failed->message.toStdString();
        EXPECT_FALSE(failed->message.contains("not an error")) << failed->message.toStdString();
        ASSERT_EQ(backups.copies().size(), 1);
        EXPECT_EQ(backups.newestWhole()->file, good);
        EXPECT_EQ(read(good), goodBytes);
    }
    EXPECT_EQ(backups.daysFailing(at(2026, 12, 6, 9)), 5) << "the 2nd to the 6th";
}

TEST_F(DatabaseBackupsTest, ACopyTheDiskRefusesSaysWhyAndDaysOfFailuresAreToldOnce)
{
    {
        docdb::testkit::TestDatabase db(database());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"text", QString(20000, 'a')}})));
    }
    DatabaseBackups backups(data());
    ASSERT_FALSE(backups.keep(at(2026, 12, 1, 9), false));
    {
        docdb::testkit::FullDiskVfs vfs;
        vfs.setMode(docdb::testkit::FullDiskVfs::Mode::full);
        for (int day = 2; day <= 5; ++day) {
            SCOPED_TRACE(day);
            for (int attempt = 0; attempt < 2; ++attempt) {
                const docdb::Status failed = backups.keep(at(2026, 12, day, 9 + attempt), false);
                ASSERT_TRUE(failed);
                EXPECT_EQ(failed->code, docdb::ErrorCode::resourceExhausted) << "a full disk is told apart";
                EXPECT_TRUE(failed->message.contains("full")) << failed->message.toStdString();
                EXPECT_FALSE(failed->message.contains("not an error")) << failed->message.toStdString();
            }
            EXPECT_EQ(backups.daysFailing(at(2026, 12, day, 12)), day - 1);
            if (day - 1 >= DatabaseBackups::kFailingDaysTold) {
                EXPECT_EQ(backups.claimFailureNotice(), day - 1 == DatabaseBackups::kFailingDaysTold) << "told once";
            }
        }
    }
    EXPECT_EQ(backups.copies().size(), 1);
    ASSERT_FALSE(backups.keep(at(2026, 12, 6, 9), false));
    EXPECT_EQ(backups.copies().size(), 2);
    EXPECT_FALSE(QFile::exists(QDir(backups.folder()).filePath("failed-days"))) << "a copy kept ends the run";
    // Where not even the record can be written, the days since the newest
    // copy count.
    QFile::remove(QDir(backups.folder()).filePath("failed-days"));
    EXPECT_EQ(backups.daysFailing(at(2026, 12, 9, 9)), 4);
    // Or where the record holds the days before but today's could not be
    // added to it.
    write(QDir(backups.folder()).filePath("failed-days"), "2026-12-07\n2026-12-08\n");
    EXPECT_EQ(backups.daysFailing(at(2026, 12, 9, 9)), 3);
}

// While the file holds a document known unreadable, its copies are kept
// beside the good ones and never in their place: however many days, quits
// and refreshes pass, the good copies stay, a restore offers the newest
// good one, and a good copy made afterwards takes over as before.
TEST_F(DatabaseBackupsTest, ACopyHoldingAnUnreadableDocumentNeverReplacesAGoodOne)
{
    using Holds = DatabaseBackups::Holds;
    docdb::testkit::TestDatabase db(database());
    DatabaseBackups backups(data());
    for (int day = 1; day <= 3; ++day) {
        ASSERT_FALSE(QCoro::waitFor(db.admin().document(QStringLiteral("items/d%1").arg(day)).set({{"n", day}})));
        ASSERT_FALSE(backups.keep(at(2026, 12, day, 9), false));
    }
    QStringList good;
    for (const auto& copy : backups.copies())
        good.append(copy.file);
    ASSERT_EQ(good.size(), 3);
    const auto goodCopies = [&] {
        QStringList files;
        for (const auto& copy : backups.copies())
            if (copy.holds == Holds::readable)
                files.append(copy.file);
        return files;
    };
    const auto flawedCount = [&] {
        qsizetype n = 0;
        for (const auto& copy : backups.copies())
            n += copy.holds == Holds::unreadable;
        return n;
    };

    // The same day refreshed at quit, four days running, twice a day.
    for (int day = 3; day <= 7; ++day) {
        SCOPED_TRACE(day);
        ASSERT_FALSE(backups.keep(at(2026, 12, day, 10), false, {}, Holds::unreadable));
        ASSERT_FALSE(backups.keep(at(2026, 12, day, 18), true, {}, Holds::unreadable));
        EXPECT_EQ(goodCopies(), good) << "the good copies stay as they were";
        EXPECT_EQ(flawedCount(), 1) << "only the newest such copy is kept beside them";
        EXPECT_EQ(backups.newest()->holds, Holds::unreadable);
        EXPECT_EQ(backups.newestWhole()->file, good.front()) << "the restore offers the newest good copy";
        EXPECT_EQ(QDir(backups.folder()).entryList(QDir::Files).size(), 4);
    }

    // Only such copies left: one is still better than none.
    for (const QString& file : good)
        QFile::remove(file);
    ASSERT_TRUE(backups.newestWhole());
    EXPECT_EQ(backups.newestWhole()->holds, Holds::unreadable);

    // Readable again: a good copy takes over and the other goes.
    ASSERT_FALSE(backups.keep(at(2026, 12, 8, 9), false));
    ASSERT_EQ(backups.copies().size(), 1);
    EXPECT_EQ(backups.newest()->holds, Holds::readable);
    EXPECT_EQ(backups.newestWhole()->file, backups.newest()->file);
}

// A database emptied or swapped for a smaller one by mistake: day after day
// of copies of it, refreshes at quit among them, never push out the last
// copy of what it held; an ordinary shrink (a week's purge) prunes as ever.
TEST_F(DatabaseBackupsTest, CopiesThatHoldFarLessNeverPushOutTheFullestOne)
{
    const auto fill = [&](int count) {
        docdb::testkit::TestDatabase db(database());
        docdb::WriteBatch batch = db.admin().batch();
        for (int i = 0; i < count; ++i)
            batch.set(db.admin().document(QStringLiteral("items/t%1").arg(i)), {{"n", i}});
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    };
    const auto replaceWith = [&](int count) {
        for (const char* end : {"", "-wal", "-shm"})
            QFile::remove(database() + end);
        fill(count);
    };
    const auto counts = [](const DatabaseBackups& backups) {
        QList<qint64> out;
        for (const auto& copy : backups.copies())
            out.append(docdb::fileCheck::documentCount(copy.file).value());
        return out;
    };
    struct Case {
        const char* name;
        int after;
        // Whether a copy of the 40 stays after six days of the new file.
        bool fullestStays;
    };
    const Case cases[] = {
        {"emptied", 0, true},     {"a tenth left", 4, true},   {"just under half left", 19, true},
        {"half left", 20, false}, {"a few purged", 36, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        fill(40);
        DatabaseBackups backups(data());
        for (int day = 1; day <= 3; ++day)
            ASSERT_FALSE(backups.keep(at(2026, 12, day, 9), false));
        replaceWith(c.after);
        for (int day = 3; day <= 8; ++day) {
            // The quit's refresh of the day's copy, then the next day's.
            ASSERT_FALSE(backups.keep(at(2026, 12, day, 18), true));
            ASSERT_FALSE(backups.keep(at(2026, 12, day + 1, 9), false));
        }
        const QList<qint64> held = counts(backups);
        ASSERT_GE(held.size(), 3);
        EXPECT_EQ(held.mid(0, 3), (QList<qint64>{c.after, c.after, c.after})) << "the newest copies come first";
        EXPECT_EQ(held.contains(40), c.fullestStays);
        EXPECT_EQ(held.size(), c.fullestStays ? 4 : 3) << "one copy held back at most";
        // The next day with the tasks back: the held copy goes as usual.
        if (c.fullestStays) {
            replaceWith(40);
            for (int day = 10; day <= 13; ++day)
                ASSERT_FALSE(backups.keep(at(2026, 12, day, 9), false));
            EXPECT_EQ(counts(backups), (QList<qint64>{40, 40, 40}));
        }
    }
}

// A restore cut between moving the damaged file aside and putting the copy
// in its place: the checked copy goes in place, the damaged file's logs go
// with it; a staged copy cut short or damaged is never put in place.
TEST_F(DatabaseBackupsTest, ARestoreCutShortIsFinishedOnlyWithAWholeCopy)
{
    enum class Staged { whole, cutShort, none };
    struct Case {
        const char* name;
        Staged staged;
        bool logsLeft;
        bool databaseThere;
    };
    const Case cases[] = {
        {"cut after the damaged file moved", Staged::whole, false, false},
        {"cut before its logs moved", Staged::whole, true, false},
        {"the staged copy cut short", Staged::cutShort, false, false},
        {"nothing staged", Staged::none, false, false},
        {"cut before the damaged file moved", Staged::whole, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        {
            docdb::testkit::TestDatabase db(database());
            ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
            ASSERT_FALSE(DatabaseBackups(data()).keep(at(2026, 12, 1, 9), false));
        }
        DatabaseBackups backups(data());
        const QString aside = database() + ".damaged-20261202-093000";
        const QByteArray wal = "the damaged file's log";
        if (!c.databaseThere) {
            ASSERT_TRUE(QFile::rename(database(), aside));
            if (c.logsLeft)
                write(database() + "-wal", wal);
        }
        if (c.staged == Staged::whole) {
            ASSERT_TRUE(QFile::copy(backups.newest()->file, backups.restoringFile()));
        }
        if (c.staged == Staged::cutShort) {
            write(backups.restoringFile(), read(backups.newest()->file).left(2048));
        }
        const QByteArray before = read(database());

        const bool finished = backups.finishCutRestore(at(2026, 12, 2, 10));
        const bool expected = c.staged == Staged::whole && !c.databaseThere;
        EXPECT_EQ(finished, expected);
        if (expected) {
            EXPECT_FALSE(QFile::exists(backups.restoringFile()));
            docdb::testkit::TestDatabase restored(database());
            EXPECT_TRUE(restored.stored("items/a"));
        } else {
            EXPECT_EQ(read(database()), before) << "nothing put in place";
            EXPECT_EQ(QFile::exists(backups.restoringFile()), c.staged != Staged::none) << "the staged file is kept";
        }
        if (c.logsLeft) {
            EXPECT_EQ(read(aside + "-wal"), wal) << "the log went with the file it belongs to";
        }
    }
}
