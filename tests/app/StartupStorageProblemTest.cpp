// Start-up with data that cannot be opened: a damaged database, or a data
// folder the account store cannot be kept in. The app signs nobody in and
// shows no window but the one that says why, with the place, and goes on
// once the user has mended it. The boxes shown then, before there is a main
// window to read the mode from, are in the mode and theme the user chose.
#include "access/DataPaths.h"
#include "app/DatabaseBackups.h"
#include "app/LocalBackend.h"
#include "app/MarrowickMacApp.h"
#include "app/ServerBackend.h"
#include "app/ServerConnection.h"
#include "cloud/docdb/WriteBatch.h"
#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "support/TempDir.h"
#include "testkit/cloud/docdb/FullDiskVfs.h"
#include "testkit/cloud/docdb/TestDatabase.h"
#include "ui/shell/MainWindow.h"
#include "ui/theme/PopupPalette.h"
#include "updater/UpdaterService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace mk;

struct ModeRow {
    const char* mode;
    const char* theme;
    AppearanceMode expectedMode;
    AppTheme expectedTheme;
};

const std::vector<ModeRow>& modeRows()
{
    static const std::vector<ModeRow> rows = {
        {"medium", "stellar", AppearanceMode::medium, AppTheme::stellar},
        {"dark", "stellar", AppearanceMode::dark, AppTheme::stellar},
        {"light", "stellar", AppearanceMode::light, AppTheme::stellar},
        {"dark", "nova", AppearanceMode::dark, AppTheme::nova},
    };
    return rows;
}

QColor surface(AppTheme theme, AppearanceMode mode)
{
    return popupPalette(theme, mode).color(QPalette::Active, QPalette::Window);
}

class StartupStorageProblemTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        Settings::standard().set(UpdaterService::kLastKnownVersionKey, QStringLiteral("1.0.0"));
        QDir().mkpath(data());
    }
    void TearDown() override
    {
        app.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("prompt_dialog") || qobject_cast<QMessageBox*>(w))
                delete w;
        Settings::standard().remove(settingsKeys::appearanceMode);
        Settings::standard().remove(settingsKeys::appTheme);
        TempDirTest::TearDown();
    }

    QString data() const { return path(QStringLiteral("data")); }
    QString database() const { return QDir(data()).filePath(LocalBackend::databaseFileName); }

    // Local mode with its own identity stand-in, whose accounts live in the
    // data folder too.
    void start()
    {
        app = std::make_unique<MarrowickMacApp>(
            MarrowickMacApp::Options{QStringLiteral("1.1.0"), QStringLiteral("7"), data(), QUrl()});
        app->start();
    }

    static QDialog* prompt()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("prompt_dialog") && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    static QString promptText(QDialog* dialog)
    {
        QStringList texts;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            texts << l->text();
        return texts.join('\n');
    }
    static void press(QDialog* dialog, const QString& id)
    {
        auto* button = dialog->findChild<QAbstractButton*>(id);
        ASSERT_TRUE(button) << id.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    static QByteArray read(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void choose(const ModeRow& row)
    {
        Settings::standard().set(settingsKeys::appearanceMode, QString::fromLatin1(row.mode));
        Settings::standard().set(settingsKeys::appTheme, QString::fromLatin1(row.theme));
    }

    // The shown top-level dialog (a prompt or a message box) whose texts
    // hold `title`.
    static QDialog* shownBox(const QString& title)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->text() == title)
                return dialog;
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (l->text() == title)
                    return dialog;
        }
        return nullptr;
    }

    static QColor windowColour(const QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Window); }

    std::unique_ptr<MarrowickMacApp> app;
};

} // namespace

