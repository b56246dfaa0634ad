/*
 * Follows log entries from the call that adds them to the places they end up: a ring in memory, a
 * day file named by UTC date and, for warnings and errors, a telemetry callback. A writer thread
 * works behind the callers, so the ring can be read at once but a file only after flushSync(),
 * which fileLines() calls itself. Time comes from a fake clock, which makes timestamps, pruning,
 * day changes and the end of verbose mode exact. Calling makeLog() again acts as a new launch over
 * the same folder and settings.
 */
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "support/TempDir.h"
#include "testkit/platform/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using mk::CorvaneLogLevel;
using mk::DiagnosticLog;
using Level = mk::DiagnosticLog::Level;

namespace {

// Copies of one telemetry callback's arguments, kept so that they can be checked after the call
// has returned.
struct TelemetryCall {
    CorvaneLogLevel level;
    QString event;
    std::map<QString, QString> fields;
};

class DiagnosticLogTest : public mk::test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // As left by an earlier launch's bootstrap.
        QDir().mkpath(logDir());
        makeLog();
    }

    // Replaces the log with a new one on the same clock, settings and folder. Nothing is written
    // to settings or disk to prepare it, so what an earlier log left there is what the new one
    // finds.
    void makeLog(bool groupReadable = false)
    {
        // Destroys the old log first. The assignment below would otherwise build the new one while
        // the old one still had its files open.
        log.reset();
        DiagnosticLog::Services services;
        services.clock = &clock;
        services.settings = &settings;
        services.systemLog = false;
        services.groupReadable = groupReadable;
        services.telemetry = [this](CorvaneLogLevel level, const QString& event, const std::map<QString, QString>& f) {
            telemetry.push_back({level, event, f});
        };
        log = std::make_unique<DiagnosticLog>(QStringLiteral("Marrowick"), QStringLiteral("marrowick"), services);
    }

    QString logDir() const { return stateHome() + QStringLiteral("/Marrowick/logs"); }

    // Waits up to 5 s for pending entries, then returns the file's lines. A file that cannot be
    // opened gives an empty list.
    QStringList fileLines(const QString& name)
    {
        log->flushSync(5.0);
        QFile file(logDir() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Text that ends in a line feed splits into one extra empty piece: "a\nb\n" gives three
        // pieces for two lines.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Makes a file of the given size, dated on the fake clock's scale instead of the real one. An
    // age of 8 days gives 2025-12-23T23:59Z: eight days before the start of 2026, less one minute.
    void writeFile(const QString& name, qint64 size, int ageDays = 0)
    {
        QDir().mkpath(logDir());
        QFile file(logDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        const QDateTime when = clock.now().toDateTime().addDays(-ageDays).addSecs(-60);
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    // A message whose info line, with its line feed, is exactly `bytes` long.
    QString messageForLineOfBytes(int bytes)
    {
        // The thread id is part of the line and its length varies between runs, so the padding is
        // worked out from the real prefix.
        const QString prefix = QStringLiteral("2026-01-01T00:00:00.000Z INF t%1 c: ").arg(::gettid());
        QString msg;
        // The 1 is the line feed. With a five-digit thread id the prefix is 39 characters, so a
        // 60-byte line gets a message of 20. The text is plain ASCII, so characters and bytes
        // agree. If the prefix alone is too long the message is empty and the line exceeds the
        // wanted size.
        while (prefix.size() + msg.size() + 1 < bytes)
            msg += (msg.size() % 2) ? QLatin1Char(' ') : QLatin1Char('x');
        return msg;
    }

    mk::FakeClock clock; // 2026-01-01T00:00:00Z
    mk::Settings settings;
    // Filled by the log's callback; the tests that read it go through fileLines() first, so
    // pending entries have been handled by then.
    std::vector<TelemetryCall> telemetry;
    // Declared last and so destroyed first, while the clock, the settings and the vector used by
    // its callback still exist.
    std::unique_ptr<DiagnosticLog> log;
};

TEST(DiagnosticLogLevel, RawValuesRoundTrip)
{
    for (Level level : {Level::Debug, Level::Info, Level::Warn, Level::Error})
        EXPECT_EQ(DiagnosticLog::levelFromRawValue(DiagnosticLog::rawValue(level)), level);
    // A level has two spellings: the three-letter code used in file lines and the word used in
    // ring entries. Parsing takes the code, so "WARN" gives no level.
    EXPECT_EQ(DiagnosticLog::rawValue(Level::Warn), QStringLiteral("WRN"));
    EXPECT_EQ(DiagnosticLog::levelText(Level::Warn), QStringLiteral("warn"));
    EXPECT_FALSE(DiagnosticLog::levelFromRawValue(u"WARN").has_value());
}

TEST_F(DiagnosticLogTest, WritesRedactedEntriesToRingFileAndTelemetry)
{
    // Below the default level, so it reaches none of the outputs and the ring holds two entries,
    // not three.
    log->add(Level::Debug, "sync", "hidden");
    log->add(Level::Info, "sync", "listener attached for bob@example.com");
    log->add(Level::Warn, "sync", "task_write_failed token=abc", mk::LoggedError{"mk::WriteError", "user a@b.io gone"});

    const auto ring = log->ringSnapshotNewest(10);
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0].ts, QStringLiteral("2026-01-01T00:00:00.000Z"));
    EXPECT_EQ(ring[0].level, QStringLiteral("info"));
    EXPECT_EQ(ring[0].msg, QStringLiteral("listener attached for <redacted>"));
    // The ring keeps the error in fields of its own, while the file line adds its message in
    // brackets. Both forms are redacted.
    EXPECT_EQ(ring[1].exceptionType, QStringLiteral("mk::WriteError"));
    EXPECT_EQ(ring[1].exceptionMessage, QStringLiteral("user <redacted> gone"));

    const QStringList lines = fileLines(QStringLiteral("marrowick-2026-01-01.log"));
    ASSERT_EQ(lines.size(), 2);
    // Redaction also rewrites the separator, so token=abc ends up as token:<redacted>.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                R"(^2026-01-01T00:00:00\.000Z WRN t\d+ sync: task_write_failed token:<redacted> \(user <redacted> gone\)$)"))
            .match(lines[1])
            .hasMatch())
        << lines[1].toStdString();

    // Only the warning reaches telemetry, without the error suffix.
    ASSERT_EQ(telemetry.size(), 1u);
    EXPECT_EQ(telemetry[0].level, CorvaneLogLevel::Warning);
    EXPECT_EQ(telemetry[0].event, QStringLiteral("task_write_failed token:<redacted>"));
    EXPECT_EQ(telemetry[0].fields, (std::map<QString, QString>{{"category", "sync"}}));
}

