#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "platform/Timestamp.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace mk {

class AlertPresenter;
class Clock;
class Desktop;

// The "Export Tasks…" command: asks where to save, writes the CSV of all
// tasks atomically and reports the export. Runs on the GUI thread.
class TaskCsvExporter {
public:
    using Track = std::function<void(const QString& event, const QVariantMap& properties)>;

    // `track` defaults to Analytics::track.
    TaskCsvExporter(Desktop& desktop, AlertPresenter& alerts, const Clock& clock, Track track = {});

    // The tasks to write (the store's own and shared ones), with the
    // projects that name them.
    void runWith(const QList<MKTask>& tasks, const QList<Project>& projects, QWidget* parent = nullptr);

    // "Marrowick_Export_" + the day of `now` as yyyy-MM-dd + ".csv".
    static QString suggestedFileName(Timestamp now);

private:
    Desktop& m_desktop;
    AlertPresenter& m_alerts;
    const Clock& m_clock;
    Track m_track;
};

} // namespace mk