TEST_F(StartupStorageProblemTest, ADamagedDatabaseIsSaidWithItsPlaceAndTheCopyIsOffered)
{
    {
        docdb::testkit::TestDatabase db(database());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        ASSERT_FALSE(DatabaseBackups(data()).keep(QDateTime::currentDateTime(), false));
    }
    // Nothing in the file at all: not a new database.
    ASSERT_TRUE(QFile::resize(database(), 0));
    start();
    EXPECT_EQ(app->mainWindow(), nullptr) << "no sign-in screen over data that did not open";
    QDialog* dialog = prompt();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const QString text = promptText(dialog);
    EXPECT_TRUE(text.contains(QStringLiteral("Your Tasks Can\u2019t Be Opened")));
    EXPECT_TRUE(text.contains(database())) << text.toStdString();
    EXPECT_FALSE(text.contains("SQLite") || text.contains("malformed") || text.contains("HTTP"));
    EXPECT_EQ(read(database()), QByteArray()) << "the damaged file stays as it was";

    press(dialog, QStringLiteral("storageProblem_button_restoreCopy"));
    ASSERT_TRUE(app->mainWindow());
    EXPECT_EQ(prompt(), nullptr);
    QStringList aside = QDir(data()).entryList({LocalBackend::databaseFileName + ".damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(QDir(data()).filePath(aside[0])).size(), 0);
}

// The newest copy was damaged since it was kept: the prompt offers the
// newest good one instead, with its day and time and that what came after
// it is not in it, and Restore Copy opens the tasks at the first try.
TEST_F(StartupStorageProblemTest, ADamagedNewestCopyIsPassedOverForTheNewestGoodOne)
{
    const QDateTime good = QDateTime::currentDateTime().addDays(-2);
    {
        docdb::testkit::TestDatabase db(database());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        ASSERT_FALSE(DatabaseBackups(data()).keep(good, false));
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/b").set({{"n", 2}})));
        ASSERT_FALSE(DatabaseBackups(data()).keep(good.addDays(1), false));
    }
    const QList<DatabaseBackups::Copy> copies = DatabaseBackups(data()).copies();
    ASSERT_EQ(copies.size(), 2);
    ASSERT_TRUE(QFile::resize(copies[0].file, 4096));
    ASSERT_TRUE(QFile::resize(database(), 0));

    start();
    QDialog* dialog = prompt();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const QString text = promptText(dialog);
    EXPECT_TRUE(text.contains(QFileInfo(copies[1].file).fileName())) << text.toStdString();
    EXPECT_FALSE(text.contains(QFileInfo(copies[0].file).fileName()));
    EXPECT_TRUE(text.contains(QLocale().toString(good.date(), QLocale::LongFormat))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLocale().toString(good.time(), QLocale::ShortFormat))) << text.toStdString();
    EXPECT_TRUE(text.contains("not in it"));

    press(dialog, QStringLiteral("storageProblem_button_restoreCopy"));
    ASSERT_TRUE(app->mainWindow()) << "the restored copy opened";
    EXPECT_EQ(prompt(), nullptr);
    EXPECT_EQ(QDir(data()).entryList({LocalBackend::databaseFileName + ".damaged-*"}, QDir::Files).size(), 1);
    app.reset();
    docdb::testkit::TestDatabase restored(database());
    EXPECT_TRUE(restored.stored("items/a"));
    EXPECT_FALSE(restored.stored("items/b"));
}

// A quit closes the database cleanly, so the next launch need not check
// every page of an unchanged file; damage only the full check finds (a key
// out of order) made after that quit is still found and said at start-up,
// with the file left as it was.
TEST_F(StartupStorageProblemTest, DamageAfterACleanQuitIsStillFoundAtTheNextStart)
{
    {
        docdb::testkit::TestDatabase db(database());
        docdb::WriteBatch batch = db.admin().batch();
        for (int i = 0; i < 1000; ++i)
            batch.set(db.admin().document(QStringLiteral("items/k%1").arg(i, 4, 10, QLatin1Char('0'))),
                      {{"text", QString(40, 'a')}});
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    }
    start();
    ASSERT_EQ(prompt(), nullptr);
    app.reset();
    ASSERT_TRUE(QFile::exists(database() + "-verified")) << "the quit closed the database";
    ASSERT_FALSE(QFile::exists(database() + "-wal"));

    QByteArray damaged = read(database());
    const qsizetype at = damaged.indexOf("k0500");
    ASSERT_GE(at, 0);
    damaged.replace(at, 5, "k0999");
    {
        QFile f(database());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(at));
        ASSERT_EQ(f.write("k0999", 5), 5);
    }
    start();
    EXPECT_EQ(app->mainWindow(), nullptr);
    QDialog* dialog = prompt();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(promptText(dialog).contains(database()));
    EXPECT_EQ(read(database()), damaged) << "the damaged file stays as it was";
}

