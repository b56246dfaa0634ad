/*
 * Prepares a database file with mode 0600 under the current user, then lets SQLite open it. The
 * permission step comes first, so SQLite never opens a named file that failed the checks.
 */
#include "cloud/files/OwnerOnlyFile.h"

#include <QFile>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mk {

std::optional<QString> makeOwnerOnlyFile(const QString& file, const OwnerOnlyFileTexts& texts)
{
    // The mode given here applies only on creation; O_NOFOLLOW makes a link as the last path
    // component fail.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return texts.cannotOpen.arg(file);
    struct stat st {};
    std::optional<QString> problem;
    // Checks and fchmod use the descriptor, so they concern the very file opened even if the name
    // is changed meanwhile. An existing 0644 file is narrowed; one already 0600 is left alone.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = texts.notRegular.arg(file);
    else if (st.st_uid != ::getuid())
        problem = texts.otherOwner.arg(file);
    else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        problem = texts.cannotRestrict.arg(file);
    ::close(fd);
    return problem;
}

sqlite3* openOwnerOnlyDatabase(const QString& file, const OwnerOnlyFileTexts& texts, QString* problem)
{
    if (!file.isEmpty())
        if (auto refused = makeOwnerOnlyFile(file, texts)) {
            if (problem)
                *problem = *refused;
            return nullptr;
        }
    sqlite3* db = nullptr;
    const QByteArray name = file.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(file);
    const int rc = sqlite3_open_v2(name.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        if (problem)
            *problem = texts.cannotOpen.arg(file) + QStringLiteral(": ") +
                       QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // SQLite can return a handle even on failure, so it is closed, but only after its message
        // was read.
        sqlite3_close(db);
        return nullptr;
    }
    // Another process (or connection) may be writing the same file.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

} // namespace mk
