/*
 * Runs the CSV export from the save dialog to the written file, with the desktop, alerts, clock
 * and event tracking replaced by recorders. A test first sets the answer the save dialog will
 * give, then calls runWith on a new exporter, and finally compares the file on disk, the alerts
 * and the tracked events. The outcomes covered are success, a cancelled dialog and a write that
 * fails.
 */
#include "ui/shell/TaskCsvExporter.h"

#include "models/TaskCSV.h"
#include "platform/Clock.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/components/AlertPresenter.h"

#include "support/TempDir.h"
#include "support/TestTime.h"
#include "testkit/platform/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Warnings go to `shown`, news of success to `confirmed`.
struct RecordingAlerts final : AlertPresenter {
    // Success is kept as the whole request because a test reads its informative text too; for
    // warnings the message text is enough.
    void showAlert(const AlertRequest& request) override
    {
        if (request.kind == AlertRequest::Kind::information)
            confirmed.append(request);
        else
            shown.append(request.messageText);
    }
    QStringList shown;
    QList<AlertRequest> confirmed;
};

class TaskCsvExporterTest : public TempDirTest {
protected:
    // The exporter is a temporary that ends with the statement calling runWith. What the tests
    // check lives in the fixture's members, so it outlasts the exporter.
    TaskCsvExporter exporter()
    {
        return TaskCsvExporter(desktop, alerts, clock, [this](const QString& e, const QVariantMap& p) {
            events.append({e, p});
        });
    }

    // The times are fixed so that a task built twice from one title exports to the same bytes; the
    // extension test builds its expected text from a second copy.
    static MKTask task(const QString& title)
    {
        MKTask t;
        t.id = title;
        t.title = title;
        t.createdAt = utc(2025, 3, 5, 9, 30);
        t.updatedAt = t.createdAt;
        return t;
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // The marker keeps a file that can't be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    RecordingDesktop desktop;
    RecordingAlerts alerts;
    // The day set here is the one expected in the suggested file name.
    FakeClock clock{utc(2025, 3, 5, 23, 10)};
    QList<std::pair<QString, QVariantMap>> events;
};

TEST_F(TaskCsvExporterTest, AsksForAFileNamedAfterTodayAndWritesTheCsv)
{
    const QString target = path("out.csv");
    desktop.setSaveAnswer(target);
    const QList<MKTask> tasks{task("Milk"), task("Say \"hi\"")};
    exporter().runWith(tasks, {});

    ASSERT_EQ(desktop.saveRequests().size(), 1);
    EXPECT_EQ(desktop.saveRequests()[0].title, "Export Tasks");
    EXPECT_EQ(desktop.saveRequests()[0].suggestedName, "Marrowick_Export_2025-03-05.csv");
    EXPECT_EQ(desktop.saveRequests()[0].nameFilters, QStringList{"CSV files (*.csv)"});
    // The expected bytes come from TaskCSV itself, so this checks that its output reaches the disk
    // unchanged, quotes included, and not the CSV format as such.
    EXPECT_EQ(read(target), TaskCSV::export_(tasks, {}).toUtf8());
    EXPECT_TRUE(alerts.shown.isEmpty());
    // The user learns where the file went.
    ASSERT_EQ(alerts.confirmed.size(), 1);
    EXPECT_EQ(alerts.confirmed[0].messageText, QStringLiteral("Tasks exported"));
    EXPECT_EQ(alerts.confirmed[0].informativeText, QStringLiteral("Saved to ") + QDir::toNativeSeparators(target));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, "tasks_exported");
    EXPECT_EQ(events[0].second, (QVariantMap{{"platform", "mac"}, {"format", "csv"}}));
}

TEST_F(TaskCsvExporterTest, ANameWithoutExtensionGetsCsvAndOthersStayAsTyped)
{
    const struct {
        QString typed;
        QString written;
    } rows[] = {
        {QStringLiteral("tasks"), QStringLiteral("tasks.csv")},
        {QStringLiteral("tasks."), QStringLiteral("tasks.csv")},
        {QStringLiteral("tasks.csv"), QStringLiteral("tasks.csv")},
        {QStringLiteral("tasks.txt"), QStringLiteral("tasks.txt")},
    };
    for (const auto& row : rows) {
        // Three rows end in tasks.csv. Without the removal, a row that wrote nothing would pass on
        // the file left by the row before it.
        QFile::remove(path(row.written));
        desktop.setSaveAnswer(path(row.typed));
        exporter().runWith({task("Milk")}, {});
        EXPECT_EQ(read(path(row.written)), TaskCSV::export_({task("Milk")}, {}).toUtf8()) << row.typed.toStdString();
    }
    // Covers the first row: the bare name must not be created beside the completed one.
    EXPECT_FALSE(QFileInfo::exists(path("tasks")));
    EXPECT_EQ(desktop.saveRequests().last().defaultSuffix, QStringLiteral("csv"));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(TaskCsvExporterTest, ReplacesAnExistingFile)
{
    const QString target = path("out.csv");
    {
        // The inner scope closes the file, which flushes the old contents before the exporter
        // writes.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Being longer than the header, the old text would leave a tail behind if the file were
        // overwritten without being truncated.
        f.write("old contents that are longer than the new header line, much longer indeed............\n");
    }
    desktop.setSaveAnswer(target);
    exporter().runWith({}, {});
    EXPECT_EQ(read(target), QByteArray(TaskCSV::header.data()) + "\n");
}

TEST_F(TaskCsvExporterTest, CancelDoesNothing)
{
    // No answer stands for a cancelled dialog: the question was still asked once, but nothing
    // follows from it.
    desktop.setSaveAnswer(std::nullopt);
    exporter().runWith({task("Milk")}, {});
    EXPECT_EQ(desktop.saveRequests().size(), 1);
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_TRUE(alerts.confirmed.isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TaskCsvExporterTest, AFailedWriteAlertsAndSendsNoEvent)
{
    // A folder in the way, and a folder that does not exist.
    const QString folder = path("folder.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& target : {folder, path("missing/out.csv")}) {
        desktop.setSaveAnswer(target);
        exporter().runWith({task("Milk")}, {});
    }
    // The alerts gather over both targets, hence one message for each.
    EXPECT_EQ(alerts.shown, (QStringList{"Couldn't export tasks", "Couldn't export tasks"}));
    EXPECT_TRUE(alerts.confirmed.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    // The failed export must not have replaced the folder with a file.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

} // namespace
} // namespace mk::test
