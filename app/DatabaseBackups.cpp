#include "app/DatabaseBackups.h"

#include "app/LocalBackend.h"
#include "cloud/docdb/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mk {

namespace {

const QString kTimeFormat = QStringLiteral("yyyyMMdd'T'HHmmss'Z'");
const QString kToldLine = QStringLiteral("told");
// A record of days, not a log.
constexpr qint64 kMaxRecordBytes = 16 * 1024;

// A copy and where it stands among the others: the sequence it took when
// made. Copies named by their day alone, as earlier versions kept them,
// come before every numbered one, in the order of their days.
struct Found {
    DatabaseBackups::Copy copy;
    qint64 sequence = 0;
    QDate legacyDay;
};

// A copy of a file holding unreadable documents carries it in its name, so
// earlier versions, which read only the plain names, never offer or prune it.
const QString kUnreadableMark = QStringLiteral("-unreadable");

QString copyName(qint64 sequence, const QDateTime& made, DatabaseBackups::Holds holds)
{
    return QStringLiteral("marrowick-%1-%2%3.docdb")
        .arg(sequence)
        .arg(made.toUTC().toString(kTimeFormat),
             holds == DatabaseBackups::Holds::unreadable ? kUnreadableMark : QString());
}

std::optional<Found> parse(const QDir& dir, const QString& name)
{
    static const QRegularExpression numbered(
        QStringLiteral("^marrowick-(\\d{1,15})-(\\d{8}T\\d{6}Z)(-unreadable)?\\.docdb$"));
    static const QRegularExpression dated(QStringLiteral("^marrowick-(\\d{4}-\\d{2}-\\d{2})\\.docdb$"));
    const QString file = dir.filePath(name);
    if (const auto m = numbered.match(name); m.hasMatch()) {
        QDateTime made = QDateTime::fromString(m.captured(2), kTimeFormat);
        made.setTimeZone(QTimeZone::utc());
        if (!made.isValid())
            return std::nullopt;
        const auto holds = m.captured(3).isEmpty() ? DatabaseBackups::Holds::readable
                                                   : DatabaseBackups::Holds::unreadable;
        return Found{{file, made, holds}, m.captured(1).toLongLong(), {}};
    }
    if (const auto m = dated.match(name); m.hasMatch()) {
        const QDate day = QDate::fromString(m.captured(1), Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        // Made that day; the file's own time says when, if it is that day.
        QDateTime made = QFileInfo(file).lastModified();
        if (!made.isValid() || made.date() != day)
            made = day.startOfDay();
        return Found{{file, made.toUTC()}, 0, day};
    }
    return std::nullopt;
}

// Newest first.
QList<Found> findAll(const QString& folder)
{
    const QDir dir(folder);
    QList<Found> found;
    for (const QString& name : dir.entryList(QDir::Files))
        if (auto f = parse(dir, name))
            found.append(*f);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.sequence != b.sequence)
            return a.sequence > b.sequence;
        return a.legacyDay > b.legacyDay;
    });
    return found;
}

qint64 documentsIn(const QString& file)
{
    const auto count = docdb::fileCheck::documentCount(file);
    return count.ok() ? *count : -1;
}

// The good copy about to go that must stay: the fullest of those going,
// when every good copy that stays (`made` among them) holds fewer than half
// as many documents. Counted only when a good copy is to go.
std::optional<qsizetype> fullestGoing(const QList<Found>& copies, const QList<bool>& goes, const QString& made)
{
    std::optional<qsizetype> fullest;
    qint64 most = 0;
    for (qsizetype i = 0; i < copies.size(); ++i)
        if (goes[i] && copies[i].copy.holds == DatabaseBackups::Holds::readable)
            if (const qint64 n = documentsIn(copies[i].copy.file); n > most) {
                most = n;
                fullest = i;
            }
    if (!fullest)
        return std::nullopt;
    qint64 kept = documentsIn(made);
    for (qsizetype i = 0; i < copies.size() && kept * 2 < most; ++i)
        if (!goes[i] && copies[i].copy.holds == DatabaseBackups::Holds::readable)
            kept = std::max(kept, documentsIn(copies[i].copy.file));
    if (kept * 2 >= most)
        return std::nullopt;
    return fullest;
}

bool sameLocalDay(const QDateTime& a, const QDateTime& b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

} // namespace

DatabaseBackups::DatabaseBackups(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

QString DatabaseBackups::folder() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("backups"));
}