// A process's own text (the address a service listens on) is shown as it is,
// wherever it stands in the line and however often; everything else in the
// line is redacted as ever, and the same text logged plainly is redacted.
TEST_F(DiagnosticLogTest, TheTextALineShowsStaysInClearAndTheRestIsRedacted)
{
    // One line to log: the message, the part of it that may stay readable, and the text expected
    // in both ring and file.
    struct Case {
        QString message;
        QString shown;
        QString expected;
    };
    const Case cases[] = {
        {"listening on http://127.0.0.1:8443", "http://127.0.0.1:8443", "listening on http://127.0.0.1:8443"},
        {"https://[::1]:9000 taken by bob@example.com", "https://[::1]:9000", "https://[::1]:9000 taken by <redacted>"},
        {"10.0.0.1:80 and 10.0.0.1:80 from 192.168.1.7", "10.0.0.1:80",
         "10.0.0.1:80 and 10.0.0.1:80 from <ipv4_redacted>"},
        {"nothing shown for 192.168.1.7", "", "nothing shown for <ipv4_redacted>"},
    };
    for (const Case& c : cases)
        log->addShowing(Level::Info, "mk.server", c.message, c.shown);
    // Logs the first case's message again without naming a shown part. Now the address is masked
    // and just the port stays, so an exemption holds for its own line and is not remembered.
    log->add(Level::Info, "mk.server", "listening on http://127.0.0.1:8443");

    const auto ring = log->ringSnapshotNewest(10);
    const QStringList lines = fileLines(QStringLiteral("marrowick-2026-01-01.log"));
    // One more than the table, for the plain line added after the loop.
    ASSERT_EQ(ring.size(), std::size(cases) + 1);
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases) + 1));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message.toStdString());
        EXPECT_EQ(ring[i].msg, cases[i].expected);
        EXPECT_TRUE(lines[qsizetype(i)].endsWith(QStringLiteral("mk.server: ") + cases[i].expected))
            << lines[qsizetype(i)].toStdString();
    }
    EXPECT_EQ(ring.back().msg, QStringLiteral("listening on http://<ipv4_redacted>:8443"));
}