// The database file gone while the folder says it held tasks (deleted by
// mistake, moved by a sync tool): no empty database is made in its place
// and nobody is signed in to one; the prompt says it is missing, offers the
// copy where there is one, and a first launch still starts empty.
TEST_F(StartupStorageProblemTest, AMissingDatabaseWithSignsOfEarlierDataIsNeverMadeAfresh)
{
    enum Sign { copies, stamp, signInKey, log, none };
    struct Case {
        const char* name;
        QList<Sign> signs;
    };
    const Case cases[] = {
        {"copies, stamp and key", {copies, stamp, signInKey}},
        {"copies alone", {copies}},
        {"the stamp alone", {stamp}},
        {"the sign-in key alone", {signInKey}},
        {"its log alone", {log}},
        {"a first launch", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        {
            docdb::testkit::TestDatabase db(database());
            ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
            if (c.signs.contains(copies)) {
                ASSERT_FALSE(DatabaseBackups(data()).keep(QDateTime::currentDateTime(), false));
            }
        }
        for (const char* end : {"", "-wal", "-shm"})
            QFile::remove(database() + end);
        const auto plant = [](const QString& file) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("left by an earlier session");
        };
        if (c.signs.contains(stamp)) {
            plant(database() + "-verified");
        }
        if (c.signs.contains(signInKey)) {
            plant(QDir(data()).filePath("auth/signing-key.p8"));
        }
        if (c.signs.contains(log)) {
            plant(database() + "-wal");
        }

        start();
        if (c.signs.isEmpty()) {
            EXPECT_TRUE(app->mainWindow()) << "a first launch starts empty";
            EXPECT_TRUE(QFile::exists(database()));
            continue;
        }
        EXPECT_EQ(app->mainWindow(), nullptr) << "nobody is signed in to an empty database";
        EXPECT_FALSE(QFileInfo(database()).exists() || QFileInfo(database()).isSymLink())
            << "nothing made in its place";
        QDialog* dialog = prompt();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        const QString text = promptText(dialog);
        EXPECT_TRUE(text.contains(QStringLiteral("Your Tasks Can\u2019t Be Found"))) << text.toStdString();
        EXPECT_TRUE(text.contains(database())) << text.toStdString();
        EXPECT_FALSE(text.contains("cannot be written to")) << text.toStdString();
        EXPECT_EQ(dialog->findChild<QAbstractButton*>("storageProblem_button_restoreCopy") != nullptr,
                  c.signs.contains(copies));
        EXPECT_TRUE(dialog->findChild<QAbstractButton*>("storageProblem_button_startEmpty"));
        app.reset();
        delete dialog;
    }
}

