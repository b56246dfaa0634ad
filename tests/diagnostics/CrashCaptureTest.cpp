/*
 * Checks what a dying process leaves in its log. A fatal signal would end the test runner as well,
 * so a helper program is started with a word that says how it should fail, and the test then reads
 * the single day file it wrote. Formatting of an exception message needs no crash and is checked
 * directly.
 */
#include "diagnostics/CrashCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using mk::CrashCapture;

namespace {

TEST(CrashCapture, FormatsAnUncaughtExceptionWithItsFrames)
{
    EXPECT_EQ(CrashCapture::uncaughtExceptionMessage("std::runtime_error", "boom", {"frame one", "frame two"}),
              QStringLiteral("uncaught exception name=std::runtime_error reason=boom\n  frame one\n  frame two"));
}

class CrashCaptureChild : public mk::test::TempDirTest {
protected:
    // Runs the helper with the logs going into this test's folder and
    // returns the day file's text.
    QString runHelper(const QString& how, QProcess::ExitStatus expectedStatus)
    {
        QProcess child;
        child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        child.start(QStringLiteral(MK_CRASH_HELPER), {how});
        EXPECT_TRUE(child.waitForFinished(20'000));
        // A crash exit means that a signal ended the helper, so logging the crash must not turn it
        // into an ordinary exit.
        EXPECT_EQ(child.exitStatus(), expectedStatus) << child.readAllStandardError().toStdString();
        const QDir logs(stateHome() + QStringLiteral("/Marrowick/logs"));
        const QStringList files = logs.entryList({QStringLiteral("marrowick-*.log")}, QDir::Files);
        EXPECT_EQ(files.size(), 1);
        // ASSERT macros cannot be used in a function that returns a value, so the failed check
        // above does not stop here; this return keeps first() off an empty list.
        if (files.isEmpty())
            return {};
        QFile file(logs.filePath(files.first()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
};

TEST_F(CrashCaptureChild, ASegfaultLeavesItsLineAndStackInTheLog)
{
    const QString log = runHelper(QStringLiteral("segv"), QProcess::CrashExit);
    const qsizetype before = log.indexOf(QStringLiteral("test: about to crash"));
    // The leading line feed requires the crash entry to start a line of its own, and the indented
    // text after it requires at least one stack frame.
    const auto crash =
        QRegularExpression(
            QStringLiteral(
                R"(\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ERR t\d+ CrashCapture: fatal signal 11 \(Segmentation fault\)\n  \S)"))
            .match(log);
    ASSERT_TRUE(crash.hasMatch()) << log.toStdString();
    // indexOf() gives -1 for missing text, which would pass the order check below by itself.
    EXPECT_GE(before, 0);
    EXPECT_LT(before, crash.capturedStart());
}

TEST_F(CrashCaptureChild, ACrashBeforeTheLogStartsStillLeavesItsLine)
{
    const QString log = runHelper(QStringLiteral("early-segv"), QProcess::CrashExit);
    EXPECT_TRUE(log.contains(QStringLiteral(" ERR t")) &&
                log.contains(QStringLiteral("CrashCapture: fatal signal 11 (Segmentation fault)\n  ")))
        << log.toStdString();
    // The ordinary line is absent because the log had not started, yet the crash line was written.
    EXPECT_FALSE(log.contains(QStringLiteral("about to crash")));
}

TEST_F(CrashCaptureChild, AnUncaughtExceptionIsLoggedBeforeTheAbort)
{
    const QString log = runHelper(QStringLiteral("throw"), QProcess::CrashExit);
    // The message passes redaction like any other: "d::r" reads as an IPv6
    // address to it.
    const qsizetype uncaught = log.indexOf(
        QStringLiteral("CrashCapture: uncaught exception name=st<ipv6_redacted>runtime_error reason=boom\n  "));
    // An uncaught exception ends in abort(), so signal 6 is logged as well, after the message that
    // names the cause.
    const qsizetype abort = log.indexOf(QStringLiteral("CrashCapture: fatal signal 6 (Aborted)"));
    EXPECT_GE(uncaught, 0) << log.toStdString();
    EXPECT_GT(abort, uncaught);
}

TEST_F(CrashCaptureChild, AClosedPipeIsNotACrash)
{
    // By default, writing to a pipe with no reader kills a process with SIGPIPE; here the helper
    // must live on, log a further line and exit normally.
    const QString log = runHelper(QStringLiteral("pipe"), QProcess::NormalExit);
    EXPECT_TRUE(log.contains(QStringLiteral("survived a closed pipe"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("fatal signal")));
}

} // namespace
