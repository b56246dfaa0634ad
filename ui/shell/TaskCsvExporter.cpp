#include "ui/shell/TaskCsvExporter.h"

#include "diagnostics/Analytics.h"
#include "models/DateFormatting.h"
#include "models/TaskCSV.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "ui/components/AlertPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace mk {

TaskCsvExporter::TaskCsvExporter(Desktop& desktop, AlertPresenter& alerts, const Clock& clock, Track track)
    : m_desktop(desktop),
      m_alerts(alerts),
      m_clock(clock),
      m_track(track ? std::move(track) : Track([](const QString& e, const QVariantMap& p) { Analytics::track(e, p); }))
{
}

QString TaskCsvExporter::suggestedFileName(Timestamp now)
{
    return QStringLiteral("Marrowick_Export_") + DateFormatting::isoDate().format(now) + QStringLiteral(".csv");
}

void TaskCsvExporter::runWith(const QList<MKTask>& tasks, const QList<Project>& projects, QWidget* parent)
{
    SaveFileRequest request;
    request.title = QCoreApplication::translate("TaskCsvExporter", "Export Tasks");
    request.suggestedName = suggestedFileName(m_clock.now());
    request.nameFilters = {QCoreApplication::translate("TaskCsvExporter", "CSV files (*.csv)")};
    request.defaultSuffix = QStringLiteral("csv");
    request.parent = parent;
    std::optional<QString> path = m_desktop.chooseSaveFile(request);
    if (!path || path->isEmpty())
        return;
    // Not every dialog honours the default suffix (portal dialogs may not);
    // a name typed without an extension still becomes a .csv file.
    if (QFileInfo(*path).suffix().isEmpty())
        *path += path->endsWith(QLatin1Char('.')) ? QStringLiteral("csv") : QStringLiteral(".csv");

    // QSaveFile writes beside the target and renames over it only when
    // everything was written, so a failure leaves an existing file intact.
    QSaveFile file(*path);
    const QByteArray bytes = TaskCSV::export_(tasks, projects).toUtf8();
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        m_alerts.showAlert(
            {QCoreApplication::translate("TaskCsvExporter", "Couldn't export tasks"), file.errorString(), parent});
        return;
    }
    m_track(QStringLiteral("tasks_exported"),
            {{QStringLiteral("platform"), QStringLiteral("mac")}, {QStringLiteral("format"), QStringLiteral("csv")}});
    // The dialog closes without a trace; say where the file went.
    m_alerts.showAlert({QCoreApplication::translate("TaskCsvExporter", "Tasks exported"),
                        QCoreApplication::translate("TaskCsvExporter", "Saved to %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(*path).absoluteFilePath())),
                        parent, AlertRequest::Kind::information});
}

} // namespace mk