// From the prompt: Restore Copy brings the copy's tasks back; Try Again
// finds the file put back; Start Empty begins with none and leaves the
// copies as they were.
TEST_F(StartupStorageProblemTest, AMissingDatabaseIsRestoredPutBackOrStartedEmptyAtTheUsersWord)
{
    enum class Answer { restore, putBack, startEmpty };
    for (const Answer answer : {Answer::restore, Answer::putBack, Answer::startEmpty}) {
        SCOPED_TRACE(int(answer));
        app.reset();
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        {
            docdb::testkit::TestDatabase db(database());
            ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
            ASSERT_FALSE(DatabaseBackups(data()).keep(QDateTime::currentDateTime(), false));
        }
        const QString moved = path("moved.docdb");
        QFile::remove(moved);
        ASSERT_TRUE(QFile::rename(database(), moved));
        const QStringList copiesBefore = QDir(DatabaseBackups(data()).folder()).entryList(QDir::Files);

        start();
        QDialog* dialog = prompt();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        switch (answer) {
        case Answer::restore: press(dialog, QStringLiteral("storageProblem_button_restoreCopy")); break;
        case Answer::putBack:
            ASSERT_TRUE(QFile::rename(moved, database()));
            press(dialog, QStringLiteral("storageProblem_button_tryAgain"));
            break;
        case Answer::startEmpty: press(dialog, QStringLiteral("storageProblem_button_startEmpty")); break;
        }
        ASSERT_TRUE(app->mainWindow());
        EXPECT_EQ(prompt(), nullptr);
        EXPECT_EQ(QDir(DatabaseBackups(data()).folder()).entryList(QDir::Files), copiesBefore);
        app.reset();
        docdb::testkit::TestDatabase opened(database());
        EXPECT_EQ(opened.stored("items/a").has_value(), answer != Answer::startEmpty);
    }
}

// A restore cut between putting the damaged file aside and putting the copy
// in its place leaves no database: the next start finishes it and opens the
// copy's tasks, without a prompt.
TEST_F(StartupStorageProblemTest, ARestoreCutShortIsFinishedAtTheNextStart)
{
    {
        docdb::testkit::TestDatabase db(database());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        ASSERT_FALSE(DatabaseBackups(data()).keep(QDateTime::currentDateTime(), false));
    }
    const DatabaseBackups backups(data());
    ASSERT_TRUE(QFile::rename(database(), database() + ".damaged-20261201-090000"));
    ASSERT_TRUE(QFile::copy(backups.newest()->file, backups.restoringFile()));
    start();
    EXPECT_EQ(prompt(), nullptr);
    ASSERT_TRUE(app->mainWindow());
    EXPECT_FALSE(QFile::exists(backups.restoringFile()));
    app.reset();
    docdb::testkit::TestDatabase restored(database());
    EXPECT_TRUE(restored.stored("items/a"));
}

// Restore Copy on a disk that takes no more: the prompt comes back saying
// the disk is full and that nothing changed, the damaged file stays where
// it is, and once there is room the same button opens the copy's tasks.
TEST_F(StartupStorageProblemTest, ARestoreOnAFullDiskSaysSoAndWorksOnceThereIsRoom)
{
    {
        docdb::testkit::TestDatabase db(database());
        ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
        ASSERT_FALSE(DatabaseBackups(data()).keep(QDateTime::currentDateTime(), false));
    }
    ASSERT_TRUE(QFile::resize(database(), 0));
    start();
    QDialog* dialog = prompt();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_FALSE(promptText(dialog).contains("is full"));
    {
        docdb::testkit::FullDiskVfs disk;
        disk.setMode(docdb::testkit::FullDiskVfs::Mode::full);
        press(dialog, QStringLiteral("storageProblem_button_restoreCopy"));
        EXPECT_EQ(app->mainWindow(), nullptr);
        dialog = prompt();
        ASSERT_TRUE(dialog);
        const QString text = promptText(dialog);
        EXPECT_TRUE(text.contains(QStringLiteral("could not be restored: the disk that holds"))) << text.toStdString();
        EXPECT_TRUE(text.contains("is full")) << text.toStdString();
        EXPECT_TRUE(text.contains(data())) << text.toStdString();
        EXPECT_EQ(QFileInfo(database()).size(), 0) << "the damaged file stays where it was";
        EXPECT_EQ(QDir(data()).entryList({"*.restoring*", "*.damaged-*"}, QDir::Files), QStringList());
        ASSERT_TRUE(dialog->findChild<QAbstractButton*>("storageProblem_button_restoreCopy"));
    }
    press(dialog, QStringLiteral("storageProblem_button_restoreCopy"));
    ASSERT_TRUE(app->mainWindow());
    app.reset();
    docdb::testkit::TestDatabase restored(database());
    EXPECT_TRUE(restored.stored("items/a"));
}

