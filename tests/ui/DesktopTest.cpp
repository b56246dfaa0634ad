/*
 * Exercises two desktop services with the same kind of calls: a recording one, which answers from
 * presets and keeps what it was asked, and the system one, which uses the real clipboard, folders
 * and opener program. The system tests steer their surroundings through environment variables,
 * HOME for the save folder and PATH for a scripted xdg-open. The whole process shares these, so a
 * test that changes one also has to put it back.
 */
#include "testkit/platform/RecordingDesktop.h"
#include "ui/components/SystemDesktop.h"

#include "support/TempDir.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using mk::RecordingDesktop;
using mk::SaveFileRequest;

TEST(RecordingDesktop, RecordsSaveRequestsAndAnswersAsPreset)
{
    RecordingDesktop desktop;
    const SaveFileRequest request{
        QStringLiteral("Export"), QStringLiteral("tasks.csv"), {QStringLiteral("CSV files (*.csv)")}, nullptr};

    EXPECT_EQ(desktop.chooseSaveFile(request), std::nullopt); // cancelled by default
    desktop.setSaveAnswer(QStringLiteral("/tmp/out.csv"));
    EXPECT_EQ(desktop.chooseSaveFile(request), QStringLiteral("/tmp/out.csv"));
    // The cancelled request counts too. ASSERT stops the test before at(1) could read past the
    // end.
    ASSERT_EQ(desktop.saveRequests().size(), 2);
    EXPECT_EQ(desktop.saveRequests().at(1), request);
}

TEST(RecordingDesktop, RecordsUrlsAndSharesThroughItsOwnClipboard)
{
    RecordingDesktop desktop;
    EXPECT_TRUE(desktop.openUrl(QUrl(QStringLiteral("https://example.com/a"))));
    desktop.setOpenUrlResult(false);
    EXPECT_FALSE(desktop.openUrl(QUrl(QStringLiteral("mailto:a@example.com"))));
    // An address that was refused is recorded like one that was opened.
    EXPECT_EQ(desktop.openedUrls().size(), 2);

    desktop.share(QStringLiteral("invite link"));
    EXPECT_EQ(desktop.sharedTexts(), QStringList{QStringLiteral("invite link")});
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("invite link"));
}

TEST(SystemDesktop, ClipboardCarriesTextAndImages)
{
    mk::SystemDesktop desktop;
    desktop.setClipboardText(QStringLiteral("copied ✓"));
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("copied ✓"));
    desktop.share(QStringLiteral("shared"));
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("shared"));

    // Unequal sides make an image with width and height swapped fail the size check.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    desktop.setClipboardImage(image);
    const QImage back = desktop.clipboardImage();
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(1, 1), QColor(10, 20, 30));
    // An empty address is turned down with false.
    EXPECT_FALSE(desktop.openUrl(QUrl()));
}

class SystemDesktopFolders : public mk::test::TempDirTest {};

TEST_F(SystemDesktopFolders, SaveDialogStartsInTheDocumentsFolderNotTheWorkingFolder)
{
    const QByteArray oldHome = qgetenv("HOME");
    // A failed ASSERT returns from the test at once; the guard puts HOME back on that way out as
    // well.
    const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
    const QString home = path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    // A home inside the test's own folder keeps the user's real Documents folder out of the
    // result, and lets the test decide when one exists.
    qputenv("HOME", home.toLocal8Bit());

    // No documents folder: the home folder.
    EXPECT_EQ(mk::SystemDesktop::startPath(QStringLiteral("out.csv")), home + QStringLiteral("/out.csv"));
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Documents")));
    EXPECT_EQ(mk::SystemDesktop::startPath(QStringLiteral("out.csv")), home + QStringLiteral("/Documents/out.csv"));
    // With no file name the result is the folder itself, without a trailing slash.
    EXPECT_EQ(mk::SystemDesktop::startPath(QString()), home + QStringLiteral("/Documents"));
    // A caller that names a folder keeps it.
    EXPECT_EQ(mk::SystemDesktop::startPath(QStringLiteral("/tmp/elsewhere/out.csv")),
              QStringLiteral("/tmp/elsewhere/out.csv"));
}

// A web page goes through xdg-open; when it finds no browser (it exits with
// an error, as under a bare X server), the caller hears of it.
TEST(SystemDesktop, AWatchedOpeningReportsAnOpenerThatFailed)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString record = bin.filePath(QStringLiteral("opened"));
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes its first argument to the record file and exits with the code in
    // MK_TEST_OPENER_EXIT, or 0 if that is unset. QString::arg fills only the %1, so the shell's
    // '%s' passes through untouched.
    opener.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" >\"%1\"\nexit \"${MK_TEST_OPENER_EXIT:-0}\"\n")
                     .arg(record)
                     .toUtf8());
    // Linux refuses to execute a file that is still open for writing, so it must be closed before
    // the first launch.
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // First in PATH, so this script is found ahead of an installed xdg-open.
    qputenv("PATH", bin.path().toUtf8() + ':' + path);

    struct Case {
        const char* exitCode;
        bool failed;
    };
    for (const Case& c : {Case{"0", false}, Case{"3", true}}) {
        qputenv("MK_TEST_OPENER_EXIT", c.exitCode);
        // Without this the second round would find the first round's record and stop waiting too
        // early.
        QFile::remove(record);
        mk::SystemDesktop desktop(mk::SystemDesktop::WebOpener::xdgOpen);
        int failures = 0;
        // The %20 shows whether the address reaches the opener still encoded; the record is
        // compared with toEncoded() below.
        const QUrl page(QStringLiteral("https://example.com/authorize?state=a%20b"));
        EXPECT_TRUE(desktop.openUrlWatched(page, [&] { ++failures; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 5000)) << c.exitCode;
        // A failure is waited for until it is reported. Its absence can only be given time, so the
        // good exit waits 200 ms with events running, in which a wrong report could still arrive.
        if (c.failed)
            EXPECT_TRUE(QTest::qWaitFor([&] { return failures == 1; }, 5000));
        else
            QTest::qWait(200);
        EXPECT_EQ(failures, c.failed ? 1 : 0) << "exit " << c.exitCode;
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), page.toEncoded());
    }
    qputenv("PATH", path);
    qunsetenv("MK_TEST_OPENER_EXIT");
}
