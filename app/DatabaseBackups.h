#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/docdb/FileBackup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace mk {

// The last good copies of the task database, in the data folder's
// "backups" folder (owner-only), one a day, the newest few kept: a
// database found damaged costs at most the day since the newest copy.
//
// Invariants: a copy is kept only once it has passed the check the
// database itself gets at open; copies are ordered by the sequence number
// each takes when made, never by a clock's date, so a clock put right or a
// new time zone never makes a fresh copy look older than a stale one; a
// copy goes to make room only after a newer one has been kept whole; what a
// restore is offered is the newest copy that passes the same check now; a
// copy of a file known to hold a document that cannot be read is kept beside
// the good ones, never in place of one, and never counts as a good one;
// copies that hold fewer than half the documents of the fullest good copy
// never push that one out (a database emptied or swapped for another by
// mistake would otherwise, within a few days, leave only copies of the
// mistake); a restore cut short before its copy was in place is finished
// before anything could take the missing file for a new one.
class DatabaseBackups {
public:
    static constexpr int kGenerations = 3;
    // Days with copies failing before the user is told.
    static constexpr int kFailingDaysTold = 3;

    // What the database held as far as the app knew when it was copied.
    enum class Holds { readable, unreadable };

    struct Copy {
        QString file;
        // When it was made (UTC), as recorded with it.
        QDateTime made;
        // Made while a stored document could not be read.
        Holds holds = Holds::readable;
    };

    explicit DatabaseBackups(QString dataFolder);

    QString folder() const;
    // Copies the database file unless a copy made on `now`'s day exists
    // already; `refresh` replaces that copy (at quit). Older copies beyond
    // the few kept go, but only once the new one is complete: a copy that
    // stops or fails midway leaves every earlier one as it was. A failure
    // other than a stop is recorded for its day. A copy that `holds`
    // unreadable documents replaces only such a copy; the good ones stay.
    docdb::Status keep(const QDateTime& now, bool refresh, const docdb::FileBackupOptions& options = {},
                       Holds holds = Holds::readable);
    // Every copy, newest first.
    QList<Copy> copies() const;
    std::optional<Copy> newest() const;
    // The newest good copy that passes the check the database gets at open;
    // a copy made while a document could not be read only when no good one
    // passes.
    std::optional<Copy> newestWhole() const;
    // Puts the damaged database (with its log files) aside under a name of
    // its own, as it is, and the copy in its place, once the copy has passed
    // the check. Returns where the damaged file now is.
    docdb::Result<QString> restore(const Copy& copy, const QDateTime& now) const;
    // Finishes a restore cut short after the damaged file was put aside and
    // before the checked copy was in its place: with no database file, a
    // staged copy that passes the check now goes in place (any log still
    // beside the missing file goes with the damaged one it belongs to).
    // True when it did.
    bool finishCutRestore(const QDateTime& now) const;
    // The copy a restore stages before putting it in place.
    QString restoringFile() const;

    // After a failed copy: on how many days copies have failed since the
    // last one was kept; when that record could not be written (a full
    // disk), the days since the newest copy, today included.
    int daysFailing(const QDateTime& now) const;
    // True once for a run of failing days: the user is told of it once (or
    // once a session, where the record cannot be written).
    bool claimFailureNotice() const;

private:
    QString databaseFile() const;
    QString failureRecord() const;
    // Where a copy is written until it is whole and named (its unfinished
    // file beside it, see FileBackup.h).
    QString stagingFile() const;
    QStringList failureLines() const;
    void appendFailureLine(const QString& line) const;
    void recordFailure(const QDateTime& now) const;

    QString m_dataFolder;
};

} // namespace mk
