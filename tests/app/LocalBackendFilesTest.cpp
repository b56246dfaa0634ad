// The files of local mode as the app finds them at start: a database and
// logs an earlier version left readable by others are made the owner's
// alone, and a damaged log is kept aside and reported to the app.
#include "app/LocalBackend.h"
#include "support/TempDir.h"
#include "testkit/cloud/docdb/TestDatabase.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace mk;

namespace {

class LocalBackendFilesTest : public test::TempDirTest {
protected:
    QString data() const { return path("data"); }
    QString database() const { return QDir(data()).filePath(LocalBackend::databaseFileName); }

    // The database with a log of unfolded commits and its index beside it,
    // as a session that was killed leaves them.
    void leaveLog()
    {
        QDir().mkpath(data());
        {
            docdb::testkit::TestDatabase db(database());
            ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        }
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(database()).constData(), &raw), SQLITE_OK);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(sqlite3_exec(raw,
                                   QStringLiteral("INSERT INTO documents VALUES ('items', 'w%1', randomblob(1500), 1, "
                                                  "0, 0)")
                                       .arg(i)
                                       .toUtf8()
                                       .constData(),
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        sqlite3_close(raw);
        ASSERT_GT(QFileInfo(database() + "-wal").size(), 0);
    }

    static mode_t modeOf(const QString& p)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

} // namespace

TEST_F(LocalBackendFilesTest, FilesLeftReadableByOthersAreTightenedAtStart)
{
    leaveLog();
    for (const char* end : {"", "-wal", "-shm"}) {
        if (QFile::exists(database() + end)) {
            ASSERT_EQ(::chmod(QFile::encodeName(database() + end).constData(), 0644), 0);
        }
    }
    ASSERT_EQ(::chmod(QFile::encodeName(data()).constData(), 0755), 0);

    QString why;
    auto backend = LocalBackend::open(data(), &why);
    ASSERT_TRUE(backend) << why.toStdString();
    EXPECT_EQ(modeOf(data()), 0700u);
    for (const char* end : {"", "-wal", "-shm"}) {
        ASSERT_TRUE(QFile::exists(database() + end)) << end;
        EXPECT_EQ(modeOf(database() + end), 0600u) << LocalBackend::databaseFileName.toStdString() << end;
    }
    EXPECT_FALSE(backend->damagedLogAside().has_value());
}

TEST_F(LocalBackendFilesTest, ADamagedLogIsKeptAsideAndReported)
{
    leaveLog();
    QByteArray log;
    {
        QFile wal(database() + "-wal");
        ASSERT_TRUE(wal.open(QIODevice::ReadWrite));
        log = wal.readAll();
        // A bit of the first frame's page: SQLite would read none of them.
        log[32 + 24 + 50] = char(log[32 + 24 + 50] ^ 1);
        wal.seek(0);
        wal.write(log);
    }
    QFile::remove(database() + "-shm");
    QString why;
    auto backend = LocalBackend::open(data(), &why);
    ASSERT_TRUE(backend) << why.toStdString();
    ASSERT_TRUE(backend->damagedLogAside().has_value());
    QFile aside(*backend->damagedLogAside() + "-wal");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), log);
    EXPECT_TRUE(QFileInfo(*backend->damagedLogAside()).absolutePath() == QFileInfo(database()).absolutePath());
}

// What a damaged log cost is told, not guessed: every commit from the
// damaged frame on is one change the app does not have, wherever in the log
// the damage is.
TEST_F(LocalBackendFilesTest, ADamagedLogTellsHowManySavedChangesCameAfterTheDamage)
{
    for (int damagedCommit = 1; damagedCommit <= 6; ++damagedCommit) {
        SCOPED_TRACE(damagedCommit);
        QDir(data()).removeRecursively();
        leaveLog();
        QFile wal(database() + "-wal");
        ASSERT_TRUE(wal.open(QIODevice::ReadWrite));
        QByteArray log = wal.readAll();
        const auto word = [&](qsizetype at) {
            return quint32(quint8(log[at])) << 24 | quint32(quint8(log[at + 1])) << 16 |
                   quint32(quint8(log[at + 2])) << 8 | quint32(quint8(log[at + 3]));
        };
        const qsizetype frameSize = 24 + qsizetype(word(8));
        // The log's commits after the first insert's: the six of leaveLog().
        QList<qsizetype> commitFrames;
        for (qsizetype at = 32; at + frameSize <= log.size(); at += frameSize)
            if (word(at + 4) != 0)
                commitFrames.append(at);
        ASSERT_GE(commitFrames.size(), 6);
        const qsizetype total = commitFrames.size();
        const qsizetype at = commitFrames[total - 6 + damagedCommit - 1];
        log[at + 24 + 100] = char(log[at + 24 + 100] ^ 1);
        wal.seek(0);
        wal.write(log);
        wal.close();
        QFile::remove(database() + "-shm");

        QString why;
        auto backend = LocalBackend::open(data(), &why);
        ASSERT_TRUE(backend) << why.toStdString();
        ASSERT_TRUE(backend->damagedLogAside().has_value());
        EXPECT_EQ(backend->damagedLogCommits(), 6 - damagedCommit + 1);
    }
}
