#pragma once

#include "cloud/docdb/Error.h"

#include <QString>
#include <functional>
#include <stop_token>

namespace mk::docdb {

struct FileBackupOptions {
    // Pages copied per step; between steps nothing of the source is held
    // but the read snapshot, so its writers carry on.
    int pagesPerStep = 256;
    // Asked between steps: a stop leaves nothing behind.
    std::stop_token stop;
    // Called after each step; an error ends the copy as a failed write
    // would. Tests slow or break the copy here.
    std::function<Status(std::stop_token)> afterStep;
    // The source is a file nothing has open (a kept copy): it is read as it
    // is on the disk, and no log or index is made beside it.
    bool sourceAtRest = false;
};

// Copies the database file `source` to `target` through a read-only
// connection of its own, in steps, with the online-backup API. The copy is
// written under a name of its own beside `target`, checked, flushed to disk
// and only then renamed into place: a stop, a crash or a full disk midway
// leaves whatever `target` held before untouched. A copy that does not pass
// the check the database gets at open (FileCheck.h) is never kept: that
// failure is dataLoss, for the damage was in what was copied; a disk that
// takes no more is resourceExhausted.
Status backupFile(const QString& source, const QString& target, const FileBackupOptions& options = {});

// The name a copy to `target` is written under until it is complete.
QString partialBackupName(const QString& target);

} // namespace mk::docdb