// Something other than a file where the database should be (a folder, a
// link to /dev/null, a link that leads nowhere): the prompt says what stands
// there, never that the folder takes no writes; with a copy, Restore Copy
// puts that thing aside as it is and opens the copy's tasks; without one,
// Try Again opens the file once it is back.
TEST_F(StartupStorageProblemTest, SomethingNotAFileInTheDatabasesPlaceIsSaidAndRestoreIsOffered)
{
    enum class Thing { folder, linkToDevNull, danglingLink };
    struct Case {
        const char* name;
        Thing thing;
        bool copy;
        const char* said;
    };
    const Case cases[] = {
        {"a folder, with a copy", Thing::folder, true, "there is a folder"},
        {"a link to /dev/null, with a copy", Thing::linkToDevNull, true, "/dev/null\u201d, which is not a file"},
        {"a link that leads nowhere, with a copy", Thing::danglingLink, true, "which is not there"},
        {"a folder, no copy", Thing::folder, false, "there is a folder"},
        {"a link to /dev/null, no copy", Thing::linkToDevNull, false, "which is not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        {
            docdb::testkit::TestDatabase db(database());
            ASSERT_FALSE(QCoro::waitFor(db.admin().document("items/a").set({{"n", 1}})));
            if (c.copy) {
                ASSERT_FALSE(DatabaseBackups(data()).keep(QDateTime::currentDateTime(), false));
            }
        }
        const QString moved = path("moved.docdb");
        QFile::remove(moved);
        ASSERT_TRUE(QFile::rename(database(), moved));
        switch (c.thing) {
        case Thing::folder:
            ASSERT_TRUE(QDir().mkpath(database()));
            {
                QFile inside(QDir(database()).filePath("note.txt"));
                ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
                inside.write("kept");
            }
            break;
        case Thing::linkToDevNull: ASSERT_TRUE(QFile::link("/dev/null", database())); break;
        case Thing::danglingLink: ASSERT_TRUE(QFile::link(path("nowhere.docdb"), database())); break;
        }

        start();
        EXPECT_EQ(app->mainWindow(), nullptr);
        QDialog* dialog = prompt();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        const QString text = promptText(dialog);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.said))) << text.toStdString();
        EXPECT_TRUE(text.contains(database())) << text.toStdString();
        EXPECT_FALSE(text.contains("cannot be written to")) << text.toStdString();
        EXPECT_FALSE(QFile::exists(path("nowhere.docdb"))) << "nothing made through the link";
        EXPECT_EQ(dialog->findChild<QAbstractButton*>("storageProblem_button_restoreCopy") != nullptr, c.copy);
        if (c.copy) {
            press(dialog, QStringLiteral("storageProblem_button_restoreCopy"));
            ASSERT_TRUE(app->mainWindow());
            const QStringList aside = QDir(data()).entryList({LocalBackend::databaseFileName + ".damaged-*"},
                                                             QDir::AllEntries | QDir::System);
            ASSERT_EQ(aside.size(), 1) << "what stood there is kept aside";
            const QFileInfo kept(QDir(data()).filePath(aside[0]));
            if (c.thing == Thing::folder) {
                EXPECT_TRUE(QFile::exists(QDir(kept.filePath()).filePath("note.txt")));
            } else {
                EXPECT_TRUE(kept.isSymLink());
            }
        } else {
            if (c.thing == Thing::folder) {
                ASSERT_TRUE(QDir(database()).removeRecursively());
            } else {
                ASSERT_TRUE(QFile::remove(database()));
            }
            ASSERT_TRUE(QFile::rename(moved, database()));
            press(dialog, QStringLiteral("storageProblem_button_tryAgain"));
            ASSERT_TRUE(app->mainWindow());
        }
        app.reset();
        EXPECT_TRUE(QFileInfo(database()).isFile() && !QFileInfo(database()).isSymLink());
        docdb::testkit::TestDatabase opened(database());
        EXPECT_TRUE(opened.stored("items/a"));
    }
}

