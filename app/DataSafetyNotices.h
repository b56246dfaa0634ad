#pragma once

#include "app/DatabaseBackups.h"
#include "ui/components/AlertPresenter.h"

#include <QString>
#include <optional>

namespace mk {

// What the user is told, once, when the app finds its own safety nets
// failing: days of copies that could not be made, or a log of recent
// changes found damaged and kept aside. Each says what happened on this
// machine, what it means for the user's tasks and what to do.
namespace dataSafetyNotices {

// Copies have failed on `days` days; `newest` is the last copy kept, if any.
AlertRequest copiesFailing(const QString& dataFolder, int days, const std::optional<DatabaseBackups::Copy>& newest,
                           QWidget* parent);

// The day's copy did not pass the check: the task file it was made from is
// damaged.
AlertRequest damagedWhileCopying(const QString& databaseFile, QWidget* parent);

// The log of the latest changes was damaged; the file and the log as they
// were are kept under `aside`.
// `unread` saved changes came after the damage and are not in the app.
AlertRequest damagedLog(const QString& aside, qint64 unread, QWidget* parent);

// The settings file `file` could not be read, so the settings started
// afresh; the file is kept beside it.
AlertRequest settingsReset(const QString& file, QWidget* parent);

// The sign-in records at `file` were missing and were started afresh,
// while the tasks hold earlier accounts.
AlertRequest signInRecordsLost(const QString& file, QWidget* parent);

} // namespace dataSafetyNotices

} // namespace mk