TEST_F(DiagnosticLogTest, AnErrorWithAnEmptyDescriptionGivesAnEmptySuffix)
{
    log->add(Level::Error, "store", "boom", mk::LoggedError{"mk::Oops", ""});
    const auto entry = log->ringSnapshotNewest(1).at(0);
    // The description is present but empty. JSON leaves the key out, while the file line still
    // gets its brackets, with nothing between them.
    EXPECT_EQ(entry.exceptionMessage, QString());
    const auto json = entry.jsonObject();
    EXPECT_EQ(json["exception_type"], "mk::Oops");
    EXPECT_FALSE(json.contains("exception_message"));
    EXPECT_TRUE(fileLines(QStringLiteral("marrowick-2026-01-01.log")).at(0).endsWith(QStringLiteral("store: boom ()")));
    EXPECT_EQ(telemetry.at(0).level, CorvaneLogLevel::Error);
}

TEST_F(DiagnosticLogTest, RingKeepsTheNewestTwoHundred)
{
    // One entry more than the ring holds, so entry 1 is pushed out and entries 2 to 201 remain.
    for (int i = 1; i <= 201; ++i)
        log->add(Level::Info, "c", QStringLiteral("entry %1").arg(i));
    const auto all = log->ringSnapshotNewest(1000);
    ASSERT_EQ(all.size(), 200u);
    EXPECT_EQ(all.front().msg, QStringLiteral("entry 2"));
    EXPECT_EQ(all.back().msg, QStringLiteral("entry 201"));

    // The newest three are chosen but returned oldest first: 199, 200, 201.
    const auto three = log->ringSnapshotNewest(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].msg, QStringLiteral("entry 199"));
    EXPECT_EQ(three[2].msg, QStringLiteral("entry 201"));
    // A count of zero or less gives an empty result instead of being taken as no limit.
    EXPECT_TRUE(log->ringSnapshotNewest(0).empty());
    EXPECT_TRUE(log->ringSnapshotNewest(-1).empty());
}

TEST_F(DiagnosticLogTest, BootstrapPrunesOnlyOldFilesOfItsPrefixAndWritesTheHeader)
{
    // Of the two files that match the prefix and the .log ending, the one aged 8 days goes and the
    // one aged 6 days stays. The other two are far older but do not match, so they must survive.
    writeFile(QStringLiteral("marrowick-2025-12-20.log"), 10, 8);
    writeFile(QStringLiteral("marrowick-2025-12-27.log"), 10, 6);
    writeFile(QStringLiteral("marrowick.txt"), 10, 30);
    writeFile(QStringLiteral("other-2025-01-01.log"), 10, 300);

    log->bootstrap(QStringLiteral("2.4.1"), QStringLiteral("311"));
    // Reading the file first flushes the log, so today's file exists by the time the folder is
    // listed.
    const QStringList lines = fileLines(QStringLiteral("marrowick-2026-01-01.log"));

    const QStringList left = QDir(logDir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{"marrowick-2025-12-27.log", "marrowick-2026-01-01.log", "marrowick.txt",
                                 "other-2025-01-01.log"}));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^===== marrowick launched v2\.4\.1 \(311\) pid=\d+ os=.+ =====$)"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    // The launch header goes to the file alone and takes no place in the ring.
    EXPECT_TRUE(log->ringSnapshotNewest(5).empty());
}

// The day files' names tell when the app was used: the state folder and
// its logs are the owner's alone, whether made now or left open before.
TEST_F(DiagnosticLogTest, TheStateFolderAndItsLogsAreOwnerOnlyEvenWhenMadeOpenBefore)
{
    const QString app = stateHome() + QStringLiteral("/Marrowick");
    // The first round tightens folders that exist with mode 0755; the second has to create them
    // with the right mode.
    for (bool existedOpen : {true, false}) {
        SCOPED_TRACE(existedOpen ? "left open by an earlier version" : "made now");
        QDir(app).removeRecursively();
        if (existedOpen) {
            ASSERT_TRUE(QDir().mkpath(logDir()));
            // mkpath() leaves the mode to the process's umask, so chmod sets the exact starting
            // bits.
            ASSERT_EQ(::chmod(QFile::encodeName(app).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(logDir()).constData(), 0755), 0);
        }
        makeLog();
        log->bootstrap(QStringLiteral("2.4.1"), QStringLiteral("311"));
        log->flushSync(5.0);
        for (const QString& folder : {app, logDir()}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
            // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a
            // stray one of those would fail the check too.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder.toStdString();
        }
    }
}

