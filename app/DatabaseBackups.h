#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/docdb/FileBackup.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace mk {

// The last good copies of the task database, in the data folder's
// "backups" folder (owner-only), one a day, the newest few kept: a
// database found damaged costs at most the day since the newest copy.
class DatabaseBackups {
public:
    static constexpr int kGenerations = 3;

    struct Copy {
        QString file;
        QDate day;
    };

    explicit DatabaseBackups(QString dataFolder);

    QString folder() const;
    // Copies the database file unless today's copy exists already;
    // `refresh` replaces today's copy (at quit). Older copies beyond the few
    // kept go, but only once the new one is complete: a copy that stops or
    // fails midway leaves every earlier one as it was.
    docdb::Status keep(QDate today, bool refresh, const docdb::FileBackupOptions& options = {});
    // The newest copy, if any.
    std::optional<Copy> newest() const;
    // Puts the damaged database (with its log files) aside under a name of
    // its own, as it is, and the copy in its place. Returns where the
    // damaged file now is.
    docdb::Result<QString> restore(const Copy& copy, const QDateTime& now) const;

private:
    QString databaseFile() const;

    QString m_dataFolder;
};

} // namespace mk
