#pragma once

#include "app/DatabaseBackups.h"

#include <QCoreApplication>
#include <QDate>

namespace mk::bench {

// Runs the event loop until today's copy of the database is in the data
// folder's backups, for at most about ten minutes; whether it came.
inline bool waitForTodaysCopy(const QString& dataFolder)
{
    for (int turn = 0; turn < 60'000; ++turn) {
        const auto copy = DatabaseBackups(dataFolder).newest();
        if (copy && copy->made.toLocalTime().date() == QDate::currentDate())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

} // namespace mk::bench