QString DatabaseBackups::databaseFile() const
{
    return QDir(m_dataFolder).filePath(LocalBackend::databaseFileName);
}

QString DatabaseBackups::stagingFile() const
{
    return QDir(folder()).filePath(QStringLiteral("marrowick-next.docdb"));
}

QString DatabaseBackups::failureRecord() const
{
    return QDir(folder()).filePath(QStringLiteral("failed-days"));
}

docdb::Status DatabaseBackups::keep(const QDateTime& now, bool refresh, const docdb::FileBackupOptions& options,
                                    Holds holds)
{
    const QString where = folder();
    if (!QFileInfo::exists(where) && ::mkdir(QFile::encodeName(where).constData(), 0700) != 0)
        return docdb::Error::unavailable(QStringLiteral("Cannot make the folder \"%1\"").arg(where));
    QFile::setPermissions(where, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QList<Found> earlier = findAll(where);
    // The day's copy is the newest one if it was made on this day, by the
    // clock as it is now: after a clock put back, a copy "from the future"
    // is not today's, and a fresh one is made after it.
    const bool haveToday = !earlier.isEmpty() && sameLocalDay(earlier.first().copy.made, now);
    if (haveToday && !refresh)
        return std::nullopt;
    // What a copy killed midway (a crash, a power cut) left behind: only
    // one copy runs at a time, so none of these is still being written.
    for (const QString& name : QDir(where).entryList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden))
        QFile::remove(QDir(where).filePath(name));
    const qint64 sequence = earlier.isEmpty() ? 1 : earlier.first().sequence + 1;
    const QString target = QDir(where).filePath(copyName(sequence, now, holds));
    // Made under one name whatever the time, then named: a copy under way
    // is always the same file.
    const QString staged = stagingFile();
    if (auto failed = docdb::backupFile(databaseFile(), staged, options)) {
        if (failed->code != docdb::ErrorCode::aborted)
            recordFailure(now);
        return failed;
    }
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(staged);
        recordFailure(now);
        return docdb::Error::unavailable(QStringLiteral("Cannot name the copy \"%1\"").arg(target));
    }
    if (const int dir = ::open(QFile::encodeName(where).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    QFile::remove(failureRecord());

    // The new copy passed the check. A good one replaces the copy of the
    // day it refreshes and every copy that held unreadable documents (it is
    // newer than they are), and the oldest good ones beyond the few kept go;
    // one that holds unreadable documents replaces only an earlier such copy.
    qsizetype keptOlder = 0;
    QList<bool> goes(earlier.size(), false);
    for (qsizetype i = 0; i < earlier.size(); ++i) {
        const bool flawed = earlier[i].copy.holds == Holds::unreadable;
        if (holds == Holds::unreadable)
            goes[i] = flawed;
        else
            goes[i] = (i == 0 && haveToday) || flawed || ++keptOlder >= kGenerations;
    }
    if (const auto fullest = fullestGoing(earlier, goes, target))
        goes[*fullest] = false;
    for (qsizetype i = 0; i < earlier.size(); ++i)
        if (goes[i])
            QFile::remove(earlier[i].copy.file);
    return std::nullopt;
}

QList<DatabaseBackups::Copy> DatabaseBackups::copies() const
{
    QList<Copy> out;
    for (const Found& f : findAll(folder()))
        out.append(f.copy);
    return out;
}

std::optional<DatabaseBackups::Copy> DatabaseBackups::newest() const
{
    const QList<Copy> all = copies();
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

std::optional<DatabaseBackups::Copy> DatabaseBackups::newestWhole() const
{
    const QList<Copy> all = copies();
    for (const Holds holds : {Holds::readable, Holds::unreadable})
        for (const Copy& copy : all)
            if (copy.holds == holds && !docdb::fileCheck::wholeFile(copy.file))
                return copy;
    return std::nullopt;
}

docdb::Result<QString> DatabaseBackups::restore(const Copy& copy, const QDateTime& now) const
{
    const QString database = databaseFile();
    const QString aside = database + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFileInfo::exists(aside))
        return docdb::Error::unavailable(QStringLiteral("\"%1\" exists already").arg(aside));
    const QString partial = restoringFile();
    QFile::remove(partial);
    // The copy goes in first under a name of its own: a full disk stops the
    // restore before the damaged file has moved, and says so.
    docdb::FileBackupOptions atRest;
    atRest.sourceAtRest = true;
    if (auto failed = docdb::backupFile(copy.file, partial, atRest)) {
        QFile::remove(partial);
        return *failed;
    }
    QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A copy damaged since it was kept is never put in place.
    if (auto damaged = docdb::fileCheck::wholeFile(partial)) {
        QFile::remove(partial);
        return docdb::Error{
            damaged->code,
            QStringLiteral("The copy \"%1\" does not pass the check: %2").arg(copy.file, damaged->message)};
    }
    // Whatever stands there (a damaged file, a folder, a link) moves aside
    // as it is: rename(2) moves a folder or the link itself.
    const QFileInfo there(database);
    if ((there.exists() || there.isSymLink()) &&
        ::rename(QFile::encodeName(database).constData(), QFile::encodeName(aside).constData()) != 0) {
        QFile::remove(partial);
        return docdb::Error::unavailable(QStringLiteral("Cannot move \"%1\" aside").arg(database));
    }
    // Its logs belong to the damaged file; beside the copy they would be
    // replayed into it.
    for (const QString& log : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(database + log))
            QFile::rename(database + log, aside + log);
    if (!QFile::rename(partial, database))
        return docdb::Error::unavailable(QStringLiteral("Cannot put the copy in place of \"%1\"").arg(database));
    return aside;
}

QString DatabaseBackups::restoringFile() const
{
    return databaseFile() + QStringLiteral(".restoring");
}

bool DatabaseBackups::finishCutRestore(const QDateTime& now) const
{
    const QString database = databaseFile();
    const QString partial = restoringFile();
    const QFileInfo present(database);
    if (present.exists() || present.isSymLink() || !QFileInfo(partial).isFile())
        return false;
    // Cut while it was still being copied, or damaged since: never put in
    // place, and left for the user to see.
    if (docdb::fileCheck::wholeFile(partial))
        return false;
    // A log beside the missing file belongs to the damaged one put aside
    // last; replayed into the copy, it would damage it.
    const QStringList asides = QDir(m_dataFolder)
                                   .entryList({LocalBackend::databaseFileName + QStringLiteral(".damaged-*")},
                                              QDir::Files, QDir::Name | QDir::Reversed);
    QString owner;
    for (const QString& name : asides)
        if (!name.endsWith(QLatin1String("-wal")) && !name.endsWith(QLatin1String("-shm"))) {
            owner = QDir(m_dataFolder).filePath(name);
            break;
        }
    if (owner.isEmpty())
        owner = database + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const QString& log : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(database + log) && !QFile::rename(database + log, owner + log))
            return false;
    return QFile::rename(partial, database);
}