// A service's logs are its operators' to read: folders 0750, day files 0640,
// never open to others, whether made now, found owner-only or found open
// (also past a roll-over); an app's stay its user's alone.
TEST_F(DiagnosticLogTest, AServicesLogsAreGroupReadableAndAnAppsOwnerOnly)
{
    const QString app = stateHome() + QStringLiteral("/Marrowick");
    // Returns the permission bits of a path. ASSERT cannot be used in a lambda that returns a
    // value, so a failed stat is recorded and the zeroed struct gives mode 0.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    for (bool groupReadable : {true, false}) {
        // Mode 0 means that nothing is there beforehand; the other two are modes an earlier run
        // may have left.
        for (mode_t found : {mode_t(0), mode_t(0700), mode_t(0755)}) {
            // The mode is printed in decimal: 448 is 0700 and 493 is 0755.
            SCOPED_TRACE(std::string(groupReadable ? "a service's" : "an app's") + ", found " + std::to_string(found));
            QDir(app).removeRecursively();
            if (found != 0) {
                ASSERT_TRUE(QDir().mkpath(logDir()));
                ASSERT_EQ(::chmod(QFile::encodeName(app).constData(), found), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(logDir()).constData(), found), 0);
                QFile left(logDir() + QStringLiteral("/marrowick-2026-01-01.log"));
                ASSERT_TRUE(left.open(QIODevice::WriteOnly));
                left.close();
                // Takes the execute bits off for the file: 0700 becomes 0600 and 0755 becomes
                // 0644.
                ASSERT_EQ(::chmod(QFile::encodeName(left.fileName()).constData(), found & 0666), 0);
            }
            makeLog(groupReadable);
            log->bootstrap(QStringLiteral("2.4.1"), QStringLiteral("311"));
            log->add(Level::Info, "c", "one");
            // Two messages of 5,242,880 characters add up to the 10 MiB limit by themselves. With
            // the header, the short line and their own prefixes the second no longer fits, so it
            // opens the .1 file, whose mode is checked as well.
            log->add(Level::Info, "c", QString(int(10'485'760 / 2), QLatin1Char('x')));
            log->add(Level::Info, "c", QString(int(10'485'760 / 2), QLatin1Char('y')));
            log->flushSync(5.0);
            for (const QString& folder : {app, logDir()})
                EXPECT_EQ(modeOf(folder), groupReadable ? 0750u : 0700u) << folder.toStdString();
            for (const QString& file :
                 {QStringLiteral("marrowick-2026-01-01.log"), QStringLiteral("marrowick-2026-01-01.1.log")}) {
                ASSERT_TRUE(QFile::exists(logDir() + QLatin1Char('/') + file)) << file.toStdString();
                const mode_t mode = modeOf(logDir() + QLatin1Char('/') + file);
                if (groupReadable) {
                    // The mode has to match exactly, so a file found at 0600 is opened to the
                    // group and one found at 0644 is closed to others.
                    EXPECT_EQ(mode, 0640u) << file.toStdString();
                } else if (found != 0755) { // an app leaves a day file's mode as it found it
                    // Checks just the group and other bits; the owner's bits are left open.
                    EXPECT_EQ(mode & 077, 0u) << file.toStdString();
                }
            }
        }
    }
}

