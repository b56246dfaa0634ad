/*
 * Asks the file system that holds a folder why it takes no writes, and turns the answer into a
 * description and a piece of advice. describe() and remedy() each call condition() afresh, so
 * their answers can differ if the disk changes in between. The remembered folder is process-wide
 * and guarded by one mutex; condition() looks only at the path it is given.
 */
#include "platform/DataFolderState.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <sys/statvfs.h>
#include <unistd.h>

namespace mk {

namespace {

// A write of a few pages needs at least this much room; less counts as full.
constexpr unsigned long long kRoomNeeded = 256 * 1024;

// The lock and the folder are function-local statics, built on first use, so they do not depend on
// the order in which globals are initialized.
QMutex& folderLock()
{
    static QMutex lock;
    return lock;
}

QString& folderValue()
{
    static QString folder;
    return folder;
}

// The nearest folder that exists: a data folder not made yet lives on its
// parent's disk.
QString existingAncestor(QString folder)
{
    // Each round climbs one level: "/data/a/b" becomes "/data/a", then "/data". The equality test
    // ends the loop once climbing no longer changes the path.
    while (!folder.isEmpty() && !QDir(folder).exists()) {
        const QString parent = QDir::cleanPath(folder + QStringLiteral("/.."));
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

} // namespace

void DataFolderState::setFolder(const QString& folder)
{
    QMutexLocker locker(&folderLock());
    folderValue() = folder;
}

QString DataFolderState::folder()
{
    QMutexLocker locker(&folderLock());
    return folderValue();
}

DataFolderState::Condition DataFolderState::condition(const QString& folder)
{
    const QByteArray path = QFile::encodeName(existingAncestor(folder));
    struct statvfs fs {};
    if (::statvfs(path.constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            return Condition::readOnly;
        // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
        if (static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoomNeeded)
            return Condition::full;
    }
    // Also reached when statvfs itself fails, so this answer does not prove that there is room.
    return Condition::unwritable;
}

QString DataFolderState::describe(const QString& folder)
{
    const QString place = QDir::toNativeSeparators(folder);
    switch (condition(folder)) {
    case Condition::full: return QStringLiteral("the disk that holds \u201c%1\u201d is full").arg(place);
    case Condition::readOnly: return QStringLiteral("the folder \u201c%1\u201d is read-only").arg(place);
    case Condition::unwritable: break;
    }
    return QStringLiteral("the folder \u201c%1\u201d cannot be written to").arg(place);
}

QString DataFolderState::remedy(const QString& folder)
{
    switch (condition(folder)) {
    case Condition::full: return QStringLiteral("Free some space on that disk");
    case Condition::readOnly: return QStringLiteral("Make the folder writable");
    case Condition::unwritable: break;
    }
    return QStringLiteral("Check that the folder can be written to");
}

} // namespace mk