QStringList DatabaseBackups::failureLines() const
{
    QFile record(failureRecord());
    if (!record.open(QIODevice::ReadOnly))
        return {};
    // A line a full disk cut short is no day.
    QStringList lines;
    for (const QString& line : QString::fromUtf8(record.read(kMaxRecordBytes)).split(QLatin1Char('\n')))
        if (line == kToldLine || QDate::fromString(line, Qt::ISODate).isValid())
            if (!lines.contains(line))
                lines.append(line);
    return lines;
}

// Appended, never written over: a disk too full for the line leaves the
// days recorded before as they were.
void DatabaseBackups::appendFailureLine(const QString& line) const
{
    const QByteArray name = QFile::encodeName(failureRecord());
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size < kMaxRecordBytes) {
        const QByteArray bytes = line.toUtf8() + '\n';
        (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
    }
    ::close(fd);
}

void DatabaseBackups::recordFailure(const QDateTime& now) const
{
    const QString day = now.toLocalTime().date().toString(Qt::ISODate);
    if (!failureLines().contains(day))
        appendFailureLine(day);
}

int DatabaseBackups::daysFailing(const QDateTime& now) const
{
    QStringList days = failureLines();
    days.removeAll(kToldLine);
    if (!days.isEmpty()) {
        // Today failed too, though a full disk may have kept it out of the
        // record.
        const QString today = now.toLocalTime().date().toString(Qt::ISODate);
        return int(days.size() + (days.contains(today) ? 0 : 1));
    }
    const auto last = newest();
    if (!last)
        return 1;
    return int(std::max<qint64>(1, last->made.toLocalTime().date().daysTo(now.toLocalTime().date()) + 1));
}

bool DatabaseBackups::claimFailureNotice() const
{
    if (failureLines().contains(kToldLine))
        return false;
    appendFailureLine(kToldLine);
    return true;
}

} // namespace mk