TEST_F(DiagnosticLogTest, RollsOverPastTenMebibytesAndRestartsEachUtcDay)
{
    // Left by an earlier launch today.
    writeFile(QStringLiteral("marrowick-2026-01-01.log"), 10'485'700);

    // 10,485,700 bytes already there plus 60 make 10,485,760, exactly 10 MiB. A line that just
    // reaches the limit still goes into the same file, and the size found at opening counts
    // towards it.
    log->add(Level::Info, "c", messageForLineOfBytes(60));
    log->flushSync(5.0);
    EXPECT_EQ(QFileInfo(logDir() + QStringLiteral("/marrowick-2026-01-01.log")).size(), 10'485'760);

    // Any further line would pass the limit, so this one starts the .1 file and the full file
    // keeps its size.
    log->add(Level::Info, "c", messageForLineOfBytes(100));
    EXPECT_EQ(fileLines(QStringLiteral("marrowick-2026-01-01.1.log")).size(), 1);
    EXPECT_EQ(QFileInfo(logDir() + QStringLiteral("/marrowick-2026-01-01.log")).size(), 10'485'760);

    // A whole day later the date in the name changes and numbering starts again with the plain
    // name. The previous day's .1 file gets nothing more.
    clock.advanceSeconds(86'400);
    log->add(Level::Info, "c", "next day");
    EXPECT_EQ(fileLines(QStringLiteral("marrowick-2026-01-02.log")).size(), 1);
    EXPECT_EQ(fileLines(QStringLiteral("marrowick-2026-01-01.1.log")).size(), 1);
}

TEST_F(DiagnosticLogTest, VerboseModeLastsLessThanADay)
{
    log->setVerbose(true);
    // The start time is stored in settings as seconds on the log's own clock, and the limit is
    // measured from it.
    EXPECT_EQ(settings.doubleValue(DiagnosticLog::kVerboseEnabledAtKey), clock.now().toSeconds());
    log->add(Level::Debug, "c", "seen");
    log->flushSync(5.0); // the writer reads the clock too
    // One second short of 24 hours verbose mode is still on, and asking for a revert must change
    // nothing.
    clock.advanceSeconds(86'399);
    EXPECT_TRUE(log->isVerboseActive());
    log->revertVerboseIfExpired();
    EXPECT_TRUE(log->isVerboseActive());

    // At exactly 86,400 s the mode is over, so the debug entry that follows is dropped and the
    // stored start time is removed.
    clock.advanceSeconds(1);
    log->add(Level::Debug, "c", "not seen");
    EXPECT_FALSE(log->isVerboseActive());
    EXPECT_FALSE(settings.contains(DiagnosticLog::kVerboseEnabledAtKey));

    const auto ring = log->ringSnapshotNewest(10);
    // The notice about the revert is written to the file but not to the ring, which still holds
    // just the earlier debug entry.
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].msg, QStringLiteral("seen"));
    // The clock started at midnight, so 24 hours later the notice lands in the next day's file.
    const QStringList lines = fileLines(QStringLiteral("marrowick-2026-01-02.log"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("2026-01-02T00:00:00.000Z INF t0 diagnostics: [DiagnosticLog] verbose mode "
                                       "auto-reverted after 24h time-box"));
}

TEST_F(DiagnosticLogTest, ManyThreadsLogAtOnceWithoutLosingLines)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 100; ++i)
                log->add(Level::Info, "c", QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    // The 800 entries overflow the ring, which keeps 200; the file must hold them all.
    EXPECT_EQ(log->ringSnapshotNewest(1000).size(), 200u);
    const QStringList lines = fileLines(QStringLiteral("marrowick-2026-01-01.log"));
    EXPECT_EQ(lines.size(), 800);
    // Each thread's lines keep their order.
    std::map<QString, int> next;
    for (const QString& line : lines) {
        const QStringList words = line.split(QLatin1Char(' '));
        const QString thread = words.at(words.size() - 3);
        // A thread not seen before starts at 0 in the map. Requiring the next number each time
        // catches lost, doubled and swapped lines, while lines of different threads may mix
        // freely.
        EXPECT_EQ(words.last().toInt(), next[thread]++);
    }
}

TEST_F(DiagnosticLogTest, EveryLaunchStartsAtInfo)
{
    log->setVerbose(true);
    // The same settings still hold the verbose start time, but the new log must not take the mode
    // over from it.
    makeLog();
    log->add(Level::Debug, "c", "dropped");
    EXPECT_TRUE(log->ringSnapshotNewest(1).empty());
    EXPECT_FALSE(log->isVerboseActive());
}

} // namespace

TEST_F(DiagnosticLogTest, RingAndFileKeepCallOrderAndNeverShowALineInClear)
{
    // The writer thread redacts behind the callers; a ring read that gets
    // ahead of it must still see only redacted texts.
    constexpr int kLines = 300;
    for (int i = 0; i < kLines; ++i) {
        // Odd lines carry an error with a token in it and even ones have none, so message and
        // error text are both put to the test.
        log->add(Level::Info, "sync", QStringLiteral("line %1 for bob@example.com").arg(i),
                 i % 2 ? std::optional(mk::LoggedError{"mk::E", "token=abc" + QString::number(i)}) : std::nullopt);
        // Reads without a flush on purpose, to get in ahead of the writer. Two entries cover the
        // line just added and the one before it, so from the second round on one of them has an
        // error.
        for (const auto& entry : log->ringSnapshotNewest(2)) {
            ASSERT_FALSE(entry.msg.contains(QStringLiteral("bob@"))) << entry.msg.toStdString();
            ASSERT_FALSE(entry.exceptionMessage.value_or(QString()).contains(QStringLiteral("abc")));
        }
    }
    const QStringList lines = fileLines(QStringLiteral("marrowick-2026-01-01.log"));
    ASSERT_EQ(lines.size(), kLines);
    const auto ring = log->ringSnapshotNewest(DiagnosticLog::kRingCapacity);
    ASSERT_EQ(ring.size(), size_t(DiagnosticLog::kRingCapacity));
    for (int i = 0; i < kLines; ++i) {
        const QString msg = QStringLiteral("line %1 for <redacted>").arg(i);
        EXPECT_TRUE(lines[i].contains(msg)) << lines[i].toStdString();
        if (i >= kLines - DiagnosticLog::kRingCapacity) {
            EXPECT_EQ(ring[size_t(i - (kLines - DiagnosticLog::kRingCapacity))].msg, msg);
        }
    }
}