// Sign-in records damaged (random bytes, a bit flipped in their header, a
// page cut short) or something else in their place (a folder): the prompt
// says so with the place, never that the folder takes no writes; Set Aside
// keeps them as they are under a name of their own and the app opens.
TEST_F(StartupStorageProblemTest, DamagedSignInRecordsAreSaidAndSetAsideAtTheUsersWord)
{
    const QString records = QDir(data()).filePath("auth/identity.sqlite");
    enum class Damage { randomBytes, flippedHeaderBit, cutShort, folder };
    for (const Damage damage : {Damage::randomBytes, Damage::flippedHeaderBit, Damage::cutShort, Damage::folder}) {
        SCOPED_TRACE(int(damage));
        app.reset();
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        start();
        ASSERT_TRUE(app->mainWindow());
        app.reset();
        QByteArray bytes = read(records);
        ASSERT_GT(bytes.size(), 4096);
        for (const char* end : {"-wal", "-shm"})
            QFile::remove(records + end);
        switch (damage) {
        case Damage::randomBytes:
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + 13) & 0xff);
            break;
        case Damage::flippedHeaderBit: bytes[3] = char(bytes[3] ^ 0x04); break;
        case Damage::cutShort: bytes = bytes.left(4096 + 100); break;
        case Damage::folder: bytes.clear(); break;
        }
        ASSERT_TRUE(QFile::remove(records));
        if (damage == Damage::folder) {
            ASSERT_TRUE(QDir().mkpath(records));
        } else {
            QFile f(records);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }

        start();
        EXPECT_EQ(app->mainWindow(), nullptr);
        QDialog* dialog = prompt();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        const QString text = promptText(dialog);
        EXPECT_TRUE(text.contains(QStringLiteral("Can\u2019t Read Its Sign-In Records"))) << text.toStdString();
        EXPECT_TRUE(text.contains(records)) << text.toStdString();
        EXPECT_TRUE(text.contains("same e-mail address")) << text.toStdString();
        EXPECT_FALSE(text.contains("cannot be written to")) << text.toStdString();
        press(dialog, QStringLiteral("storageProblem_button_setAside"));
        ASSERT_TRUE(app->mainWindow());
        const QStringList aside = QDir(QFileInfo(records).absolutePath())
                                      .entryList({"identity.sqlite.damaged-*"},
                                                 QDir::AllEntries | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1);
        const QString kept = QDir(QFileInfo(records).absolutePath()).filePath(aside[0]);
        if (damage == Damage::folder) {
            EXPECT_TRUE(QFileInfo(kept).isDir());
        } else {
            EXPECT_EQ(read(kept), bytes) << "kept as it was";
        }
        EXPECT_TRUE(QFileInfo(records).isFile()) << "new records were started";
    }
}

// The sign-in records gone while the tasks hold accounts: nobody is signed
// in, and the user hears why and how to reach the tasks; a first launch, or
// records that are there, say nothing.
TEST_F(StartupStorageProblemTest, LostSignInRecordsBesideKnownAccountsAreTold)
{
    struct Case {
        const char* name;
        bool recordsLost;
        bool accountsInTasks;
    };
    const Case cases[] = {
        {"records lost beside an account", true, true},
        {"records lost, no account yet", true, false},
        {"records there", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w))
                delete w;
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        start();
        ASSERT_TRUE(app->mainWindow());
        app.reset();
        if (c.accountsInTasks) {
            docdb::testkit::TestDatabase db(database());
            ASSERT_FALSE(QCoro::waitFor(
                db.admin().document(DataPaths::userEmails() + "/ann@example.com").set({{"userId", "ca_1"}})));
        }
        if (c.recordsLost) {
            for (const char* end : {"", "-wal", "-shm"})
                QFile::remove(QDir(data()).filePath(QStringLiteral("auth/identity.sqlite") + end));
        }
        start();
        ASSERT_TRUE(app->mainWindow());
        const bool told = shownBox(QStringLiteral("Sign In Again to Reach Your Tasks")) != nullptr;
        EXPECT_EQ(told, c.recordsLost && c.accountsInTasks);
    }
}

