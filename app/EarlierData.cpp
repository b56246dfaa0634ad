/*
 * Decides what a data folder tells about an earlier task database when the file itself may be
 * gone. LocalBackend::open first asks inPlaceOf, which refuses a folder or a dead link at the
 * path. Only if present then finds nothing there does it ask signs, whose list, when not empty,
 * stops a fresh database from being made. The functions keep no state between calls.
 */
#include "app/EarlierData.h"

#include "app/DatabaseBackups.h"
#include "app/LocalBackend.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/docdb/FileCheck.h"

#include <QDir>
#include <QFileInfo>

namespace mk::earlierData {

bool present(const QString& file)
{
    // QFileInfo::exists() follows links, so a link whose target is gone reports false; the
    // isSymLink() test still counts it as present.
    const QFileInfo info(file);
    return info.exists() || info.isSymLink();
}

std::optional<QString> inPlaceOf(const QString& file)
{
    const QFileInfo info(file);
    if (info.isSymLink()) {
        const QString target = QDir::toNativeSeparators(info.symLinkTarget());
        if (!info.exists())
            return QStringLiteral("a link to \u201c%1\u201d, which is not there").arg(target);
        if (!info.isFile())
            return QStringLiteral("a link to \u201c%1\u201d, which is not a file").arg(target);
        return std::nullopt;
    }
    // None covers two cases, a proper file and nothing at all, so a caller that must tell them
    // apart also asks present().
    if (!info.exists() || info.isFile())
        return std::nullopt;
    if (info.isDir())
        return QStringLiteral("a folder");
    // Reached by a socket or a device node standing directly at the path, for example.
    return QStringLiteral("something that is not a file");
}

QStringList signs(const QString& dataFolder)
{
    const QDir dir(dataFolder);
    const QString database = dir.filePath(LocalBackend::databaseFileName);
    QStringList found;
    const DatabaseBackups backups(dataFolder);
    // A copy counts when it holds documents: an empty or foreign file under
    // a copy's name says nothing of tasks.
    int copies = 0;
    // A copy whose documents cannot be counted is passed over like an empty one: of three copies
    // holding 12, 0 and an unreadable number of documents, one counts.
    for (const DatabaseBackups::Copy& copy : backups.copies())
        if (const auto held = docdb::fileCheck::documentCount(copy.file); held.ok() && *held > 0)
            ++copies;
    if (copies > 0)
        found << QStringLiteral("%1 copies of it in %2").arg(copies).arg(backups.folder());
    if (present(database + QStringLiteral("-verified")))
        found << QStringLiteral("the stamp of a session that closed it");
    if (present(database + QStringLiteral("-wal")))
        found << QStringLiteral("its log");
    if (present(backups.restoringFile()))
        found << QStringLiteral("a restore of a copy under way");
    // The name goes on after ".damaged-", so it is matched by pattern, and a folder of such a name
    // is no sign.
    if (!dir.entryList({LocalBackend::databaseFileName + QStringLiteral(".damaged-*")}, QDir::Files).isEmpty())
        found << QStringLiteral("a damaged file put aside");
    if (present(dir.filePath(QStringLiteral("auth/") + auth::SigningKeyStore::keyFileName)))
        found << QStringLiteral("the sign-in key made with it");
    return found;
}

} // namespace mk::earlierData
