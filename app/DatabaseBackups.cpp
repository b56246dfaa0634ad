#include "app/DatabaseBackups.h"

#include "app/LocalBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <sys/stat.h>

namespace mk {

namespace {

const QString kPrefix = QStringLiteral("marrowick-");
const QString kSuffix = QStringLiteral(".docdb");

QString copyName(QDate day)
{
    return kPrefix + day.toString(Qt::ISODate) + kSuffix;
}

std::optional<QDate> dayOf(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^marrowick-(\\d{4}-\\d{2}-\\d{2})\\.docdb$"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(m.captured(1), Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    return day;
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

docdb::Status DatabaseBackups::keep(QDate today, bool refresh, const docdb::FileBackupOptions& options)
{
    const QString where = folder();
    if (!QFileInfo::exists(where) && ::mkdir(QFile::encodeName(where).constData(), 0700) != 0)
        return docdb::Error::unavailable(QStringLiteral("Cannot make the folder \"%1\"").arg(where));
    QFile::setPermissions(where, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString target = QDir(where).filePath(copyName(today));
    if (!refresh && QFileInfo::exists(target))
        return std::nullopt;
    // What a copy killed midway (a crash, a power cut) left behind: only
    // one copy runs at a time, so none of these is still being written.
    for (const QString& name : QDir(where).entryList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden))
        QFile::remove(QDir(where).filePath(name));
    if (auto failed = docdb::backupFile(databaseFile(), target, options))
        return failed;

    // Newest first; a copy dated after today (a clock set back) counts as
    // newest too and so is kept.
    QList<QPair<QDate, QString>> copies;
    for (const QString& name : QDir(where).entryList(QDir::Files))
        if (const auto day = dayOf(name))
            copies.append({*day, name});
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype i = kGenerations; i < copies.size(); ++i)
        QFile::remove(QDir(where).filePath(copies[i].second));
    return std::nullopt;
}

std::optional<DatabaseBackups::Copy> DatabaseBackups::newest() const
{
    std::optional<Copy> best;
    for (const QString& name : QDir(folder()).entryList(QDir::Files))
        if (const auto day = dayOf(name); day && (!best || *day > best->day))
            best = Copy{QDir(folder()).filePath(name), *day};
    return best;
}

docdb::Result<QString> DatabaseBackups::restore(const Copy& copy, const QDateTime& now) const
{
    const QString database = databaseFile();
    const QString aside = database + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFileInfo::exists(aside))
        return docdb::Error::unavailable(QStringLiteral("\"%1\" exists already").arg(aside));
    const QString partial = database + QStringLiteral(".restoring");
    QFile::remove(partial);
    // The copy goes in first under a name of its own: a full disk stops the
    // restore before the damaged file has moved.
    if (!QFile::copy(copy.file, partial))
        return docdb::Error::unavailable(QStringLiteral("Cannot copy \"%1\"").arg(copy.file));
    QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (QFileInfo::exists(database) && !QFile::rename(database, aside)) {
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

} // namespace mk