TEST_F(StartupStorageProblemTest, AnAccountStoreThatCannotBeKeptSignsNobodyInUntilItCan)
{
    // Where the account store's folder goes, a file: it cannot be made, as
    // on a full or read-only disk.
    {
        QFile blocker(QDir(data()).filePath("auth"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    start();
    EXPECT_EQ(app->mainWindow(), nullptr);
    QDialog* dialog = prompt();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const QString text = promptText(dialog);
    EXPECT_TRUE(text.contains(QStringLiteral("Marrowick Can\u2019t Save Your Data")));
    EXPECT_TRUE(text.contains(data())) << text.toStdString();

    // Still blocked: asked again.
    press(dialog, QStringLiteral("storageProblem_button_tryAgain"));
    EXPECT_EQ(app->mainWindow(), nullptr);
    dialog = prompt();
    ASSERT_TRUE(dialog);

    QFile::remove(QDir(data()).filePath("auth"));
    press(dialog, QStringLiteral("storageProblem_button_tryAgain"));
    ASSERT_TRUE(app->mainWindow());
    EXPECT_TRUE(QFileInfo(QDir(data()).filePath("auth")).isDir());
}

// A database that cannot be opened is said before any window: the prompt is
// in the chosen mode, and moves with a change of mode while it shows.
TEST_F(StartupStorageProblemTest, TheStorageProblemPromptIsDrawnInTheChosenMode)
{
    QFile::remove(database());
    for (const ModeRow& row : modeRows()) {
        SCOPED_TRACE(std::string(row.mode) + " " + row.theme);
        // Nothing in the file at all: not a new database, a damaged one.
        {
            QFile empty(database());
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        choose(row);
        app = std::make_unique<MarrowickMacApp>(
            MarrowickMacApp::Options{QStringLiteral("1.1.0"), QStringLiteral("7"), data(), QUrl()});
        app->start();
        ASSERT_EQ(app->mainWindow(), nullptr);
        QDialog* dialog = shownBox(QStringLiteral("Your Tasks Can\u2019t Be Opened"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_EQ(windowColour(dialog), surface(row.expectedTheme, row.expectedMode));

        const AppearanceMode other = row.expectedMode == AppearanceMode::light ? AppearanceMode::dark
                                                                               : AppearanceMode::light;
        Settings::standard().set(settingsKeys::appearanceMode, rawValue(other));
        EXPECT_EQ(windowColour(dialog), surface(row.expectedTheme, other)) << "a change reaches the shown box";

        app.reset();
        delete dialog;
    }
}

// Edits kept for the server in a file that cannot be read are said at start,
// in a box with no window under it: it is in the chosen mode too.
TEST_F(StartupStorageProblemTest, TheKeptWritesNoticeIsDrawnInTheChosenMode)
{
    // A server that is not there: the notice comes from the queue file alone.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    ServerConnection server;
    server.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    const QString queue = ServerBackend::pendingWritesFile(server, data());
    for (const ModeRow& row : modeRows()) {
        SCOPED_TRACE(std::string(row.mode) + " " + row.theme);
        {
            QFile garbage(queue);
            ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(garbage.write(QByteArray(8192, 'x')), 8192);
        }
        choose(row);
        app = std::make_unique<MarrowickMacApp>(
            MarrowickMacApp::Options{QStringLiteral("1.1.0"), QStringLiteral("7"), data(), QUrl(), server});
        app->start();
        QDialog* box = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (box = shownBox(QStringLiteral("Some Edits May Be Missing"))); }, 10'000));
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        EXPECT_EQ(windowColour(box), surface(row.expectedTheme, row.expectedMode));
        app.reset();
        delete box;
    }
}
